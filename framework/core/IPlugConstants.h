#pragma once
// Values shared by the plug-in base, the format wrappers and the plug-in.

// Where a parameter change comes from; handed to IEditorDelegate::OnParamChange.
enum EParamSource : int
{
  kReset = 0,        // the framework's reset pass over all parameters
  kHost = 1,         // host automation and host edits
  kPresetRecall = 2, // preset recall and state restore
  kUI = 3,           // editor, plug-in menu, editor action tags
  kDelegate = 4,     // other framework sources
};

// The plug-in format an instance runs in; a run-time value, never an #ifdef.
enum EAPI : int
{
  kAPIVST2 = 0,
  kAPIVST3 = 1,
  kAPIAAX = 2,
  kAPITest = 3, // headless instances built by tests and tools
};

// Host ids kept by the framework: -1 until the host has been identified, 0 for
// a host whose name matched no entry; the plug-in's table gives the others.
constexpr int kHostUninit = -1;
constexpr int kHostUnknown = 0;

// Direction of a bus or channel.
enum ERoute : int
{
  kInput = 0,
  kOutput = 1,
};

// Interval of the idle timer that the format wrapper drives, in milliseconds.
constexpr int kIdleTimerIntervalMs = 20;

// Text for preset slots that have never been filled.
constexpr const char* kEmptyPresetName = "empty";
