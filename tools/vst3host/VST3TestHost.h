#pragma once
// A small VST3 host for tests and for trying a build by hand. It loads a
// bundle the way a DAW does (dlopen of Contents/x86_64-linux/<name>.so,
// ModuleEntry, GetPluginFactory), creates instances, initialises them with a
// chosen host name, proposes bus arrangements, prepares and runs processing
// with parameter queues, and saves and restores state. Single-threaded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "tools/vst3host/HostObjects.h"

namespace velmora::vst3host {

class CVST3Module
{
public:
  // bundlePath: the ".vst3" folder. Null with a reason in error on failure.
  static std::unique_ptr<CVST3Module> Load(const std::string& bundlePath, std::string& error);
  ~CVST3Module();

  Steinberg::IPluginFactory* Factory() const { return mFactory; }
  void* Symbol(const char* name) const;
  // Looks up a class by name; false when there is none.
  bool FindClass(const std::string& name, Steinberg::TUID cid) const;

private:
  CVST3Module() = default;
  void* mLibrary = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
};

struct SBlock
{
  int mNumSamples = 0;
  // Channels of the one input bus; empty for a block without an input bus.
  std::vector<std::vector<double>> mInputs;
  int mOutputChannels = 2; // 0 for a block without an output bus
  std::vector<SParamPoint> mParams;
  bool m64Bit = false;
};

class CVST3Instance
{
public:
  // Creates the class's component, initialises it with a host application of
  // that name and attaches a recording component handler. With
  // `offerRunLoop` the host context also offers a run loop whose timers the
  // test fires by hand (FireIdleTimers), as a DAW's UI thread would.
  static std::unique_ptr<CVST3Instance> Create(CVST3Module& module, const Steinberg::TUID cid,
                                               const std::string& hostName, std::string& error,
                                               bool offerRunLoop = false);
  ~CVST3Instance();

  Steinberg::Vst::IComponent* Component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* Controller() const { return mController; }
  CRecordingComponentHandler& Handler() { return mHandler; }
  // Calls every timer the plug-in registered with the offered run loop once.
  void FireIdleTimers() { mRunLoop.Fire(); }

  Steinberg::tresult SetBusArrangements(std::vector<Steinberg::Vst::SpeakerArrangement> inputs,
                                        std::vector<Steinberg::Vst::SpeakerArrangement> outputs);
  // setupProcessing, then setActive(true) and setProcessing(true). Blocks
  // carry the same process mode (Vst::kRealtime, kPrefetch or kOffline).
  Steinberg::tresult Prepare(double sampleRate, int maxBlock, bool use64Bit = false,
                             Steinberg::int32 processMode = Steinberg::Vst::kRealtime);
  Steinberg::tresult Stop();

  // One process call; outputs receives the output bus channels.
  Steinberg::tresult Process(const SBlock& block, std::vector<std::vector<double>>& outputs);
  // The output parameter changes of the last Process call.
  const std::vector<SParamPoint>& OutputChanges() const { return mOutputChanges; }

  std::vector<uint8_t> GetState(Steinberg::tresult* result = nullptr);
  Steinberg::tresult SetState(const std::vector<uint8_t>& bytes);
  Steinberg::uint32 Latency() { return mProcessor->getLatencySamples(); }

private:
  CVST3Instance(const std::string& hostName, bool offerRunLoop)
  : mHostApp(hostName, offerRunLoop ? &mRunLoop : nullptr)
  {
  }

  CTestRunLoop mRunLoop;
  CTestHostApplication mHostApp;
  CRecordingComponentHandler mHandler;
  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  bool mInitialized = false;
  bool mActive = false;
  Steinberg::int32 mProcessMode = Steinberg::Vst::kRealtime;
  std::vector<SParamPoint> mOutputChanges;
};

} // namespace velmora::vst3host
