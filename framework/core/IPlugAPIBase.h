#pragma once
// IPlugAPIBase: the plug-in base a plug-in class derives from. It joins the
// parameter, preset and state machinery (IPluginBase) with the audio side
// (IPlugProcessor) and is the one place where the plug-in meets its format
// wrapper:
//   - plug-in -> host: through the IHostAdapter the wrapper attaches
//     (parameter informs, latency, preset notices);
//   - host -> plug-in: the wrapper calls the "wrapper side" functions below and
//     the hooks (ProcessBlock, OnReset, OnParamChange, OnParamReset,
//     SerializeState/UnserializeState, OnUIOpen/OnUIClose) directly;
//   - idle: the wrapper calls OnTimer every kIdleTimerIntervalMs on the UI
//     thread (tests pump it by hand), which ends in the OnIdle hook.
//
// The format is a run-time value (GetAPI); plug-in code contains no #ifdef.

#include "framework/core/IHostAdapter.h"
#include "framework/core/IPlugProcessor.h"
#include "framework/core/IPluginBase.h"

#include <atomic>

class IPlugAPIBase : public IPluginBase, public IPlugProcessor
{
public:
  IPlugAPIBase(const IPlugConfig& config, EAPI api);
  ~IPlugAPIBase() override;

  // The format this instance runs in. Any thread.
  EAPI GetAPI() const { return mAPI; }
  // "VST3", "VST2", "AAX" or "Test".
  const char* GetAPIString() const;

  // Host id: kHostUninit (-1) until the wrapper identifies the host, then the
  // plug-in's LookUpHostId result. Any thread.
  int GetHost() const { return mHost.load(std::memory_order_relaxed); }
  // Host version as 0xVVVVRRBB; 0 when the format gives none.
  int GetHostVersion() const { return mHostVersion.load(std::memory_order_relaxed); }

  // Hook: host id of a host name; the default knows no host (kHostUnknown).
  // Thread of the wrapper's initialisation.
  virtual int LookUpHostId(const char* hostName) const;

  // Hook: the idle tick, every kIdleTimerIntervalMs on the UI thread.
  virtual void OnIdle() {}

  // Whether the host may write the parameter. One that cannot be automated is
  // read-only for the host: the host shows its value, and only the plug-in
  // (its editor, presets, state, its own logic) changes it. False for an index
  // that is no parameter. Any thread.
  bool HostMayWrite(int paramIdx) const;

  // Sets a parameter from a normalised value (clamped to its range), stores it
  // and informs the host; does not call OnParamChange. Any thread (see
  // IHostAdapter::InformHostOfParamChange).
  void SetParameterValue(int paramIdx, double normalizedValue);

  // Host notices; dropped while no adapter is attached.
  void InformHostOfParamChange(int paramIdx, double normalizedValue);
  void BeginInformHostOfParamChange(int paramIdx);
  void EndInformHostOfParamChange(int paramIdx);
  void InformHostOfPresetChange() override;

  // The host's newest value where the wrapper holds one the plug-in has not
  // taken yet, else the parameter's own. Thread on which state is saved.
  double GetStateValue(int paramIdx) const override;

  // Stores the latency and reports it to the host. Any thread.
  void SetLatency(int samples) override;

  // Asks the host to resize the editor. UI thread.
  bool EditorResizeFromUI(int width, int height);

  // --- Wrapper side ---

  // Attaches (or, with null, detaches) the wrapper's adapter. The adapter must
  // outlive the attachment. UI thread, while no other thread calls into the
  // plug-in.
  void SetHostAdapter(IHostAdapter* adapter) { mHostAdapter.store(adapter, std::memory_order_release); }

  // Identifies the host by name (and version) once: does nothing when the host
  // is already identified. Thread of the wrapper's initialisation.
  void SetHost(const char* hostName, int version);
  // Sets the host id directly (tests, and formats that know the host).
  void SetHostId(int hostId, int version);

  // The host changed a parameter: store it and call OnParamChange with kHost.
  // A write to a parameter the host may not write (HostMayWrite) is dropped
  // before anything is stored, so the plug-in, its state and what the host
  // reads back keep the plug-in's own value. True when the value was stored:
  // a wrapper whose host writes outside a controller of its own (VST2, AAX)
  // then sends it to the editor (SendParameterValueFromDelegate). Thread on
  // which the host delivers changes (the audio thread in VST3).
  bool SetParameterValueFromHost(int paramIdx, double normalizedValue, int sampleOffset);

  // An editor control changed a parameter: store it, inform the host and call
  // OnParamChange with kUI. UI thread.
  void SetParameterValueFromUI(int paramIdx, double normalizedValue);

  // IEditorDelegate: an editor control's change goes through
  // SetParameterValueFromUI; the gesture reaches the host only for a
  // parameter the host may automate (the others reach it as value updates).
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

  // The idle timer: delivers editor values parked by other threads, then
  // OnIdle. UI thread, every kIdleTimerIntervalMs.
  void OnTimer();

private:
  IHostAdapter* Adapter() const { return mHostAdapter.load(std::memory_order_acquire); }

  const EAPI mAPI;
  std::atomic<int> mHost{kHostUninit};
  std::atomic<int> mHostVersion{0};
  std::atomic<IHostAdapter*> mHostAdapter{nullptr};
};
