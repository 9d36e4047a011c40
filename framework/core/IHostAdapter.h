#pragma once
// IHostAdapter: everything the plug-in base tells the host goes through this
// one interface. Each format wrapper (VST3, VST2, AAX) implements it over its
// SDK and attaches it with IPlugAPIBase::SetHostAdapter; tests attach TestHost
// (framework/testing).
// The base never calls a format SDK itself.
//
// The base only calls these after an adapter is attached; before that (e.g.
// during construction) the notices are dropped, and the wrapper reads the
// current values (parameters, latency) when it attaches.

class IHostAdapter
{
public:
  virtual ~IHostAdapter() = default;

  // A parameter changed for a reason other than the host (editor, plug-in
  // logic); `normalizedValue` is in [0, 1]. Any thread, the audio thread
  // included (a host-automated parameter that writes back another one): the
  // implementation must then neither block nor allocate, e.g. queue it into the
  // format's output parameter changes. A parameter the host may not write
  // (IPlugAPIBase::HostMayWrite) reaches the host as a value update, never as
  // an edit the host would record or send back.
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) = 0;

  // Edit gesture around InformHostOfParamChange from the editor. UI thread.
  // A change informed on the UI thread outside such a gesture is one gesture
  // of its own where the format records gestures (VST3).
  virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
  virtual void EndInformHostOfParamChange(int paramIdx) = 0;

  // The plug-in's latency changed to `latencySamples` (already stored in the
  // base). Any thread: the UI thread from the idle tick, the thread of a
  // parameter change or a reset, or the audio thread at the start of a block.
  // VST3 asks for a component restart; VST2 sets initialDelay and sends
  // audioMasterIOChanged.
  virtual void InformHostOfLatencyChange(int latencySamples) = 0;

  // A preset was loaded or the whole state changed; the host should re-read the
  // parameter values (VST3, AAX) or refresh its display (VST2). UI thread or the
  // host's state thread. A wrapper may hold the notice for its next idle tick,
  // so that many changes in one tick reach the host once.
  virtual void InformHostOfPresetChange() = 0;

  // A value the host gave parameter `paramIdx` (normalised) that the plug-in
  // has not taken yet, because the format delivers the host's values to the
  // processor apart from where the host sets them (a VST3 controller's value
  // that no block has carried yet); false when the plug-in's own value is
  // the newest the host gave. The state written for the host records it.
  // Thread on which the host saves state; never blocks.
  virtual bool GetHostValueNotTaken(int paramIdx, double& normalizedValue) const
  {
    (void)paramIdx;
    (void)normalizedValue;
    return false;
  }

  // The editor asks to be resized to width x height pixels. UI thread. True
  // when the host accepted. Wrappers without a resizable view keep the default.
  virtual bool EditorResizeFromUI(int width, int height)
  {
    (void)width;
    (void)height;
    return false;
  }
};
