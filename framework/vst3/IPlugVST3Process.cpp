// The audio side of the wrapper. Audio thread, allocation-free.
#include <algorithm>

#include "framework/vst3/IPlugVST3.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace velmora::vst3 {

using namespace Steinberg;

namespace {

bool HasChannel(const Vst::AudioBusBuffers* buses, int32 numBuses, int channel)
{
  return numBuses > 0 && buses && buses[0].numChannels > channel && buses[0].channelBuffers64 &&
         buses[0].channelBuffers64[channel];
}

// Marks the thread of the running block for the wrapper's host notices.
class CProcessScope
{
public:
  CProcessScope(std::atomic<std::thread::id>& thread, Vst::ProcessData*& slot, Vst::ProcessData& data)
  : mThread(thread), mSlot(slot)
  {
    mSlot = &data;
    mThread.store(std::this_thread::get_id(), std::memory_order_release);
  }
  ~CProcessScope()
  {
    mThread.store(std::thread::id(), std::memory_order_release);
    mSlot = nullptr;
  }

private:
  std::atomic<std::thread::id>& mThread;
  Vst::ProcessData*& mSlot;
};

} // namespace

void IPlugVST3::ConnectChannels(const Vst::ProcessData& data) noexcept
{
  // From this block's buffers alone: a refused arrangement or a host that
  // changes its buses between blocks never leaves channels stale.
  for (int c = 0; c < mNumIn; ++c)
  {
    const bool connected = HasChannel(data.inputs, data.numInputs, c);
    mInputConnected[static_cast<size_t>(c)] = connected;
    mPlug->SetChannelConnections(kInput, c, 1, connected);
  }
  for (int c = 0; c < mNumOut; ++c)
  {
    const bool connected = HasChannel(data.outputs, data.numOutputs, c);
    mOutputConnected[static_cast<size_t>(c)] = connected;
    mPlug->SetChannelConnections(kOutput, c, 1, connected);
  }
}

void IPlugVST3::DeliverParameterChanges(Vst::IParameterChanges* changes)
{
  if (!changes)
    return;
  const int32 count = changes->getParameterCount();
  for (int32 i = 0; i < count; ++i)
  {
    Vst::IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue)
      continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
    // The plug-in takes one value per block: the queue's last.
    if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultTrue || !(value >= 0.0 && value <= 1.0))
      continue;
    // What a block carries is the newest value the host gave: the
    // processor's value counts from here on, also for the state.
    const Vst::ParamID id = queue->getParameterId();
    if (id == kBypassParamID)
    {
      mHostBypassNotTaken.store(false, std::memory_order_release);
      mPlug->SetBypassed(value >= 0.5);
    }
    else if (id < static_cast<Vst::ParamID>(mPlug->NParams()))
    {
      mHostValueNotTaken[id].store(false, std::memory_order_release);
      mPlug->SetParameterValueFromHost(static_cast<int>(id), value, offset);
    }
  }
}

void IPlugVST3::ProcessChunk(int n) noexcept
{
  mBypassDelay.Write(mInputPtrs.data(), n);
  if (mPlug->GetBypassed())
    mBypassDelay.Read(mOutputPtrs.data(), n, mPlug->GetLatency());
  else
    mPlug->ProcessBlock(mInputPtrs.data(), mOutputPtrs.data(), n);
}

template <typename Sample>
void IPlugVST3::ProcessBuffers(Vst::ProcessData& data) noexcept
{
  auto channels = [](Vst::AudioBusBuffers& bus) {
    if constexpr (sizeof(Sample) == sizeof(double))
      return bus.channelBuffers64;
    else
      return bus.channelBuffers32;
  };
  for (int32 pos = 0; pos < data.numSamples;)
  {
    const int32 n = std::min(data.numSamples - pos, static_cast<int32>(mMaxBlockSize));
    for (int c = 0; c < mNumIn; ++c)
    {
      double* in = mInputPtrs[static_cast<size_t>(c)];
      if (mInputConnected[static_cast<size_t>(c)])
        std::copy_n(channels(data.inputs[0])[c] + pos, n, in);
      else
        std::fill_n(in, n, 0.0);
    }
    ProcessChunk(n);
    for (int c = 0; c < mNumOut; ++c)
    {
      if (!mOutputConnected[static_cast<size_t>(c)])
        continue;
      const double* out = mOutputPtrs[static_cast<size_t>(c)];
      Sample* dest = channels(data.outputs[0])[c] + pos;
      for (int32 i = 0; i < n; ++i)
        dest[i] = static_cast<Sample>(out[i]);
    }
    pos += n;
  }
  for (int32 b = 0; b < data.numOutputs && data.outputs; ++b)
    data.outputs[b].silenceFlags = 0;
  // Further output buses, if a host made any, carry silence.
  for (int32 b = 1; b < data.numOutputs && data.outputs; ++b)
  {
    for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
      if (data.outputs[b].channelBuffers64 && channels(data.outputs[b])[c])
        std::fill_n(channels(data.outputs[b])[c], data.numSamples, Sample(0));
  }
}

tresult PLUGIN_API IPlugVST3::process(Vst::ProcessData& data)
{
  try
  {
    CProcessScope scope(mProcessThread, mProcessData, data);
    ConnectChannels(data);
    DeliverParameterChanges(data.inputParameterChanges);
    // A block of no samples only flushes parameter changes.
    if (data.numSamples <= 0)
      return kResultOk;
    if (mMaxBlockSize <= 0)
      return kNotInitialized;
    if (data.symbolicSampleSize == Vst::kSample64)
      ProcessBuffers<Vst::Sample64>(data);
    else if (data.symbolicSampleSize == Vst::kSample32)
      ProcessBuffers<Vst::Sample32>(data);
    else
      return kInvalidArgument;
    return kResultOk;
  }
  catch (...)
  {
    return kInternalError;
  }
}

} // namespace velmora::vst3
