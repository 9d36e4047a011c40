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
  // format's output parameter changes.
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) = 0;

  // Edit gesture around InformHostOfParamChange from the editor. UI thread.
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
  // host's state thread.
  virtual void InformHostOfPresetChange() = 0;

  // The editor asks to be resized to width x height pixels. UI thread. True
  // when the host accepted. Wrappers without a resizable view keep the default.
  virtual bool EditorResizeFromUI(int width, int height)
  {
    (void)width;
    (void)height;
    return false;
  }
};
