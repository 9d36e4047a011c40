#include "framework/vst3/IPlugVST3.h"

#include <algorithm>
#include <cstring>

namespace velmora::vst3 {

using namespace Steinberg;

IPlugVST3::IPlugVST3(std::unique_ptr<IVST3BusSetup> busSetup)
: mBusSetup(std::move(busSetup))
{
}

IPlugVST3::~IPlugVST3() = default;

void IPlugVST3::DisconnectAllChannels()
{
  mInputConnected.fill(false);
  mOutputConnected.fill(false);
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  const tresult result = SingleComponentEffect::initialize(context);
  if (result != kResultOk)
    return result;
  if (mBusSetup)
    mBusSetup->Initialize(*this);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  return SingleComponentEffect::terminate();
}

tresult PLUGIN_API IPlugVST3::setActive(TBool)
{
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setState(IBStream*)
{
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getState(IBStream*)
{
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                 Vst::SpeakerArrangement* outputs, int32 numOuts)
{
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  if (!mBusSetup)
    return kResultFalse;
  return mBusSetup->SetBusArrangements(*this, inputs, numIns, outputs, numOuts) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return 0;
}

tresult PLUGIN_API IPlugVST3::setupProcessing(Vst::ProcessSetup& setup)
{
  if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0.0))
    return kInvalidArgument;
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  mSampleRate = setup.sampleRate;
  mMaxBlockSize = setup.maxSamplesPerBlock;
  for (auto& buffer : mInputScratch)
    buffer.assign(static_cast<size_t>(mMaxBlockSize), 0.0);
  for (auto& buffer : mOutputScratch)
    buffer.assign(static_cast<size_t>(mMaxBlockSize), 0.0);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool)
{
  return kResultOk;
}

void IPlugVST3::ConnectChannels(const Vst::ProcessData& data) noexcept
{
  for (int c = 0; c < kNumChannels; ++c)
  {
    const auto channel = static_cast<size_t>(c);
    mInputConnected[channel] = data.numInputs > 0 && data.inputs && data.inputs[0].numChannels > c &&
                               data.inputs[0].channelBuffers64 && data.inputs[0].channelBuffers64[c];
    mOutputConnected[channel] = data.numOutputs > 0 && data.outputs && data.outputs[0].numChannels > c &&
                                data.outputs[0].channelBuffers64 && data.outputs[0].channelBuffers64[c];
  }
}

template <typename Sample>
void IPlugVST3::ProcessBuffers(Vst::ProcessData& data) noexcept
{
  auto hostChannels = [](Vst::AudioBusBuffers& bus) {
    if constexpr (sizeof(Sample) == sizeof(double))
      return bus.channelBuffers64;
    else
      return bus.channelBuffers32;
  };
  double* inputs[kNumChannels];
  double* outputs[kNumChannels];
  for (int c = 0; c < kNumChannels; ++c)
  {
    inputs[c] = mInputScratch[static_cast<size_t>(c)].data();
    outputs[c] = mOutputScratch[static_cast<size_t>(c)].data();
  }
  // Hosts may hand over more than the announced maximum; such a block is
  // processed in pieces that fit the scratch.
  for (int32 pos = 0; pos < data.numSamples;)
  {
    const int32 n = std::min(data.numSamples - pos, static_cast<int32>(mMaxBlockSize));
    for (int c = 0; c < kNumChannels; ++c)
    {
      if (mInputConnected[static_cast<size_t>(c)])
        std::copy_n(hostChannels(data.inputs[0])[c] + pos, n, inputs[c]);
      else
        std::fill_n(inputs[c], n, 0.0);
    }
    ProcessBlock(inputs, outputs, n);
    for (int c = 0; c < kNumChannels; ++c)
    {
      if (!mOutputConnected[static_cast<size_t>(c)])
        continue;
      Sample* out = hostChannels(data.outputs[0])[c] + pos;
      for (int32 i = 0; i < n; ++i)
        out[i] = static_cast<Sample>(outputs[c][i]);
    }
    pos += n;
  }
  if (data.numOutputs > 0 && data.outputs)
    data.outputs[0].silenceFlags = 0;
}

tresult PLUGIN_API IPlugVST3::process(Vst::ProcessData& data)
{
  ConnectChannels(data);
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

void IPlugVST3::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
  for (int c = 0; c < kNumChannels; ++c)
    std::memcpy(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
}

int32 PLUGIN_API IPlugVST3::getParameterCount()
{
  return 0;
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32, Vst::ParameterInfo&)
{
  return kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(Vst::ParamID, Vst::ParamValue, Vst::String128)
{
  return kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(Vst::ParamID, Vst::TChar*, Vst::ParamValue&)
{
  return kInvalidArgument;
}

Vst::ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(Vst::ParamID, Vst::ParamValue valueNormalized)
{
  return valueNormalized;
}

Vst::ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(Vst::ParamID, Vst::ParamValue plainValue)
{
  return plainValue;
}

Vst::ParamValue PLUGIN_API IPlugVST3::getParamNormalized(Vst::ParamID)
{
  return 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(Vst::ParamID, Vst::ParamValue)
{
  return kInvalidArgument;
}

} // namespace velmora::vst3
