/*
 * Implements the stock editor controls: the IControl base keeps per-slot parameter bindings and
 * normalised values, and the switch, knob, text and corner-resizer bases turn mouse events into
 * value or size changes. Every value change ends in SetDirty, which clamps all slots to 0..1 and
 * flags a redraw. With triggerAction it also sends the bound slots' values through the editor
 * delegate and then runs the action function. Parameters and the delegate are reached only through
 * mGraphics, so GetParam and GetDelegate yield null until the graphics context attaches the
 * control.
 */
#include "framework/graphics/IControl.h"

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "parameters/IParam.h"

#include <algorithm>
#include <cmath>

IControl::IControl(const IRECT& bounds, int paramIdx) : mRECT(bounds), mTargetRECT(bounds), mVals(1)
{
  // The single slot starts bound to paramIdx; -1 leaves it unbound.
  mVals[0].mParamIdx = paramIdx;
}

IControl::IControl(const IRECT& bounds, const std::vector<int>& params)
  : mRECT(bounds), mTargetRECT(bounds), mVals(std::max<size_t>(1, params.size()))
{
  for (size_t i = 0; i < params.size(); ++i)
    mVals[i].mParamIdx = params[i];
}

IEditorDelegate* IControl::GetDelegate() const
{
  // Null until SetGraphics has attached the control, so value sends and parameter lookups quietly
  // do nothing before then.
  return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  // -1 selects every slot, so each bound slot returns to its default and all of them are sent with
  // the action.
  SetValueToDefault(-1);
}

void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  const bool was = mMouseIsOver;
  mMouseIsOver = true;
  // Redraws only on the transition into hover, without triggering the action; repeated over events
  // change nothing.
  if (!was) SetDirty(false);
}

void IControl::OnMouseOut()
{
  const bool was = mMouseIsOver;
  mMouseIsOver = false;
  // Redraws only when hover actually ends.
  if (was) SetDirty(false);
}

bool IControl::OnKeyDown(float, float, const IKeyPress&)
{
  return false;
}

void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}

void IControl::OnTextEntryCompletion(const char*, int) {}

double IControl::GetValue(int valIdx) const
{
  // An out-of-range index reads slot 0 rather than failing, whereas SetValue below ignores such an
  // index.
  if (valIdx < 0 || valIdx >= NVals()) valIdx = 0;
  return mVals[static_cast<size_t>(valIdx)].mValue;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx < 0 || valIdx >= NVals()) return;
  mVals[static_cast<size_t>(valIdx)].mValue = value;
}

int IControl::GetParamIdx(int valIdx) const
{
  // -1 for an index outside the slots, the same value an unbound slot holds.
  if (valIdx < 0 || valIdx >= NVals()) return -1;
  return mVals[static_cast<size_t>(valIdx)].mParamIdx;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].mParamIdx = paramIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const IEditorDelegate* dlg = GetDelegate();
  const int paramIdx = GetParamIdx(valIdx);
  // Null when the control is detached or the slot is unbound (index below 0).
  return dlg && paramIdx >= 0 ? dlg->GetParam(paramIdx) : nullptr;
}

bool IControl::LinkedToParam(int paramIdx) const
{
  for (const SVal& v : mVals)
    if (v.mParamIdx == paramIdx) return true;
  return false;
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  // Clamping here, not in SetValue, lets callers store an out-of-range value that is limited only
  // once the control is flagged.
  for (SVal& v : mVals)
    v.mValue = std::clamp(v.mValue, 0.0, 1.0);
  mDirty = true;
  if (!triggerAction) return;
  if (IEditorDelegate* dlg = GetDelegate())
  {
    for (int i = 0; i < NVals(); ++i)
    {
      // With valIdx -1 every slot is sent; otherwise only the slot at valIdx.
      if (valIdx >= 0 && i != valIdx) continue;
      const int paramIdx = mVals[static_cast<size_t>(i)].mParamIdx;
      if (paramIdx >= 0) dlg->SendParameterValueFromUI(paramIdx, mVals[static_cast<size_t>(i)].mValue);
    }
  }
  // Runs even when no delegate is reachable or no slot is bound.
  if (mActionFunc) mActionFunc(this);
}

void IControl::SetValueToDefault(int valIdx)
{
  for (int i = 0; i < NVals(); ++i)
  {
    if (valIdx >= 0 && i != valIdx) continue;
    // A slot whose parameter cannot be found keeps its value but is still sent by the SetDirty
    // call below.
    if (const IParam* param = GetParam(i)) mVals[static_cast<size_t>(i)].mValue = param->GetDefault(true);
  }
  SetDirty(true, valIdx);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // An exact comparison: an identical value causes no redraw.
  if (GetValue(valIdx) == value) return;
  SetValue(value, valIdx);
  SetDirty(false);
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  // Only a real change reaches the delegate and the action, so repeating the same choice sends
  // nothing.
  if (GetValue(valIdx) == value) return;
  SetValue(value, valIdx);
  SetDirty(true, valIdx);
}

void IControl::Hide(bool hide)
{
  if (mHide == hide) return;
  mHide = hide;
  // Dirty while hidden too: the frame clock redraws its rectangle, so what
  // lies beneath shows again.
  mDirty = true;
}

// Redraws without action so the control can repaint in its disabled look.
void IControl::SetDisabled(bool disable)
{
  if (mDisabled == disable) return;
  mDisabled = disable;
  SetDirty(false);
}

// --- IBitmapBase ---

int IBitmapBase::FrameForValue(double value, int nFrames)
{
  // Frames are 1-based; a strip with 0 or 1 frames always shows frame 1.
  if (nFrames <= 1) return 1;
  // Rounds to the nearest frame, e.g. value 0.6 with 5 frames gives 1 + int(0.5 + 2.4) = 3.
  const int frame = 1 + static_cast<int>(0.5 + value * (nFrames - 1));
  return std::clamp(frame, 1, nFrames);
}

void IBitmapBase::DrawBitmap(IGraphics& g, const IControl& control) const
{
  g.DrawBitmapFrame(mBitmap, control.GetRECT(), FrameForValue(control.GetValue(), mBitmap.N()), &control.GetBlend());
}

// --- ISwitchControlBase ---

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, int nStates)
  : IControl(bounds, paramIdx), mNumStates(std::max(nStates, 2))
{
  // Each click of a fast double click counts as a separate step instead of resetting the value to
  // its default.
  mDblAsSingleClick = true;
}

void ISwitchControlBase::OnMouseDown(float, float, const IMouseMod&)
{
  // Three states step 0, 0.5, 1.0, then 1.5 wraps to 0; the 1.001 limit lets an accumulated sum
  // just above 1 still count as the top state.
  double value = GetValue() + 1.0 / (mNumStates - 1);
  if (value > 1.001) value = 0.0;
  SetValue(value);
  mMouseDown = true;
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  mMouseDown = false;
  SetDirty(false);
}

static IRECT FrameRect(float x, float y, const IBitmap& bitmap)
{
  return IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH()));
}

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
  : ISwitchControlBase(FrameRect(x, y, bitmap), paramIdx, bitmap.N()), IBitmapBase(bitmap)
{
}

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
  : ISwitchControlBase(bounds, paramIdx, bitmap.N()), IBitmapBase(bitmap)
{
}

// --- IKnobControlBase ---

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
  : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing)
{
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseDown = true;
  // The drag accumulates from this starting value, not from the pointer position.
  mMouseDragValue = GetValue();
  if (mHideCursorOnDrag && mGraphics) mGraphics->HideMouseCursor(true, true);
  // Ctrl-click resets the slot under the pointer; the drag handler then ignores Ctrl so the reset
  // is not overwritten.
  if (mod.C) SetValueToDefault(GetValIdxForPos(x, y));
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  mMouseDown = false;
  if (mHideCursorOnDrag && mGraphics) mGraphics->HideMouseCursor(false, true);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  if (mod.C) return;
  double gearing = mGearing;
  if (mod.S) gearing *= 10.0;
  const IRECT r = GetKnobDragBounds();
  double v;
  switch (mDirection)
  {
  // T - B is minus the height, so an upward drag (negative dY) raises the value: with height 100
  // and gearing 4, dY = -50 adds 0.125.
  case EDirection::Vertical: v = dY / (r.T - r.B) / gearing + mMouseDragValue; break;
  case EDirection::VerticalInverted: v = mMouseDragValue - dY / (r.T - r.B) / gearing; break;
  default: v = dX / (r.R - r.L) / gearing + mMouseDragValue; break;
  }
  v = std::clamp(v, 0.0, 1.0);
  // The unsnapped value is kept, so small moves add up across events until they cross the next
  // step.
  mMouseDragValue = v;
  if (const IParam* param = GetParam())
  {
    const double lo = param->GetMin(), hi = param->GetMax(), step = param->GetStep();
    if (param->GetStepped() && step > 0.0 && hi > lo)
    {
      const double p = v * (hi - lo) + lo;
      // Truncates to the step below: range 0..10, step 1, v 0.37 gives p 3.7, fmod 0.7, so v
      // becomes 0.3.
      v = (p - std::fmod(p, step) - lo) / (hi - lo);
    }
  }
  SetValue(v);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  // Ctrl takes precedence over Shift.
  const double increment = mod.C ? 0.1 : (mod.S ? 0.001 : 0.01);
  double v = GetValue() + d * increment;
  if (const IParam* param = GetParam())
  {
    const double lo = param->GetMin(), hi = param->GetMax(), step = param->GetStep();
    if (param->GetStepped() && step > 0.0 && hi > lo && d != 0.0f)
    {
      // A stepped parameter moves one step per event whatever the wheel amount; only the sign of d
      // counts.
      double p = GetValue() * (hi - lo) + lo + (d > 0.0f ? step : -step);
      p = std::clamp(p, lo, hi);
      // q equals 1 / step, so p is rounded to a multiple of step: step 0.5, range 0..10, value
      // 0.3, d > 0 gives p 3.5 and v 0.35.
      const double q = std::pow(10.0, std::log10(1.0 / step));
      v = (std::round(p * q) / q - lo) / (hi - lo);
    }
  }
  SetValue(v);
  SetDirty(true);
}

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
  : IKnobControlBase(FrameRect(x, y, bitmap), paramIdx, direction, gearing), IBitmapBase(bitmap)
{
}

IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
  : IKnobControlBase(bounds, paramIdx, direction, gearing), IBitmapBase(bitmap)
{
}

// --- ITextControl ---

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                           bool setBoundsBasedOnStr)
  : IControl(bounds), mStr(str ? str : ""), mBGColor(bgColor), mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
  mText = text;
  // Text labels let clicks pass through to whatever lies underneath.
  mIgnoreMouse = true;
}

void ITextControl::OnInit()
{
  // Fitting needs the graphics context to measure, so it waits for OnInit instead of running in
  // the constructor.
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
}

void ITextControl::SetStr(const char* str)
{
  const std::string next = str ? str : "";
  if (next == mStr) return;
  mStr = next;
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
  // With triggerAction true, so a bound slot is sent and the action function runs on every text
  // change.
  SetDirty(true);
}

void ITextControl::SetBoundsBasedOnStr()
{
  // Detached: there is no context to measure with, so the bounds stay as they are.
  if (!mGraphics) return;
  IRECT measured = mRECT;
  mGraphics->MeasureText(mText, mStr.c_str(), measured);
  // The measured box is used only for its size; its position comes from the current rectangle's
  // centre.
  const IRECT fitted = mRECT.GetCentredInside(measured.W(), measured.H());
  SetTargetAndDrawRECTs(fitted);
}

bool ITextControl::TextFits() const
{
  if (!mGraphics) return true;
  IRECT measured = mRECT;
  return mGraphics->MeasureText(mText, mStr.c_str(), measured) <= mRECT.W();
}

void ITextControl::Draw(IGraphics& g)
{
  // A fully transparent background is skipped.
  if (mBGColor.A > 0) g.FillRect(mBGColor, mRECT);
  if (mStr.empty()) return;
  IText text = mText;
  // Disabled text is drawn at half its alpha, e.g. 255 becomes 127.
  if (mDisabled) text.mFGColor.A /= 2;
  g.DrawText(text, g.EllipsizeText(text, mStr.c_str(), mRECT.W()).c_str(), mRECT, &mBlend);
}

// --- ICornerResizerControl ---

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size)
  : IControl(graphicsBounds), mSize(size)
{
}

void ICornerResizerControl::OnResize()
{
  // Places a square of mSize in the bottom-right corner of the current editor size.
  if (!mGraphics) return;
  const float w = static_cast<float>(mGraphics->Width());
  const float h = static_cast<float>(mGraphics->Height());
  SetTargetAndDrawRECTs(IRECT(w - mSize, h - mSize, w, h));
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mGraphics) return;
  // Ctrl-drag scales the whole editor; a plain drag changes its size in editor units.
  mGraphics->SetResizerMode(mod.C ? EUIResizerMode::Scale : EUIResizerMode::Size);
  mGraphics->SetResizingInProgress(true);
  mStartScale = mGraphics->GetDrawScale();
  mStartW = static_cast<float>(mGraphics->Width());
  mStartH = static_cast<float>(mGraphics->Height());
  // The pointer in window pixels: editor units change under a scale drag.
  mDragX = x * mStartScale;
  mDragY = y * mStartScale;
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&)
{
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&)
{
  if (!mGraphics || !mGraphics->GetResizingInProgress()) return;
  const float scale = mGraphics->GetDrawScale();
  const float px = x * scale, py = y * scale;
  if (mGraphics->GetResizerMode() == EUIResizerMode::Scale)
  {
    // The window's corner follows the pointer; the larger of the two ratios
    // sets the scale.
    const float sx = (mStartW * mStartScale + (px - mDragX)) / (mStartW * mStartScale);
    // Starting at 400 units wide at scale 1, a pointer moved 100 pixels right gives sx 1.25; with
    // sy at 1.0 the new scale is 1.25.
    const float sy = (mStartH * mStartScale + (py - mDragY)) / (mStartH * mStartScale);
    mGraphics->Resize(mGraphics->Width(), mGraphics->Height(), mStartScale * std::max(sx, sy));
  }
  else
  {
    // Pixel deltas are divided by the current scale to give editor units: at scale 2 a 100-pixel
    // drag adds 50 units. Resize clamps the result to the size limits.
    mGraphics->Resize(static_cast<int>(mStartW + (px - mDragX) / scale),
                      static_cast<int>(mStartH + (py - mDragY) / scale), scale);
  }
}

// Overridden so a double click on the grip does not reset any value.
void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {}

void ICornerResizerControl::Draw(IGraphics& g)
{
  // Brighter while hovered or while a resize is running.
  const IColor color = GetMouseIsOver() || (mGraphics && mGraphics->GetResizingInProgress()) ? IColor(255, 200, 200, 200)
                                                                                            : IColor(255, 120, 120, 120);
  for (int i = 1; i <= 3; ++i)
  {
    // Three diagonal strokes at 0.28, 0.56 and 0.84 of the grip size, measured back from the
    // bottom-right corner.
    const float d = mSize * 0.28f * static_cast<float>(i);
    g.DrawLine(color, mRECT.R - d, mRECT.B - 1.0f, mRECT.R - 1.0f, mRECT.B - d);
  }
}
