#include "framework/vst2/IPlugVST2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace velmora::vst2 {

namespace {

// Host product strings are read into a buffer of this many bytes.
constexpr int kHostNameBytes = 256;
// What EnterUIRole is told for an entry point that is no dispatcher call.
constexpr int32_t kNoOpcode = -1;
// Longest parameter texts, in characters; the host's buffer holds one byte
// more. The interface's 8 would cut "Reference mode" to "Referenc", and no
// host in use passes less than 64 bytes for them (Ardour 64 and 128,
// Qtractor 64, MusE and Audacity 256); these are the lengths widely used
// plug-in wrappers write.
constexpr int kParamNameLength = 32;
constexpr int kParamTextLength = 24;

// Marks the thread of the running block, so notices from it are parked.
class CProcessScope
{
public:
  explicit CProcessScope(std::atomic<std::thread::id>& thread) noexcept : mThread(thread)
  {
    mThread.store(std::this_thread::get_id(), std::memory_order_release);
  }
  ~CProcessScope() { mThread.store(std::thread::id(), std::memory_order_release); }

private:
  std::atomic<std::thread::id>& mThread;
};

} // namespace

void CopyAnswer(void* dest, int longest, const char* text) noexcept
{
  CopyBounded(static_cast<char*>(dest), longest + 1, text);
}

void CopyBounded(char* dest, int size, const char* text) noexcept
{
  if (!dest || size < 1)
    return;
  const size_t length = text ? std::min(std::strlen(text), static_cast<size_t>(size - 1)) : 0;
  if (length > 0)
    std::memcpy(dest, text, length);
  dest[length] = 0;
}

IPlugVST2::IPlugVST2(std::unique_ptr<IPlugAPIBase> plug, audioMasterCallback host)
: mPlug(std::move(plug))
, mHost(host)
, mNumIn(std::max(2, mPlug->MaxNChannels(kInput)))
, mNumOut(std::max(2, mPlug->MaxNChannels(kOutput)))
, mInputScratch(static_cast<size_t>(mNumIn))
, mOutputScratch(static_cast<size_t>(mNumOut))
, mInputPtrs(static_cast<size_t>(mNumIn))
, mOutputPtrs(static_cast<size_t>(mNumOut))
, mParkedValues(std::make_unique<std::atomic<float>[]>(static_cast<size_t>(mPlug->NParams())))
, mParkedFlags(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(mPlug->NParams())))
, mHomeThread(std::this_thread::get_id())
, mOpenGestures(static_cast<size_t>(mPlug->NParams()), 0)
, mEditor(*mPlug, [this](int w, int h) { return HostCall(audioMasterSizeWindow, w, h) != 0; })
{
  for (int i = 0; i < mPlug->NParams(); ++i)
  {
    mParkedValues[static_cast<size_t>(i)].store(0.0f, std::memory_order_relaxed);
    mParkedFlags[static_cast<size_t>(i)].store(false, std::memory_order_relaxed);
  }
  std::memset(&mEffect, 0, sizeof(mEffect));
  mEffect.magic = kEffectMagic;
  mEffect.dispatcher = &VSTDispatcher;
  mEffect.process = &VSTProcess;
  mEffect.setParameter = &VSTSetParameter;
  mEffect.getParameter = &VSTGetParameter;
  mEffect.numPrograms = mPlug->NPresets();
  mEffect.numParams = mPlug->NParams();
  mEffect.numInputs = mPlug->MaxNChannels(kInput);
  mEffect.numOutputs = mPlug->MaxNChannels(kOutput);
  mEffect.initialDelay = mPlug->GetLatency();
  mEffect.ioRatio = 1.0f;
  mEffect.object = this;
  mEffect.uniqueID = mPlug->GetUniqueID();
  mEffect.version = VersionNumber(mPlug->GetPluginVersion());
  mEffect.processReplacing = &VSTProcessReplacing;
  mEffect.processDoubleReplacing = &VSTProcessDoubleReplacing;
  UpdateFlags();

  // VST2 has no buses to arrange: every channel of the tables is connected.
  mPlug->SetChannelConnections(kInput, 0, mPlug->MaxNChannels(kInput), true);
  mPlug->SetChannelConnections(kOutput, 0, mPlug->MaxNChannels(kOutput), true);
  SetBlockSize(kDefaultBlockSize);
  mPlug->SetHostAdapter(this);
}

IPlugVST2::~IPlugVST2()
{
  // A host that closes the plug-in with the editor shown: it closes now,
  // while the plug-in is still whole.
  mEditor.Close();
  mPlug->SetHostAdapter(nullptr);
}

IPlugVST2* IPlugVST2::FromEffect(AEffect* effect) noexcept
{
  return effect ? static_cast<IPlugVST2*>(effect->object) : nullptr;
}

int32_t IPlugVST2::VersionNumber(int versionInt) noexcept
{
  const int major = (versionInt >> 16) & 0xFFFF;
  const int minor = (versionInt >> 8) & 0xFF;
  const int patch = versionInt & 0xFF;
  return 1000 * major + 100 * minor + 10 * patch;
}

int IPlugVST2::HostVersionCode(intptr_t vendorVersion) noexcept
{
  if (vendorVersion < 0 || vendorVersion > 0x7FFFFFFF)
    return 0;
  const int m = static_cast<int>(vendorVersion);
  return (m / 10000) * 65536 + ((m % 10000) / 100) * 256 + (m % 100);
}

void IPlugVST2::UpdateFlags() noexcept
{
  int32_t flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
  if (mPlug->DoesStateChunks())
    flags |= effFlagsProgramChunks;
  if (mPlug->GetPluginType() == 1)
    flags |= effFlagsIsSynth;
  // Cleared when the plug-in lays no editor out, or cleared its has-UI flag
  // (by configuration, or because no display opened): the host shows its
  // generic view then.
  if (CVST2Editor::CanShow(*mPlug))
    flags |= effFlagsHasEditor;
  // Every thread's dispatcher call recomputes the flags: written only when
  // they change, so concurrent calls do not write the host's field at once.
  std::atomic_ref<int32_t> field(mEffect.flags);
  if (field.load(std::memory_order_relaxed) != flags)
    field.store(flags, std::memory_order_relaxed);
}

void IPlugVST2::PublishLatency() noexcept
{
  const int32_t latency = std::max(0, mPlug->GetLatency());
  std::atomic_ref<int32_t> field(mEffect.initialDelay);
  if (field.load(std::memory_order_relaxed) != latency)
    field.store(latency, std::memory_order_relaxed);
}

std::unique_lock<std::recursive_mutex> IPlugVST2::EnterUIRole(int32_t opcode)
{
  const bool editorCall =
    opcode == effEditOpen || opcode == effEditIdle || opcode == effEditClose || opcode == effEditGetRect;
  if (opcode != effOpen && !editorCall && !mPlug->IsUIThread())
    return {};
  std::unique_lock<std::recursive_mutex> role(mUIRole);
  if (opcode == effOpen)
  {
    mHomeThread = std::this_thread::get_id();
    mPlug->BindUIThread();
  }
  else if (opcode == effEditOpen || (opcode == effEditIdle && mEditor.IsOpen()))
  {
    mPlug->BindUIThread();
  }
  else if (!editorCall && !mPlug->IsUIThread())
  {
    // The role moved to another thread while this call waited for it.
    return {};
  }
  return role;
}

void IPlugVST2::ReturnUIThreadHome()
{
  mPlug->BindUIThread(mHomeThread);
}

intptr_t IPlugVST2::HostCall(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) noexcept
{
  if (!mHost)
    return 0;
  try
  {
    return mHost(&mEffect, opcode, index, value, ptr, opt);
  }
  catch (...)
  {
    return 0;
  }
}

bool IPlugVST2::OnProcessThread() const noexcept
{
  return mProcessThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void IPlugVST2::AskProcessLevel() noexcept
{
  mPlug->SetRenderingOffline(HostCall(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline);
}

bool IPlugVST2::MaySendNotices() const noexcept
{
  return mPlug->IsUIThread() && !OnProcessThread();
}

// --- Host adapter ---

void IPlugVST2::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (paramIdx < 0 || paramIdx >= mPlug->NParams())
    return;
  const float value = static_cast<float>(normalizedValue);
  if (!MaySendNotices())
  {
    // The host hears it from the next idle tick: the newest value wins.
    const auto i = static_cast<size_t>(paramIdx);
    mParkedValues[i].store(value, std::memory_order_relaxed);
    mParkedFlags[i].store(true, std::memory_order_release);
    mAnyParked.store(true, std::memory_order_release);
    return;
  }
  SendParamChange(paramIdx, value);
}

void IPlugVST2::SendParamChange(int paramIdx, float value)
{
  if (!mPlug->HostMayWrite(paramIdx))
  {
    // No gesture, which hosts would record as automation of a parameter they
    // may not write: the value alone keeps the host's view and its modified
    // state in line with the plug-in.
    HostCall(audioMasterAutomate, paramIdx, 0, nullptr, value);
    mDisplayUpdatePending.store(true, std::memory_order_release);
    return;
  }
  if (mOpenGestures[static_cast<size_t>(paramIdx)] > 0)
  {
    HostCall(audioMasterAutomate, paramIdx, 0, nullptr, value);
    return;
  }
  HostCall(audioMasterBeginEdit, paramIdx);
  HostCall(audioMasterAutomate, paramIdx, 0, nullptr, value);
  HostCall(audioMasterEndEdit, paramIdx);
}

void IPlugVST2::SendParkedParamChanges()
{
  if (!mAnyParked.exchange(false, std::memory_order_acq_rel))
    return;
  for (int i = 0; i < mPlug->NParams(); ++i)
  {
    const auto slot = static_cast<size_t>(i);
    if (mParkedFlags[slot].exchange(false, std::memory_order_acq_rel))
      SendParamChange(i, mParkedValues[slot].load(std::memory_order_relaxed));
  }
}

void IPlugVST2::BeginInformHostOfParamChange(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= mPlug->NParams() || !MaySendNotices() || !mPlug->HostMayWrite(paramIdx))
    return;
  if (mOpenGestures[static_cast<size_t>(paramIdx)]++ == 0)
    HostCall(audioMasterBeginEdit, paramIdx);
}

void IPlugVST2::EndInformHostOfParamChange(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= mPlug->NParams() || !MaySendNotices() || !mPlug->HostMayWrite(paramIdx))
    return;
  int& open = mOpenGestures[static_cast<size_t>(paramIdx)];
  if (open == 0)
    return;
  if (--open == 0)
    HostCall(audioMasterEndEdit, paramIdx);
}

void IPlugVST2::InformHostOfLatencyChange(int)
{
  if (!MaySendNotices())
  {
    mLatencyPending.store(true, std::memory_order_release);
    return;
  }
  SendLatency();
}

void IPlugVST2::SendLatency()
{
  mLatencyPending.store(false, std::memory_order_release);
  PublishLatency();
  HostCall(audioMasterIOChanged);
}

void IPlugVST2::InformHostOfPresetChange()
{
  mDisplayUpdatePending.store(true, std::memory_order_release);
}

// --- Idle ---

void IPlugVST2::RunIdleStep()
{
  mPlug->OnTimer();
  SendParkedParamChanges();
  if (mLatencyPending.load(std::memory_order_acquire))
    SendLatency();
  if (mDisplayUpdatePending.exchange(false, std::memory_order_acq_rel))
    HostCall(audioMasterUpdateDisplay);
}

void IPlugVST2::RunPacedIdleStep()
{
  if (mPlug->IsUIThread() && mIdlePacer.Due())
    RunIdleStep();
}

// --- Dispatcher ---

void IPlugVST2::IdentifyHost()
{
  if (mPlug->GetHost() != kHostUninit)
    return;
  char name[kHostNameBytes] = {};
  HostCall(audioMasterGetProductString, 0, 0, name);
  name[kHostNameBytes - 1] = 0;
  if (name[0] == 0)
  {
    // Without a name the host rules still have to settle: an unknown host.
    mPlug->SetHostId(kHostUnknown, 0);
    return;
  }
  const int version = HostVersionCode(HostCall(audioMasterGetVendorVersion));
  mPlug->SetHost(name, version);
}

void IPlugVST2::Open()
{
  IdentifyHost();
  mPlug->OnParamReset(kReset);
}

void IPlugVST2::SetBlockSize(int blockSize)
{
  const size_t n = static_cast<size_t>(std::max(1, blockSize));
  for (auto& buffer : mInputScratch)
    buffer.assign(n, 0.0);
  for (auto& buffer : mOutputScratch)
    buffer.assign(n, 0.0);
  for (size_t c = 0; c < mInputPtrs.size(); ++c)
    mInputPtrs[c] = mInputScratch[c].data();
  for (size_t c = 0; c < mOutputPtrs.size(); ++c)
    mOutputPtrs[c] = mOutputScratch[c].data();
  mMaxBlockSize = static_cast<int>(n);
}

intptr_t IPlugVST2::GetChunk(void** data, bool isProgram)
{
  if (!data)
    return 0;
  *data = nullptr;
  IByteChunk chunk;
  if (chunk.PutInt32(kChunkMagic) < 0 || chunk.PutInt32(kChunkVersion) < 0)
    return 0;
  if (isProgram)
  {
    if (!mPlug->SerializeState(chunk))
      return 0;
  }
  else
  {
    mPlug->ModifyCurrentPreset();
    if (!mPlug->SerializePresets(chunk))
      return 0;
  }
  mChunkOut = std::move(chunk);
  *data = mChunkOut.GetData();
  return mChunkOut.Size();
}

bool IPlugVST2::CheckBank(const IByteChunk& chunk, int pos) const
{
  for (int slot = 0; slot < mPlug->NPresets(); ++slot)
  {
    int32_t nameLength = 0;
    pos = chunk.GetInt32(nameLength, pos);
    if (pos < 0 || nameLength < 0 || nameLength > chunk.Size() - pos)
      return false;
    pos += nameLength;
    uint8_t initialized = 0;
    pos = chunk.GetBytes(&initialized, 1, pos);
    if (pos < 0 || initialized > 1)
      return false;
    if (initialized)
    {
      const int end = mPlug->MeasureState(chunk, pos);
      if (end <= pos || end > chunk.Size())
        return false;
      pos = end;
    }
  }
  return pos == chunk.Size();
}

intptr_t IPlugVST2::SetChunk(const void* data, intptr_t size, bool isProgram)
{
  if (!data || size <= 0 || size > kMaxChunkSize)
    return 0;
  IByteChunk chunk;
  if (chunk.PutBytes(data, static_cast<int>(size)) < 0)
    return 0;
  int pos = 0;
  int32_t version = 0;
  int32_t magic = 0;
  if (chunk.GetInt32(magic, 0) > 0 && magic == kChunkMagic)
  {
    if (chunk.GetInt32(version, 4) < 0)
      return 0; // the header itself is cut short
    pos = 8;
  }
  if (!isProgram && pos == 8 && version > 0xFFFF)
  {
    if (!CheckBank(chunk, pos))
      return 0;
    if (mPlug->UnserializePresets(chunk, pos) < 0)
      return 0;
  }
  else
  {
    // Data the state reader takes nothing from is no state of ours.
    if (mPlug->UnserializeState(chunk, pos) <= pos)
      return 0;
    mPlug->ModifyCurrentPreset();
    mPlug->OnRestoreState();
  }
  mPlug->InformHostOfPresetChange();
  return 1;
}

intptr_t IPlugVST2::GetParameterProperties(int index, VstParameterProperties* props)
{
  const IParam* param = mPlug->GetParam(index);
  if (!param || !props)
    return 0;
  std::memset(props, 0, sizeof(*props));
  CopyBounded(props->label, kVstMaxLabelLen, param->GetName());
  CopyBounded(props->shortLabel, kVstMaxShortLabelLen, param->GetName());
  if (param->Type() == IParam::kTypeBool)
    props->flags |= kVstParameterIsSwitch;
  const int steps = param->GetStepCount();
  if (steps < 1)
    return 1;
  // Ardour and Qtractor take an integer range at face value and pass its
  // numbers to setParameter, which VST 2.4 defines over 0..1. So two values
  // are declared as the integers 0 and 1, which mean the same to them and to
  // us; more values are offered over 0..1 in equal float steps, one a value.
  if (steps == 1)
  {
    props->flags |= kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
    props->minInteger = 0;
    props->maxInteger = 1;
    props->stepInteger = 1;
    props->largeStepInteger = 1;
  }
  else
  {
    props->flags |= kVstParameterUsesFloatStep;
    props->stepFloat = static_cast<float>(1.0 / steps);
    props->smallStepFloat = props->stepFloat;
    props->largeStepFloat = props->stepFloat;
  }
  return 1;
}

int IPlugVST2::AutomationQueryIndex(int32_t index, intptr_t value) const noexcept
{
  // The interface asks about the parameter in `index` and leaves `value` 0.
  // Audacity (3.x) asks with 0 in `index` and the parameter in `value`, and
  // writes a parameter only when the answer is 1: read literally, every
  // question would be about parameter 0, which the host may not write.
  if (index == 0 && value > 0 && value < mPlug->NParams())
    return static_cast<int>(value);
  return index;
}

intptr_t IPlugVST2::CanDo(const char* text) const
{
  if (!text)
    return 0;
  const std::string what(text, strnlen(text, 64));
  if (what == "plugAsChannelInsert" || what == "plugAsSend" || what == "2in2out")
    return 1;
  if (what == "receiveVstEvents" || what == "receiveVstMidiEvent" || what == "sendVstEvents" ||
      what == "sendVstMidiEvent" || what == "midiProgramNames" || what == "bypass" || what == "offline")
    return -1;
  return 0;
}

intptr_t IPlugVST2::GetEditorRect(ERect** rect)
{
  if (!rect)
    return 0;
  *rect = nullptr;
  int w = 0;
  int h = 0;
  if (!mEditor.GetSize(w, h))
    return 0;
  mEditorRect.top = 0;
  mEditorRect.left = 0;
  mEditorRect.bottom = static_cast<int16_t>(std::min(h, 0x7FFF));
  mEditorRect.right = static_cast<int16_t>(std::min(w, 0x7FFF));
  *rect = &mEditorRect;
  return 1;
}

intptr_t IPlugVST2::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
  if (opcode == effClose)
  {
    delete this;
    return 1;
  }
  std::unique_lock<std::recursive_mutex> role = EnterUIRole(opcode);
  UpdateFlags();
  intptr_t result = 0;
  bool forceIdle = false;
  switch (opcode)
  {
  case effOpen:
    Open();
    break;
  case effSetProgram:
    if (value >= 0 && value < mPlug->NPresets() && value != mPlug->GetCurrentPresetIdx())
      mPlug->RestorePreset(static_cast<int>(value));
    break;
  case effGetProgram:
    result = mPlug->GetCurrentPresetIdx();
    break;
  case effSetProgramName:
    if (ptr)
    {
      // The host's name may lack its terminator within the interface's size.
      const auto* text = static_cast<const char*>(ptr);
      mPlug->ModifyCurrentPreset(std::string(text, strnlen(text, kVstMaxProgNameLen)).c_str());
    }
    break;
  case effGetProgramName:
    CopyAnswer(ptr, kVstMaxProgNameLen, mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()));
    result = ptr ? 1 : 0;
    break;
  case effGetProgramNameIndexed:
    if (ptr && index >= 0 && index < mPlug->NPresets())
    {
      CopyAnswer(ptr, kVstMaxProgNameLen, mPlug->GetPresetName(index));
      result = 1;
    }
    break;
  case effGetParamLabel:
    if (const IParam* param = mPlug->GetParam(index); param && ptr)
      CopyAnswer(ptr, kParamTextLength, param->GetLabel());
    break;
  case effGetParamDisplay:
    if (const IParam* param = mPlug->GetParam(index); param && ptr)
    {
      std::string text;
      param->GetDisplay(text);
      CopyAnswer(ptr, kParamTextLength, text.c_str());
    }
    break;
  case effGetParamName:
    if (const IParam* param = mPlug->GetParam(index); param && ptr)
      CopyAnswer(ptr, kParamNameLength, param->GetName());
    break;
  case effGetParameterProperties:
    result = GetParameterProperties(index, static_cast<VstParameterProperties*>(ptr));
    break;
  case effCanBeAutomated:
    result = mPlug->HostMayWrite(AutomationQueryIndex(index, value)) ? 1 : 0;
    break;
  case effSetSampleRate:
    if (opt > 0.0f)
    {
      mPlug->SetSampleRate(opt);
      mPlug->OnReset();
    }
    break;
  case effSetBlockSize:
    if (value > 0 && value <= (1 << 20))
    {
      SetBlockSize(static_cast<int>(value));
      mPlug->SetBlockSize(static_cast<int>(value));
      mPlug->OnReset();
    }
    break;
  case effMainsChanged:
    if (value == 0)
      mPlug->OnReset();
    forceIdle = true;
    break;
  case effEditGetRect:
    result = GetEditorRect(static_cast<ERect**>(ptr));
    break;
  case effEditOpen:
    // The host's X window id travels in the pointer.
    result = ptr && mEditor.Open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr))) ? 1 : 0;
    if (!result)
      ReturnUIThreadHome();
    break;
  case effEditClose:
    result = mEditor.IsOpen() ? 1 : 0;
    mEditor.Close();
    ReturnUIThreadHome();
    break;
  case effEditIdle:
    result = mEditor.IsOpen() ? 1 : 0;
    mEditor.Idle();
    break;
  case effIdentify:
    result = FourCC('N', 'v', 'E', 'f');
    break;
  case effGetChunk:
    result = GetChunk(static_cast<void**>(ptr), index != 0);
    break;
  case effSetChunk:
    result = SetChunk(ptr, value, index != 0);
    forceIdle = true;
    break;
  case effGetPlugCategory:
    result = kPlugCategEffect;
    break;
  case effGetEffectName:
    CopyAnswer(ptr, kVstMaxEffectNameLen, mPlug->GetPluginName());
    result = ptr ? 1 : 0;
    break;
  case effGetVendorString:
    CopyAnswer(ptr, kVstMaxVendorStrLen, mPlug->GetMfrName());
    result = ptr ? 1 : 0;
    break;
  case effGetProductString:
    CopyAnswer(ptr, kVstMaxProductStrLen, mPlug->GetProductName());
    result = ptr ? 1 : 0;
    break;
  case effGetVendorVersion:
    result = VersionNumber(mPlug->GetPluginVersion());
    break;
  case effCanDo:
    result = CanDo(static_cast<const char*>(ptr));
    break;
  case effGetTailSize:
    // 0 would mean "not supported"; 1 is "no tail".
    result = std::max(1, mPlug->GetTailSize());
    break;
  case effGetVstVersion:
    result = kVstVersion;
    break;
  case effSetProcessPrecision:
    result = 1;
    break;
  case effGetNumMidiInputChannels:
  case effGetNumMidiOutputChannels:
    result = 0;
    break;
  default:
    break;
  }
  // An editor that could not open may have cleared the has-UI flag.
  UpdateFlags();
  // A call that began off the UI thread finds the role back on its thread
  // when the editor closed on the editor's thread meanwhile: it takes the
  // role before its idle step, as a call begun on the UI thread holds it, so
  // the step never runs beside an editor opening on the other thread.
  if (!role.owns_lock() && mPlug->IsUIThread())
    role = EnterUIRole(kNoOpcode);
  if (forceIdle && mPlug->IsUIThread())
    RunIdleStep();
  else
    RunPacedIdleStep();
  if (opcode == effMainsChanged && value != 0)
  {
    // Many hosts read the latency only when they resume the plug-in.
    PublishLatency();
  }
  return result;
}

// --- Static entry points: no exception passes them ---

intptr_t IPlugVST2::VSTDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt)
{
  try
  {
    IPlugVST2* wrapper = FromEffect(effect);
    return wrapper ? wrapper->Dispatch(opcode, index, value, ptr, opt) : 0;
  }
  catch (...)
  {
    return 0;
  }
}

void IPlugVST2::VSTSetParameter(AEffect* effect, int32_t index, float value)
{
  try
  {
    IPlugVST2* wrapper = FromEffect(effect);
    if (!wrapper || index < 0 || index >= wrapper->mPlug->NParams() || !(value >= 0.0f && value <= 1.0f))
      return;
    wrapper->AskProcessLevel();
    IPlugAPIBase& plug = *wrapper->mPlug;
    // On the UI thread this call may touch the editor: it holds the role. The
    // audio thread is never the UI thread and never waits here.
    const std::unique_lock<std::recursive_mutex> role = wrapper->EnterUIRole(kNoOpcode);
    // Hosts automate and edit through this one call: the editor follows.
    if (plug.SetParameterValueFromHost(index, value, -1))
      plug.SendParameterValueFromDelegate(index, plug.GetParam(index)->GetNormalized(), true);
  }
  catch (...)
  {
  }
}

float IPlugVST2::VSTGetParameter(AEffect* effect, int32_t index)
{
  try
  {
    IPlugVST2* wrapper = FromEffect(effect);
    const IParam* param = wrapper ? wrapper->mPlug->GetParam(index) : nullptr;
    return param ? static_cast<float>(param->GetNormalized()) : 0.0f;
  }
  catch (...)
  {
    return 0.0f;
  }
}

template <typename Sample>
void IPlugVST2::ProcessBuffers(Sample** inputs, Sample** outputs, int frames, bool accumulate) noexcept
{
  if (!outputs || frames <= 0)
    return;
  CProcessScope scope(mProcessThread);
  AskProcessLevel();
  for (int pos = 0; pos < frames;)
  {
    const int n = std::min(frames - pos, mMaxBlockSize);
    for (int c = 0; c < mNumIn; ++c)
    {
      double* in = mInputPtrs[static_cast<size_t>(c)];
      const Sample* source = (inputs && c < mEffect.numInputs) ? inputs[c] : nullptr;
      if (source)
        for (int i = 0; i < n; ++i)
          in[i] = static_cast<double>(source[pos + i]);
      else
        std::fill_n(in, n, 0.0);
    }
    mPlug->ProcessBlock(mInputPtrs.data(), mOutputPtrs.data(), n);
    for (int c = 0; c < mEffect.numOutputs; ++c)
    {
      Sample* dest = outputs[c];
      if (!dest)
        continue;
      const double* out = mOutputPtrs[static_cast<size_t>(c)];
      if (accumulate)
        for (int i = 0; i < n; ++i)
          dest[pos + i] += static_cast<Sample>(out[i]);
      else
        for (int i = 0; i < n; ++i)
          dest[pos + i] = static_cast<Sample>(out[i]);
    }
    pos += n;
  }
}

void IPlugVST2::VSTProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
  if (IPlugVST2* wrapper = FromEffect(effect))
    wrapper->ProcessBuffers(inputs, outputs, frames, true);
}

void IPlugVST2::VSTProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
  if (IPlugVST2* wrapper = FromEffect(effect))
    wrapper->ProcessBuffers(inputs, outputs, frames, false);
}

void IPlugVST2::VSTProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs, int32_t frames)
{
  if (IPlugVST2* wrapper = FromEffect(effect))
    wrapper->ProcessBuffers(inputs, outputs, frames, false);
}

} // namespace velmora::vst2
