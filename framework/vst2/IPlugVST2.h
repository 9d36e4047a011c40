#pragma once
// Our VST2 wrapper: one object per plug-in instance. It owns the plug-in (on
// our framework's IPlugAPIBase) and the AEffect the host drives, answers the
// dispatcher, runs the processing calls and is the plug-in's host adapter.
//
// State: effGetChunk / effSetChunk carry the framework's 8-byte header
// ("tffp", version 0x10000) and then either the plug-in's state (a program
// chunk) or the bank of all presets (a bank chunk). Data without the header is
// read as a state from its first byte.
// Idle: hosts call effEditIdle only while an editor is open, so the idle tick
// also runs, paced to kIdleTimerIntervalMs, at the end of every dispatcher
// call made on the UI thread, and once after effSetChunk and effMainsChanged.
// Host notices (latency through initialDelay + audioMasterIOChanged, edits,
// display updates) go out on the UI thread only; from other threads they are
// parked lock-free for the next idle tick. A parameter the host may not write
// reaches it as audioMasterAutomate alone (no edit gesture), followed by
// audioMasterUpdateDisplay; effCanBeAutomated answers 0 for it and the host's
// writes to it are dropped. A host that asks effCanBeAutomated with 0 in
// `index` and the parameter in `value` (Audacity) is answered for that
// parameter.
// Parameters: setParameter and getParameter take 0..1. Hosts such as Ardour
// and Qtractor pass the numbers of a declared integer range to setParameter
// as they stand, so effGetParameterProperties declares a two-valued parameter
// as the integers 0 and 1 and a stepped one of more values as equal float
// steps over 0..1; a continuous one gets no range or step.
// Texts: parameter names reach the host cut to 32 characters, labels,
// displays and program names to 24 (the interface's 8 for parameter texts
// is less than any host in use takes); effect, vendor and product names to
// the interface's lengths; terminator added.
// Offline: the host's process level is asked before each setParameter and
// each block reach the plug-in; an answer of kVstProcessLevelOffline marks
// the plug-in as rendering offline (IPlugProcessor::GetRenderingOffline)
// until an answer says otherwise.
// Editor: CVST2Editor puts it into the host's X window (effEditOpen's
// pointer); effEditIdle turns the missing run loop. The editor flag is set
// while the plug-in offers an editor (has-UI and a layout), recomputed at
// every dispatcher call; without one effEditGetRect and effEditOpen answer 0,
// so hosts show their generic parameter view.
//
// Threads. The UI thread is one thread at a time: the thread of effOpen (the
// host's UI thread) while no editor is open; from effEditOpen to
// effEditClose the thread that opened the editor and calls effEditIdle (a
// host may run its editors on a GUI thread of its own, as Ardour does). The
// hand-over waits for a UI-thread call under way on the other thread, so the
// two never overlap. The UI thread runs the idle tick, the editor, the
// display refreshes and every host notice. Per entry point:
//   VSTPluginMain / main, constructor: any host thread (creation lock).
//   effOpen: the host's UI thread; it becomes the UI thread.
//   effEditOpen, effEditIdle: the editor's thread, which becomes the UI thread
//     until effEditClose; effEditClose and effEditGetRect: any thread (they
//     wait for a UI-thread call under way); effEditClose hands the UI thread
//     back to the thread of effOpen.
//   effClose: any thread, once the editor is closed and no other call runs.
//   Every other opcode (effGetChunk, effSetChunk, programs, names, sample rate,
//     block size, effMainsChanged): any host thread; off the UI thread it
//     never waits, and what it asks of the editor or the host is parked for
//     the next idle tick. On the UI thread it holds the UI role; a call
//     whose thread became the UI thread while it ran (the editor closed
//     meanwhile) takes the role before its closing idle step.
//   setParameter: any thread, the audio thread included (never waits there);
//     the value reaches the editor at once on the UI thread, else by the next
//     idle tick. getParameter: any thread.
//   processReplacing, processDoubleReplacing, process: the audio thread; they
//     never wait and allocate nothing.
// No exception leaves an entry point: a failing dispatcher call answers 0, a
// failing block leaves its outputs silent.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/IByteChunk.h"
#include "framework/core/IHostAdapter.h"
#include "framework/core/IPlugAPIBase.h"
#include "framework/core/IdleTimerPacer.h"
#include "framework/vst2/VST2Editor.h"
#include "framework/vst2/VST2Interface.h"

namespace velmora::vst2 {

// The framework's chunk header, little-endian on disk ("tffp").
constexpr int32_t kChunkMagic = 0x70666674;
constexpr int32_t kChunkVersion = 0x00010000;
// Largest chunk effSetChunk accepts, in bytes.
constexpr intptr_t kMaxChunkSize = 64 << 20;
// Scratch length until the host sets a block size, in samples.
constexpr int kDefaultBlockSize = 512;

// Copies `text` into a host buffer of `size` bytes, cut to size - 1 bytes and
// always terminated. Nothing is written when `dest` is null or `size` < 1.
void CopyBounded(char* dest, int size, const char* text) noexcept;
// A dispatcher's string answer: at most `longest` characters and the
// terminator, as much as the VST 2.4 interface lets a host expect.
void CopyAnswer(void* dest, int longest, const char* text) noexcept;

class IPlugVST2 final : public IHostAdapter
{
public:
  // Takes the plug-in and fills in the AEffect from its configuration. The
  // host callback is kept for every later call to the host. UI thread.
  IPlugVST2(std::unique_ptr<IPlugAPIBase> plug, audioMasterCallback host);
  ~IPlugVST2() override;

  IPlugVST2(const IPlugVST2&) = delete;
  IPlugVST2& operator=(const IPlugVST2&) = delete;

  // The descriptor handed to the host and the plug-in; both live as long as
  // this object. Any thread.
  AEffect* GetAEffect() noexcept { return &mEffect; }
  IPlugAPIBase& GetPlug() noexcept { return *mPlug; }
  // The editor in the host's window. UI thread.
  CVST2Editor& GetEditor() noexcept { return mEditor; }
  // The wrapper behind an AEffect of ours; null for null. Any thread.
  static IPlugVST2* FromEffect(AEffect* effect) noexcept;

  // Version number of the VST2 interface: 1000 x major + 100 x minor + 10 x
  // patch of the version integer 0xMMMMmmpp. Pure; any thread.
  static int32_t VersionNumber(int versionInt) noexcept;
  // The version code 0xVVVVRRBB of a host's vendor version m; 0 for a
  // negative or out-of-range m. Pure; any thread.
  static int HostVersionCode(intptr_t vendorVersion) noexcept;

  // The dispatcher (effClose deletes this object). Thread of the opcode.
  intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  // IHostAdapter (threads as IHostAdapter says; what arrives off the UI
  // thread, or while a block runs, waits for the next idle tick)
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfLatencyChange(int latencySamples) override;
  void InformHostOfPresetChange() override;

private:
  // The AEffect's function pointers.
  static intptr_t VSTDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);
  static void VSTProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames);
  static void VSTProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames);
  static void VSTProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs, int32_t frames);
  static void VSTSetParameter(AEffect* effect, int32_t index, float value);
  static float VSTGetParameter(AEffect* effect, int32_t index);

  // The parameter an effCanBeAutomated call asks about.
  int AutomationQueryIndex(int32_t index, intptr_t value) const noexcept;
  intptr_t HostCall(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) noexcept;
  bool OnProcessThread() const noexcept;
  // Asks the host whether it renders offline and tells the plug-in. Thread
  // of a setParameter or a block.
  void AskProcessLevel() noexcept;
  bool MaySendNotices() const noexcept;
  void UpdateFlags() noexcept;
  // Writes initialDelay from the plug-in's latency. Any thread but the audio
  // thread.
  void PublishLatency() noexcept;

  // The UI role for one entry call: held (recursively) while the caller is
  // the UI thread; `opcode` effOpen, effEditOpen and effEditIdle (with an
  // editor open) make the caller the UI thread first, the other editor
  // opcodes only wait for it. Empty for any other caller, which never waits.
  std::unique_lock<std::recursive_mutex> EnterUIRole(int32_t opcode);
  // Hands the UI thread back to the thread of effOpen. With the role held.
  void ReturnUIThreadHome();

  void Open();
  void IdentifyHost();
  void SetBlockSize(int blockSize);
  intptr_t GetChunk(void** data, bool isProgram);
  intptr_t SetChunk(const void* data, intptr_t size, bool isProgram);
  // Checks a whole bank at `pos` without applying any of it: names, flags and
  // each initialised slot's state (IPluginBase::MeasureState); true when it
  // ends exactly at the chunk's end.
  bool CheckBank(const IByteChunk& chunk, int pos) const;
  intptr_t GetParameterProperties(int index, VstParameterProperties* props);
  intptr_t CanDo(const char* text) const;
  // effEditGetRect: points the host at mEditorRect; 0 without an editor.
  intptr_t GetEditorRect(ERect** rect);

  // The idle tick and the notices parked since the last one. UI thread.
  void RunIdleStep();
  void RunPacedIdleStep();
  void SendLatency();
  void SendParkedParamChanges();
  // One change of the plug-in's own to the host: begin/automate/end (only
  // automate inside an open gesture); for a parameter the host may not write,
  // automate and a display update. UI thread.
  void SendParamChange(int paramIdx, float value);

  // Audio thread.
  template <typename Sample>
  void ProcessBuffers(Sample** inputs, Sample** outputs, int frames, bool accumulate) noexcept;

  std::unique_ptr<IPlugAPIBase> mPlug;
  audioMasterCallback mHost;
  AEffect mEffect{};
  int mNumIn = 2;
  int mNumOut = 2;

  // Per channel, mMaxBlockSize samples, sized at effSetBlockSize.
  int mMaxBlockSize = 0;
  std::vector<std::vector<double>> mInputScratch;
  std::vector<std::vector<double>> mOutputScratch;
  std::vector<double*> mInputPtrs;
  std::vector<double*> mOutputPtrs;

  std::atomic<std::thread::id> mProcessThread{};
  std::atomic<bool> mLatencyPending{false};
  std::atomic<bool> mDisplayUpdatePending{false};
  // Changes of the plug-in's own made off the UI thread, per parameter index:
  // the newest value and whether one waits.
  std::unique_ptr<std::atomic<float>[]> mParkedValues;
  std::unique_ptr<std::atomic<bool>[]> mParkedFlags;
  std::atomic<bool> mAnyParked{false};
  // Held by the UI thread during its entry calls; the hand-over takes it.
  std::recursive_mutex mUIRole;
  // The thread of effOpen; written with mUIRole held.
  std::thread::id mHomeThread;
  // Edit gestures the editor holds open, per parameter index. UI thread only.
  std::vector<int> mOpenGestures;
  IdleTimerPacer mIdlePacer;
  // The bytes handed out by the last effGetChunk; they stay valid until the
  // next effGetChunk or effClose.
  IByteChunk mChunkOut;
  // The rectangle effEditGetRect hands out; valid until the next call.
  ERect mEditorRect{};
  CVST2Editor mEditor;
};

} // namespace velmora::vst2
