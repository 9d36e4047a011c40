#pragma once
// Velmora3: the plug-in class. One object per plug-in instance, created by the
// format entry and owned by the framework. It captures the spectrum of its
// input into a fingerprint, matches it to a reference, runs the correction
// filter with gain, mix, peak tracking, clipping and fade-in, reports its
// latency by the host's rules, and saves and restores its state.
//
// Threads (see each function): the constructor, the editor hooks and the idle
// tick run on the UI thread; ProcessBlock on the audio thread; OnReset on the
// thread that prepares processing; OnParamChange on the thread that delivers
// the change; the state hooks on the host's state thread. The signal path, the
// curves and the filter design live in the DSP component (mDSP), which states
// its own thread rules; the audio thread never waits for another thread,
// except while the host renders offline (GetRenderingOffline), where a host
// change that redesigns the filter waits for it before the next block.

#include "engine/Curve.h"
#include "framework/core/IEditorUI.h"
#include "framework/core/IPlugAPIBase.h"
#include "framework/dsp/ConvolutionEngine.h"
#include "framework/dsp/ImpulseBuffer.h"
#include "framework/graphics/IResources.h"
#include "framework/os/UrlOpener.h"
#include "plugin/Velmora3DSP.h"
#include "persistence/AudioAnalysis.h"
#include "persistence/CXMLPresetList.h"
#include "persistence/CurveFile.h"
#include "persistence/ICMessageBox.h"
#include "persistence/IMPlugPaths.h"
#include "persistence/IXMLParameters.h"
#include "persistence/IXMLPreset.h"
#include "plugin/IExtPDCHandler.h"
#include "plugin/Velmora3Config.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Velmora3 : public IPlugAPIBase,
                 public IMPlugPaths,
                 public IExtPDCHandler,
                 public IXMLPreset,
                 public IXMLParameters,
                 public ICMessageBox
{
public:
  // The format is a run-time value; tests build instances with kAPITest.
  explicit Velmora3(EAPI api = kAPITest);
  ~Velmora3() override;

  Velmora3(const Velmora3&) = delete;
  Velmora3& operator=(const Velmora3&) = delete;

  // --- Framework hooks ---
  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;
  bool SerializeState(IByteChunk& chunk) const override;
  int UnserializeState(const IByteChunk& chunk, int startPos) override;
  int MeasureState(const IByteChunk& chunk, int startPos) const override;
  void OnIdle() override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override;
  void OnReset() override;
  int LookUpHostId(const char* hostName) const override;

  // --- DSP (forwards to the DSP component) ---
  // Builds every rate-dependent quantity, the analyser, the curves (keeping a
  // fingerprint and a custom reference that already exist), the FIR buffers
  // and the engines' neutral filters. Allocates: construction and OnReset only.
  void InitDSP();
  // Asks for the correction of the current fingerprint, reference and AD mode
  // and waits until it is installed (the next block installs it; without
  // blocks, after CVelmora3DSP::kInstallWaitMs at most, it is installed here);
  // returns the latency to report. Any thread but the audio thread.
  int ApplyReference();
  // Installs `fir` (mFIRLength taps) into one engine at once. Set-up only.
  void LoadImpulse(const double* fir, WDL_ImpulseBuffer* impulse, WDL_ConvolutionEngine_Div* engine,
                   bool resetChannelCount, bool preRoll, bool bothChannels, bool linear) noexcept;
  // The corrective FIR of `count` taps for a correction curve in dB.
  void DesignFIR(double* fir, int count, const SCurve* correction, bool linear) noexcept;
  static void ComputeCorrectionCurve(int count, const double* refMag, const double* refFreq, double lowHz,
                                     double highHz, double normLowHz, double normHighHz, const SCurve* capture,
                                     SCurve* correction, double fs) noexcept;
  // The DSP component (tests and benchmarks drive it directly).
  CVelmora3DSP& DSP() noexcept { return mDSP; }
  const CVelmora3DSP& DSP() const noexcept { return mDSP; }

  // --- Parameters ---
  // Sets a host parameter to a plain value and informs host and editor,
  // without calling OnParamChange. Any thread.
  void SetParamAndInform(int paramIdx, double value);
  // Reports a latency unless the host is not yet known. Any thread.
  void ChangeLatency(int latency);

  // --- Presets made in code ---
  // `count` pairs of a parameter index (int) and a value (int for enum
  // parameters, double for the others) follow the count. Constructing thread.
  void MakeXMLPresetFromNamedParams(const char* name, int count, ...);
  void FillXMLPresetFromNamedParams(IPreset* preset, const char* name, int count, ...);

  // --- State ---
  bool WriteStateChunk(IByteChunk& chunk) const;
  int ReadStateChunk(const IByteChunk& chunk, int startPos);

  // --- Editor (UI thread unless stated) ---
  // Installs the two editor functions: one makes the graphics context at the
  // current GUI scale, one lays it out (LayoutGUI). Constructor only.
  void InitGraphicsFuncs();
  // Lays out a new graphics context once (later calls after a resize change
  // nothing); a context that cannot draw clears the has-UI flag.
  void LayoutGUI(IEditorUI& ui);
  // The about box's text with the given build date and time.
  std::string AboutText(const char* buildDate, const char* buildTime) const;
  // Shows the about box in the open editor.
  void ShowAbout();
  // Opens the maker's version-check page; the answer is always false (the
  // page tells the user).
  bool CheckForUpdate();
  // Refreshes the open editor's controls; nothing while no editor exists.
  // Any thread: off the UI thread the request is parked and the next idle
  // tick serves it. The open editor itself is the delegate's (GetUI,
  // IsUIOpen).
  void RefreshGUI();
  // Sets value index 0 of the open editor's control at that index (not a tag)
  // when it differs, and redraws it. UI thread.
  void SetControlValue(int controlIndex, double value);

  // --- Curve files and audio files (UI thread) ---
  // The file action of tag 23 to 26 with the path chosen in its dialog (empty:
  // cancelled). Loads route by extension (".vlx" / ".ref" read at once,
  // ".wav" / ".aiff" arm the deferred job); saves write the capture curve.
  // Refused in "Capture"; failures go to the pending message box.
  void RunFileAction(int tag, const std::string& path);
  // Read a fingerprint / reference file whole into temporaries and, only when
  // it is valid, commit it into `curve` through mDSP.EditCurves (under
  // mCurveLock) with the state it brings (fingerprint: valid capture;
  // reference: name and valid custom reference) and rebuild the filter. A
  // failed check leaves its message ("Wrong File Type", "Wrong File
  // Version", "Wrong File") in the pending box; a file that cannot be
  // opened returns false without a message (the caller reports the path).
  // `curve` is the capture or the reference curve.
  bool LoadFingerprintFile(const std::string& path, SCurve& curve);
  bool LoadReferenceFile(const std::string& path, SCurve& curve);
  // Analyses the audio file whole; mJobMessage gets the result text. The
  // analyser is set only on success.
  SAudioAnalysis ConvertWav2Capture(const std::string& path);
  // The deferred jobs: analyse the audio file and, on success, commit its band
  // magnitudes into `curve` (capture / reference) through mDSP.EditCurves
  // (under mCurveLock) and rebuild the filter. A job that finds the plug-in
  // in "Capture" refuses ("Capture running", title "Error Load", in the
  // pending box) and leaves mJobMessage empty; otherwise mJobMessage holds
  // the result text.
  bool LoadFingerprintFromAudio(const std::string& path, SCurve& curve);
  bool LoadReferenceFromAudio(const std::string& path, SCurve& curve);
  // Writes "<base>.vlx", ".ref" and ".cpp" beside the audio file; true only
  // when all three were written. mJobMessage: the analysis result, or "Error
  // Save" when the analysis succeeded but a file could not be written.
  bool ConvertAudioFileToDataFiles(const std::string& path);

  // --- Carried by the AAX deliverable only (formats/aax/Velmora3AAXExports.cpp);
  // no path of the system calls them. UI thread, or any thread that owns the
  // instance while nothing else runs the file jobs. ---
  // Writes "<folder>/curve_data.csv": per capture band its frequency, the
  // reference, capture, correction and corrected capture in dB ("%.2lf;").
  // Nothing is written for an empty folder or a file that does not open.
  void ExportCurveDataCSV(const std::string& folder) const;
  // The C-source reference export of the analyser's spectrum into
  // "<folder>/ref_data.cpp", with `fileName` in its header comment and the
  // analysed audio's sample rate. False for an empty folder or when the file
  // cannot be written.
  bool ExportRefDataCpp(const std::string& folder, const std::string& fileName, CMFFT& analyser,
                        double sampleRate) const;
  // y of the line through (x0, y0) and (x1, y1) at x. Any thread.
  static double LinearMap(double x, double x0, double x1, double y0, double y1) noexcept;
  // Replaces n values by the middle n values of their zero-phase form (the
  // inverse transform of the magnitude spectrum, zero-padded to a power of
  // two). n <= 0 does nothing. Allocates; any thread but the audio thread.
  static void MakeZeroPhase(double* values, int n);
  // The first empty string of the list; null when every string has text.
  // Any thread.
  static const char* FirstEmptyString(const char* const* list, int count) noexcept;

  // Process-wide: the automatic update check has been done, and its answer.
  inline static std::atomic<bool> sAutoCheckDone{false};
  inline static std::atomic<bool> sUpdateAvailable{false};

protected:
  friend struct Velmora3TestAccess;
  friend struct Velmora3FilesTestAccess;

  void InitDefaults();
  void InitParams();
  void ProcessAudio(double** inputs, double** outputs, int nFrames) noexcept;
  // Asks for a design; waits for it unless the caller is the audio thread
  // (host automation), where it is installed by a later block in real time
  // and before the next block while the host renders offline.
  int ApplyReference(bool restartFade, bool wait);
  void StartCapture();
  void EndCapture(bool wait);
  void MatchPeakMax();
  void SetGUIScale(double scale, bool resize);
  void LatencyStep();
  // Gets the chosen path from the editor's file selector of the tag and runs
  // the file action with it.
  void OnFileAction(int tag);
  void RunFileJobs();
  // The running job is over (its result box closed): no job, no path.
  void EndFileJob();
  void PushDisplayValues();

  enum class ECurveLoad
  {
    kLoaded,
    kCannotOpen, // nothing reported yet: the caller reports the path
    kRefused,    // the message is in the pending box
  };
  ECurveLoad LoadCurveFile(const std::string& path, ECurveFileKind kind, SCurve& curve);
  bool LoadCurveFromAudio(const std::string& path, SCurve& curve, ECurveFileKind kind);
  // Commits a curve read from a file through mDSP.EditCurves (under
  // mCurveLock), unless the plug-in is in "Capture" (then false, with
  // "Capture running" under `refusalTitle`).
  // mFreq is replaced only when `freq` is given.
  bool CommitLoadedCurve(SCurve& curve, ECurveFileKind kind, const std::vector<double>& mag,
                         const std::vector<double>* freq, const std::string& path, const char* refusalTitle);
  SAudioAnalysisSettings AnalysisSettings() const;

  std::atomic<bool> mShowAboutRequest{false};
  std::atomic<bool> mUpdateCheckRequest{false};
  std::atomic<bool> mResizeRequest{false};
  std::atomic<double> mGUIScale{1.0};
  std::atomic<int> mTooltips{1};
  std::atomic<int> mOnlineUpdateCheck{1};
  std::atomic<int> mActivityState{kActivityIdle};
  std::atomic<int> mReferenceMode{0};
  std::atomic<int> mADMode{kADModeAnalog};
  std::atomic<double> mGainDB{0.0};
  std::atomic<double> mMixPercent{100.0};
  std::atomic<int> mResetPeakMax{0};
  std::atomic<int> mMatchPeakMax{0};
  int mCtrlRefName = -1;
  int mCtrlCaptureLED = -1;
  int mCtrlClipLED = -1;
  int mCtrlPeakText = -1;
  int mCtrlTuneBox = -1;
  int mCtrlNeedle = -1;
  int mCtrlSaveFingerprint = -1;
  int mCtrlSaveReference = -1;
  int mCtrlLoadFingerprint = -1;
  int mCtrlLoadReference = -1;
  // The faces of the four file buttons, dimmed while their selectors are off.
  int mCtrlLoadFingerprintIcon = -1;
  int mCtrlSaveFingerprintIcon = -1;
  int mCtrlLoadReferenceIcon = -1;
  int mCtrlSaveReferenceIcon = -1;
  int mCtrlUpdateIndicator = -1;
  int mJobTick = 0;
  std::string mJobMessage;
  int mJobState = 0;
  std::string mJobPath;
  std::vector<std::unique_ptr<IParam>> mExtraParams;
  int mExtraParamTagBase = -1;
  bool mLayoutDone = false;
  CXMLPresetList mPresetList;
  std::atomic<bool> mRefreshRequest{false};
  // Where the editor loads its fonts and bitmaps; null: the built-in ones.
  const SResourceTable* mEditorResources = nullptr;
  XdgUrlOpener mUrlOpener;

  // Declared last: its worker thread stops before anything above is gone.
  CVelmora3DSP mDSP{mPendingLatency};
};
