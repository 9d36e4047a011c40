/*
 * Holds the parameter objects and the editor's lifetime, and routes values between them. Values
 * from the plug-in reach an open editor directly on the UI thread. From other threads they are
 * parked in one atomic slot per parameter and delivered by FlushParkedDelegateValues on the next
 * idle tick. OpenUI and CloseUI create and free the editor around the OnUIOpen and OnUIClose
 * hooks.
 */
#include "framework/core/IEditorDelegate.h"


IEditorDelegate::IEditorDelegate(int nParams)
  : mUIThread(std::this_thread::get_id())
{
  // A negative count yields no parameters; the parked slots are sized to match, one per parameter.
  const int n = nParams > 0 ? nParams : 0;
  mParams.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) mParams.push_back(std::make_unique<IParam>());
  mParkedValues = std::make_unique<std::atomic<double>[]>(mParams.size());
  mParkedFlags = std::make_unique<std::atomic<bool>[]>(mParams.size());
  for (size_t i = 0; i < mParams.size(); ++i)
  {
    mParkedValues[i].store(0.0, std::memory_order_relaxed);
    mParkedFlags[i].store(false, std::memory_order_relaxed);
  }
}

// An editor still open here is freed without its hooks: the plug-in parts
// that OnUIClose and the box completions would reach are already gone.
IEditorDelegate::~IEditorDelegate() = default;

bool IEditorDelegate::OpenUI()
{
  if (mUI) return true;
  if (!HasUI() || !mMakeGraphicsFunc) return false;
  mUI = mMakeGraphicsFunc();
  if (!mUI) return false;
  if (mLayoutFunc) mLayoutFunc(*mUI);
  // The layout may clear the has-UI flag when it cannot draw; the context is then dropped before
  // OnUIOpen runs.
  if (!HasUI())
  {
    mUI.reset();
    return false;
  }
  // This is set before OnUIOpen, so IsUIOpen is already true inside the hook.
  mUIOpen.store(true, std::memory_order_release);
  OnUIOpen();
  return true;
}

void IEditorDelegate::CloseUI()
{
  if (!mUI) return;
  // Boxes are dismissed first, so their completions run while the editor still exists and before
  // OnUIClose.
  mUI->DismissMessageBoxes();
  OnUIClose();
  mUIOpen.store(false, std::memory_order_release);
  mUI.reset();
}

void IEditorDelegate::LayoutUI()
{
  if (mUI && mLayoutFunc) mLayoutFunc(*mUI);
}

IParam* IEditorDelegate::GetParam(int paramIdx)
{
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
}

const IParam* IEditorDelegate::GetParam(int paramIdx) const
{
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
}

void IEditorDelegate::OnParamChange(int, EParamSource, int) {}

void IEditorDelegate::OnParamReset(EParamSource source)
{
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, source, -1);
}

void IEditorDelegate::OnUIOpen()
{
  SendCurrentParamValuesFromDelegate();
}

void IEditorDelegate::OnUIClose() {}

void IEditorDelegate::OnRestoreState()
{
  SendCurrentParamValuesFromDelegate();
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  const IParam* param = GetParam(paramIdx);
  if (!param) return;
  const double normalizedValue = normalized ? value : param->ToNormalized(value);
  if (!IsUIThread())
  {
    // The value is stored before its flag is released, so a flush that acquires the flag reads
    // this value or a newer one.
    mParkedValues[paramIdx].store(normalizedValue, std::memory_order_relaxed);
    mParkedFlags[paramIdx].store(true, std::memory_order_release);
    mAnyParked.store(true, std::memory_order_release);
    return;
  }
  if (mUI) mUI->OnParamValueFromDelegate(paramIdx, normalizedValue);
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
}

void IEditorDelegate::SendCurrentParamValuesFromDelegate()
{
  for (int i = 0; i < NParams(); ++i)
  {
    SendParameterValueFromDelegate(i, mParams[static_cast<size_t>(i)]->GetNormalized(), true);
  }
}

void IEditorDelegate::FlushParkedDelegateValues()
{
  // The flag is cleared before the scan, so a value parked during the scan sets it again and is
  // delivered on the next tick.
  if (!mAnyParked.exchange(false, std::memory_order_acquire)) return;
  for (int i = 0; i < NParams(); ++i)
  {
    if (!mParkedFlags[i].exchange(false, std::memory_order_acquire)) continue;
    const double value = mParkedValues[i].load(std::memory_order_relaxed);
    if (mUI) mUI->OnParamValueFromDelegate(i, value);
  }
}
