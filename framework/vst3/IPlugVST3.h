#pragma once
// Our VST3 wrapper: one object is the component, the audio processor and the
// edit controller of a plug-in instance. It owns the deliverable's bus set-up,
// keeps the per-block channel connections and hands the plug-in two input and
// two output channels of doubles in every block, whatever the host sends.
//
// Threads: process() runs on the host's audio thread; every other entry point
// on the host's main thread. Nothing here calls the host from the audio thread.

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "framework/vst3/IVST3BusSetup.h"
#include "framework/vst3/SingleComponentEffect.h"

namespace velmora::vst3 {

class IPlugVST3 : public SingleComponentEffect, public IVST3BusOwner
{
public:
  static constexpr int kNumChannels = 2;

  explicit IPlugVST3(std::unique_ptr<IVST3BusSetup> busSetup);
  ~IPlugVST3() override;

  // IVST3BusOwner
  SingleComponentEffect& GetComponent() override { return *this; }
  int GetHostId() const override { return mHostId; }
  void DisconnectAllChannels() override;

  bool IsInputConnected(int channel) const { return mInputConnected[static_cast<size_t>(channel)]; }
  bool IsOutputConnected(int channel) const { return mOutputConnected[static_cast<size_t>(channel)]; }

  // IPluginBase
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Vst::SpeakerArrangement* outputs, int32 numOuts) override;
  uint32 PLUGIN_API getLatencySamples() override;
  tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  tresult PLUGIN_API process(Vst::ProcessData& data) override;

  // IEditController
  int32 PLUGIN_API getParameterCount() override;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                           Vst::String128 string) override;
  tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                           Vst::ParamValue& valueNormalized) override;
  Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized) override;
  Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue) override;
  Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override;
  tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override;

protected:
  // The plug-in's block: two input and two output channels of nFrames
  // samples each. Audio thread.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept;

private:
  void ConnectChannels(const Vst::ProcessData& data) noexcept;
  template <typename Sample>
  void ProcessBuffers(Vst::ProcessData& data) noexcept;

  std::unique_ptr<IVST3BusSetup> mBusSetup;
  int mHostId = -1;
  double mSampleRate = 44100.0;
  int mMaxBlockSize = 0;
  std::array<bool, kNumChannels> mInputConnected{};
  std::array<bool, kNumChannels> mOutputConnected{};

  // Scratch of mMaxBlockSize samples per channel, made in setupProcessing.
  std::array<std::vector<double>, kNumChannels> mInputScratch;
  std::array<std::vector<double>, kNumChannels> mOutputScratch;
};

} // namespace velmora::vst3
