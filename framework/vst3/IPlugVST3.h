#pragma once
// Our VST3 wrapper: one object is the component, the audio processor and the
// edit controller of a plug-in instance. It owns the plug-in (on our
// framework's IPlugAPIBase) and the deliverable's bus set-up, and is the
// plug-in's host adapter.
//
// Parameters: IDs 0 .. NParams()-1 are the plug-in's parameter indices; the
// host's bypass switch is one more parameter with the fixed ID kBypassParamID.
// A parameter the host may not write (IPlugAPIBase::HostMayWrite) is exported
// read-only: the host's writes to it are refused (setParamNormalized) or
// dropped (process()), and the plug-in's own changes of it reach the host as
// value updates, never as edits: output parameter changes from the audio
// thread, one restartComponent(kParamValuesChanged) per idle tick otherwise.
// The controller side keeps its own copy of every other parameter's value and
// of the bypass, as the host set it (setParamNormalized) or as the plug-in last
// reported it; the processor takes the host's changes from process() only.
// A value the host set on the controller that no block has carried yet is the
// host's newest for that parameter (until a block delivers one, the plug-in
// changes it, or a state or preset replaces them all): getState writes it in
// place of the processor's, so a save right after a host edit keeps the edit.
// The plug-in's own changes on the UI thread are edits, each wrapped in
// beginEdit / performEdit / endEdit unless the editor holds a gesture open.
// Processing set-up: a host that prepares kOffline processing renders
// offline (IPlugProcessor::GetRenderingOffline) until it prepares again.
// State: the plug-in's state chunk followed by the 32-bit bypass flag.
// Audio: the plug-in always gets two (MaxNChannels) inputs and outputs of
// doubles; channels the host does not supply are silence or scratch.
//
// Threads: process() on the host's audio thread; every other entry point on a
// host thread that is not processing (its main thread, or the thread on which
// it saves and restores state). Nothing here calls the host from the audio
// thread or from a thread of its own: what the plug-in reports while a block
// runs goes into the block's output parameter changes, or waits for the next
// call on a host thread.

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/IHostAdapter.h"
#include "framework/core/IPlugAPIBase.h"
#include "framework/vst3/BypassDelay.h"
#include "framework/vst3/IVST3BusSetup.h"
#include "framework/vst3/SingleComponentEffect.h"
#include "framework/vst3/VST3IdleTimer.h"

namespace velmora::vst3 {

class CVST3PlugView;

class IPlugVST3 : public SingleComponentEffect, public IVST3BusOwner, public IHostAdapter
{
public:
  // The bypass parameter's ID: the four characters "byps", far above the
  // parameter indices.
  static constexpr Vst::ParamID kBypassParamID = 0x62797073;
  // Largest state stream setState accepts, in bytes.
  static constexpr Steinberg::int64 kMaxStateSize = 64 << 20;

  // Takes ownership of both. Main thread.
  IPlugVST3(std::unique_ptr<IPlugAPIBase> plug, std::unique_ptr<IVST3BusSetup> busSetup);
  ~IPlugVST3() override;

  IPlugAPIBase& GetPlug() { return *mPlug; }

  // Drives the idle timer from the host's run loop, offered by the host
  // context or by the editor's frame; false when there is none. Main thread.
  bool AttachRunLoop(Steinberg::FUnknown* provider);
  // Ends the idle timer's registration (the editor's frame is going away).
  // Main thread.
  void DetachRunLoop() { mIdleTimer.Detach(); }
  bool HasIdleTimer() const { return mIdleTimer.IsAttached(); }
  bool GetBypassed() const { return mPlug->GetBypassed(); }

  // IVST3BusOwner
  SingleComponentEffect& GetComponent() override { return *this; }
  int GetHostId() const override { return mPlug->GetHost(); }
  void DisconnectAllChannels() override;

  // IHostAdapter
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfLatencyChange(int latencySamples) override;
  void InformHostOfPresetChange() override;
  bool GetHostValueNotTaken(int paramIdx, double& normalizedValue) const override;

  // The editor's view ("editor"), one at a time: null while another view
  // lives, when the plug-in has no editor to lay out (HasUI false, no
  // graphics function) or when no X display can be opened; the latter clears
  // the has-UI flag, so it stays null from then on. Main thread.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
  // The view registers itself while it lives, so that terminate() can close
  // an editor the host left attached. Main thread.
  void SetView(CVST3PlugView* view) { mView = view; }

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
  uint32 PLUGIN_API getTailSamples() override;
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

private:
  bool OnProcessThread() const noexcept;
  // One idle tick (with the editor closed: the pending latency report), then
  // the host notices parked since the last tick. Host thread.
  void RunIdleStep();
  // The same, at the end of the calls after which the plug-in may have a
  // latency to report, when no run-loop timer drives it; with a timer only the
  // latency notice goes out at once and the rest waits for the tick.
  void RunIdleStepWithoutTimer();
  void SendParkedLatencyRestart();
  // Copies the plug-in's values and bypass into the controller's copy, after
  // the plug-in replaced them all (initialisation, a preset, a state); what
  // the host set before is superseded. Any thread but the audio thread.
  void SyncControllerValues() noexcept;
  void IdentifyHost(Steinberg::FUnknown* context);
  const IParam* ParamForID(Vst::ParamID id) const;

  // Audio thread.
  void ConnectChannels(const Vst::ProcessData& data) noexcept;
  void DeliverParameterChanges(Vst::IParameterChanges* changes); // throws what the plug-in throws
  template <typename Sample>
  void ProcessBuffers(Vst::ProcessData& data) noexcept;
  void ProcessChunk(int n) noexcept;

  std::unique_ptr<IPlugAPIBase> mPlug;
  std::unique_ptr<IVST3BusSetup> mBusSetup;
  int mNumIn = 2;
  int mNumOut = 2;
  int mMaxBlockSize = 0;

  // Per channel, mMaxBlockSize samples, made in setupProcessing.
  std::vector<std::vector<double>> mInputScratch;
  std::vector<std::vector<double>> mOutputScratch;
  std::vector<double*> mInputPtrs;
  std::vector<double*> mOutputPtrs;
  std::vector<bool> mInputConnected; // this block's connections, audio thread
  std::vector<bool> mOutputConnected;
  BypassDelay mBypassDelay;

  // While a block runs: its thread and its data, for output parameter changes.
  std::atomic<std::thread::id> mProcessThread{};
  Vst::ProcessData* mProcessData = nullptr;
  std::atomic<bool> mLatencyRestartPending{false};
  // Raised by any change the host should re-read (a preset, a state, a
  // read-only parameter the plug-in changed); the idle tick sends one
  // restartComponent(kParamValuesChanged) for all of them.
  std::atomic<bool> mParamValuesRestartPending{false};

  // The controller's copy of the values (normalised), per parameter index;
  // the entries of read-only parameters are unused, they are read from the
  // plug-in. Written on host threads and, for the plug-in's own changes, on
  // the audio thread.
  std::unique_ptr<std::atomic<double>[]> mControllerValues;
  std::atomic<double> mControllerBypass{0.0};
  // Per parameter index (and for the bypass): the controller's value was set
  // by the host later than the processor last took a value. Raised on host
  // threads, cleared on host threads and on the audio thread.
  std::unique_ptr<std::atomic<bool>[]> mHostValueNotTaken;
  std::atomic<bool> mHostBypassNotTaken{false};
  // Edit gestures the editor holds open, per parameter index. UI thread only.
  std::vector<int> mOpenGestures;
  VST3IdleTimer mIdleTimer;
  CVST3PlugView* mView = nullptr;
};

} // namespace velmora::vst3
