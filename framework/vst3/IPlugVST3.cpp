/*
 * Implements the wrapper's host entry points and the plug-in's host adapter. The plug-in's reports
 * are routed by thread: inside process() they go to the block's output parameter changes, and on
 * the UI thread they become component-handler edits. Otherwise they are parked in atomic flags,
 * which RunIdleStep sends as restartComponent calls on the next tick or at the end of setActive,
 * setupProcessing and setState. The controller's value copy and its not-taken flags are shared by
 * host threads and the audio thread.
 */
#include "framework/vst3/IPlugVST3.h"

#include <cstring>

#include "framework/core/IByteChunk.h"
#include "framework/graphics/X11Window.h"
#include "framework/vst3/VST3PlugView.h"
#include "framework/vst3/VST3Strings.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace velmora::vst3 {

using namespace Steinberg;

namespace {

// Host names are matched on at most this many characters.
constexpr int kHostNameChars = 127;

// Reads the whole stream from its current position; false when it is larger
// than `limit` bytes or a read fails.
bool ReadWholeStream(IBStream* stream, int64 limit, std::vector<uint8_t>& bytes)
{
  // Reads in 64 KiB pieces, growing the buffer before each read and trimming it to what arrived; a
  // short read ends the loop. For example, a 100,000-byte stream gives one full 65,536-byte piece,
  // then 34,464 bytes, and returns with 100,000.
  constexpr int32 kPiece = 64 * 1024;
  for (;;)
  {
    const size_t used = bytes.size();
    // Checked before growing, so the buffer never exceeds limit plus one piece.
    if (static_cast<int64>(used) > limit)
      return false;
    bytes.resize(used + kPiece);
    int32 got = 0;
    const tresult result = stream->read(bytes.data() + used, kPiece, &got);
    // A reported count outside 0..kPiece counts as nothing read, so the resize stays within the
    // piece just allocated.
    if (got < 0 || got > kPiece)
      got = 0;
    bytes.resize(used + static_cast<size_t>(got));
    // Both kResultOk and kResultFalse let reading go on, and the bytes that arrived are kept
    // either way.
    if (result != kResultOk && result != kResultFalse)
      return false;
    if (got < kPiece)
      return static_cast<int64>(bytes.size()) <= limit;
  }
}

bool WriteAll(IBStream* stream, const void* data, int32 size)
{
  int32 written = 0;
  return stream->write(const_cast<void*>(data), size, &written) == kResultOk && written == size;
}

} // namespace

IPlugVST3::IPlugVST3(std::unique_ptr<IPlugAPIBase> plug, std::unique_ptr<IVST3BusSetup> busSetup)
: mPlug(std::move(plug))
, mBusSetup(std::move(busSetup))
, mNumIn(std::max(2, mPlug->MaxNChannels(kInput)))
, mNumOut(std::max(2, mPlug->MaxNChannels(kOutput)))
, mInputScratch(static_cast<size_t>(mNumIn))
, mOutputScratch(static_cast<size_t>(mNumOut))
, mInputPtrs(static_cast<size_t>(mNumIn))
, mOutputPtrs(static_cast<size_t>(mNumOut))
, mInputConnected(static_cast<size_t>(mNumIn))
, mOutputConnected(static_cast<size_t>(mNumOut))
, mBypassDelay(mNumOut)
, mControllerValues(std::make_unique<std::atomic<double>[]>(static_cast<size_t>(mPlug->NParams())))
, mHostValueNotTaken(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(mPlug->NParams())))
, mOpenGestures(static_cast<size_t>(mPlug->NParams()), 0)
, mIdleTimer([this] { RunIdleStep(); })
{
  SyncControllerValues();
  mPlug->SetHostAdapter(this);
}

IPlugVST3::~IPlugVST3()
{
  mIdleTimer.Detach();
  mPlug->SetHostAdapter(nullptr);
}

bool IPlugVST3::AttachRunLoop(FUnknown* provider)
{
  void* obj = nullptr;
  if (!provider || provider->queryInterface(Linux::IRunLoop::iid, &obj) != kResultOk || !obj)
    return false;
  auto* runLoop = static_cast<Linux::IRunLoop*>(obj);
  const bool attached = mIdleTimer.Attach(runLoop);
  runLoop->release();
  return attached;
}

void IPlugVST3::DisconnectAllChannels()
{
  mPlug->SetChannelConnections(kInput, 0, mPlug->MaxNChannels(kInput), false);
  mPlug->SetChannelConnections(kOutput, 0, mPlug->MaxNChannels(kOutput), false);
}

bool IPlugVST3::OnProcessThread() const noexcept
{
  // Compares with the thread id stored for the running block. A default id, as at construction,
  // matches no thread, so the answer is then false.
  return mProcessThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (paramIdx < 0 || paramIdx >= mPlug->NParams())
    return;
  // The plug-in's own value is now newer than anything the host set.
  mHostValueNotTaken[static_cast<size_t>(paramIdx)].store(false, std::memory_order_release);
  if (OnProcessThread())
  {
    // A change the plug-in made while handling this block: it reaches the
    // host with the block's output parameter changes, which the host hands on
    // to the controller; the copy shows it meanwhile.
    if (mPlug->HostMayWrite(paramIdx))
      mControllerValues[static_cast<size_t>(paramIdx)].store(normalizedValue, std::memory_order_relaxed);
    if (mProcessData && mProcessData->outputParameterChanges)
    {
      int32 queueIndex = 0;
      int32 pointIndex = 0;
      // Each report becomes a point at sample offset 0 in the parameter's queue; a null queue
      // drops it.
      if (Vst::IParamValueQueue* queue = mProcessData->outputParameterChanges->addParameterData(
            static_cast<Vst::ParamID>(paramIdx), queueIndex))
        queue->addPoint(0, normalizedValue, pointIndex);
    }
    return;
  }
  if (!mPlug->HostMayWrite(paramIdx))
  {
    // An edit of a read-only parameter would be recorded as automation and
    // sent back; the host re-reads the value after the next idle tick instead.
    mParamValuesRestartPending.store(true, std::memory_order_release);
    return;
  }
  mControllerValues[static_cast<size_t>(paramIdx)].store(normalizedValue, std::memory_order_relaxed);
  if (!mPlug->IsUIThread())
  {
    // Edits belong to the UI thread; from the host's state thread the host
    // re-reads the value instead.
    mParamValuesRestartPending.store(true, std::memory_order_release);
    return;
  }
  if (!mComponentHandler)
    return;
  const auto id = static_cast<Vst::ParamID>(paramIdx);
  // Inside an editor gesture, Begin/EndInformHostOfParamChange send the begin and end, so only the
  // value goes out.
  if (mOpenGestures[static_cast<size_t>(paramIdx)] > 0)
  {
    mComponentHandler->performEdit(id, normalizedValue);
    return;
  }
  // A change of the plug-in's own, outside any gesture: one gesture of its own.
  mComponentHandler->beginEdit(id);
  mComponentHandler->performEdit(id, normalizedValue);
  mComponentHandler->endEdit(id);
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  // Gestures are counted only where InformHostOfParamChange can send edits: outside a block, on
  // the UI thread, for a writable parameter.
  if (OnProcessThread() || !mPlug->IsUIThread() || !mPlug->HostMayWrite(paramIdx))
    return;
  // Only the outermost gesture reaches the host. Opening twice and closing twice sends one
  // beginEdit and one endEdit.
  if (mOpenGestures[static_cast<size_t>(paramIdx)]++ == 0 && mComponentHandler)
    mComponentHandler->beginEdit(static_cast<Vst::ParamID>(paramIdx));
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  if (OnProcessThread() || !mPlug->IsUIThread() || !mPlug->HostMayWrite(paramIdx))
    return;
  int& open = mOpenGestures[static_cast<size_t>(paramIdx)];
  // An end without a matching begin is ignored, so the count never goes negative.
  if (open == 0)
    return;
  if (--open == 0 && mComponentHandler)
    mComponentHandler->endEdit(static_cast<Vst::ParamID>(paramIdx));
}

void IPlugVST3::InformHostOfLatencyChange(int)
{
  // From inside a block, or before a handler exists, the notice is parked for
  // SendParkedLatencyRestart. The argument is unused; the latency is answered by
  // getLatencySamples.
  if (OnProcessThread() || !mComponentHandler)
  {
    mLatencyRestartPending.store(true, std::memory_order_release);
    return;
  }
  mLatencyRestartPending.store(false, std::memory_order_release);
  mComponentHandler->restartComponent(Vst::kLatencyChanged);
}

void IPlugVST3::InformHostOfPresetChange()
{
  // A preset replaced every value, so the copy is refreshed and the host is asked to re-read all
  // values on the next tick.
  SyncControllerValues();
  mParamValuesRestartPending.store(true, std::memory_order_release);
}

void IPlugVST3::SyncControllerValues() noexcept
{
  // Every host value no block has carried is dropped here, because the plug-in's own values
  // replace them.
  for (int i = 0; i < mPlug->NParams(); ++i)
  {
    mHostValueNotTaken[static_cast<size_t>(i)].store(false, std::memory_order_release);
    mControllerValues[static_cast<size_t>(i)].store(mPlug->GetParam(i)->GetNormalized(), std::memory_order_relaxed);
  }
  mHostBypassNotTaken.store(false, std::memory_order_release);
  mControllerBypass.store(mPlug->GetBypassed() ? 1.0 : 0.0, std::memory_order_relaxed);
}

bool IPlugVST3::GetHostValueNotTaken(int paramIdx, double& normalizedValue) const
{
  // False for an index out of range, or when the plug-in's own value is the current one.
  if (paramIdx < 0 || paramIdx >= mPlug->NParams() ||
      !mHostValueNotTaken[static_cast<size_t>(paramIdx)].load(std::memory_order_acquire))
    return false;
  normalizedValue = mControllerValues[static_cast<size_t>(paramIdx)].load(std::memory_order_relaxed);
  return true;
}

void IPlugVST3::SendParkedLatencyRestart()
{
  // exchange reads and clears the flag in one step, so a notice the audio thread parks between a
  // check and a clear is not lost.
  if (mComponentHandler && mLatencyRestartPending.exchange(false, std::memory_order_acq_rel))
    mComponentHandler->restartComponent(Vst::kLatencyChanged);
}

void IPlugVST3::RunIdleStep()
{
  mPlug->OnTimer();
  SendParkedLatencyRestart();
  if (mComponentHandler && mParamValuesRestartPending.exchange(false, std::memory_order_acq_rel))
    mComponentHandler->restartComponent(Vst::kParamValuesChanged);
}

void IPlugVST3::RunIdleStepWithoutTimer()
{
  if (!mIdleTimer.IsAttached())
    RunIdleStep();
  else
    SendParkedLatencyRestart();
}

void IPlugVST3::IdentifyHost(FUnknown* context)
{
  // Zero-filled, so the host is named with an empty string when the context has no
  // IHostApplication or getName fails.
  char name[kHostNameChars + 1] = {};
  void* obj = nullptr;
  if (context && context->queryInterface(Vst::IHostApplication::iid, &obj) == kResultOk && obj)
  {
    auto* app = static_cast<Vst::IHostApplication*>(obj);
    Vst::String128 wide = {};
    if (app->getName(wide) == kResultOk)
    {
      // Forcing the last element to 0 makes narrowing stop inside the 128-character buffer even if
      // the host filled all of it.
      wide[127] = 0;
      NarrowField(wide, name, sizeof(name));
    }
    app->release();
  }
  mPlug->SetHost(name, 0);
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  try
  {
    // The base is initialised first; if it fails, the bus set-up and the plug-in are never
    // touched.
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
      return result;
    if (mBusSetup)
      mBusSetup->Initialize(*this);
    IdentifyHost(context);
    // The result is ignored. Without a run loop, idle work goes through RunIdleStepWithoutTimer
    // until the editor's frame attaches one.
    AttachRunLoop(context);
    mPlug->OnParamReset(kReset);
    SyncControllerValues();
    return kResultOk;
  }
  catch (...)
  {
    return kInternalError;
  }
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0 || mView)
    return nullptr;
  if (!mPlug->HasUI() || !mPlug->mMakeGraphicsFunc)
    return nullptr;
  if (!CX11Window::CanOpenDisplay())
  {
    mPlug->SetHasUI(false);
    return nullptr;
  }
  return new CVST3PlugView(*this);
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  // A host that terminates with the editor still shown: it closes now, while
  // the plug-in and the run loop are still there.
  if (mView)
    mView->Detach();
  mIdleTimer.Detach();
  return SingleComponentEffect::terminate();
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  try
  {
    // The history is cleared only on activation, so the bypass output starts from silence rather
    // than stale audio.
    if (state)
      mBypassDelay.Reset();
    mPlug->OnReset();
    // Any latency change reported during OnReset is sent before returning.
    RunIdleStepWithoutTimer();
    return kResultOk;
  }
  catch (...)
  {
    return kInternalError;
  }
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                 Vst::SpeakerArrangement* outputs, int32 numOuts)
{
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  try
  {
    if (!mBusSetup)
      return kResultFalse;
    return mBusSetup->SetBusArrangements(*this, inputs, numIns, outputs, numOuts) ? kResultTrue : kResultFalse;
  }
  catch (...)
  {
    return kInternalError;
  }
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(std::max(0, mPlug->GetLatency()));
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  const int tail = mPlug->GetTailSize();
  return tail > 0 ? static_cast<uint32>(tail) : Vst::kNoTail;
}

tresult PLUGIN_API IPlugVST3::setupProcessing(Vst::ProcessSetup& setup)
{
  if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0.0))
    return kInvalidArgument;
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  try
  {
    // Blocks are handed to the plug-in in pieces that the bypass history holds.
    const int maxBlock = std::min<int>(setup.maxSamplesPerBlock, BypassDelay::kCapacity / 2);
    for (auto& buffer : mInputScratch)
      buffer.assign(static_cast<size_t>(maxBlock), 0.0);
    for (auto& buffer : mOutputScratch)
      buffer.assign(static_cast<size_t>(maxBlock), 0.0);
    for (size_t c = 0; c < mInputPtrs.size(); ++c)
      mInputPtrs[c] = mInputScratch[c].data();
    for (size_t c = 0; c < mOutputPtrs.size(); ++c)
      mOutputPtrs[c] = mOutputScratch[c].data();
    mMaxBlockSize = maxBlock;
    mPlug->SetRenderingOffline(setup.processMode == Vst::kOffline);
    mPlug->SetSampleRate(setup.sampleRate);
    mPlug->SetBlockSize(setup.maxSamplesPerBlock);
    mPlug->OnReset();
    RunIdleStepWithoutTimer();
    return kResultOk;
  }
  catch (...)
  {
    mMaxBlockSize = 0;
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool)
{
  try
  {
    mPlug->OnReset();
    return kResultOk;
  }
  catch (...)
  {
    return kInternalError;
  }
}

tresult PLUGIN_API IPlugVST3::getState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;
  try
  {
    IByteChunk chunk;
    if (!mPlug->SerializeState(chunk))
      return kResultFalse;
    // A bypass the host set that no block has taken wins over the plug-in's own. A normalised 0.5
    // or more counts as on.
    const bool bypassed = mHostBypassNotTaken.load(std::memory_order_acquire)
                            ? mControllerBypass.load(std::memory_order_relaxed) >= 0.5
                            : mPlug->GetBypassed();
    // The flag is appended after the plug-in's chunk, which is where setState looks for it.
    if (chunk.PutInt32(bypassed ? 1 : 0) < 0)
      return kResultFalse;
    return WriteAll(state, chunk.GetData(), chunk.Size()) ? kResultOk : kResultFalse;
  }
  catch (...)
  {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::setState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;
  try
  {
    std::vector<uint8_t> bytes;
    if (!ReadWholeStream(state, kMaxStateSize, bytes))
      return kResultFalse;
    IByteChunk chunk;
    if (chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size())) < 0)
      return kResultFalse;
    // A stream the plug-in reads nothing from is no state of ours.
    const int end = mPlug->UnserializeState(chunk, 0);
    if (end <= 0)
      return kResultFalse;
    // The bypass flag follows the state itself, so it is read only where the
    // state ends, only when it is exactly what is left, and only as 0 or 1.
    int32_t bypass = -1;
    // For example, in a 40-byte stream whose state ends at 36, exactly four bytes remain and are
    // read as the flag. If it ends at 38 or 40, the bypass stays as it was.
    if (chunk.Size() - end == 4 && chunk.GetInt32(bypass, end) > 0 && (bypass == 0 || bypass == 1))
      mPlug->SetBypassed(bypass == 1);
    mPlug->OnRestoreState();
    mPlug->InformHostOfPresetChange();
    RunIdleStepWithoutTimer();
    return kResultOk;
  }
  catch (...)
  {
    return kOutOfMemory;
  }
}

} // namespace velmora::vst3
