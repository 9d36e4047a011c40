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
// the change; the state hooks on the host's state thread. mDSPLock (recursive)
// guards the DSP objects and the curves; the audio thread takes no other lock.

#include "engine/Curve.h"
#include "engine/MFFT.h"
#include "framework/core/IEditorUI.h"
#include "framework/core/IPlugAPIBase.h"
#include "framework/dsp/ConvolutionEngine.h"
#include "framework/dsp/ImpulseBuffer.h"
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

class CFIRDesigner;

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
  void OnIdle() override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override;
  void OnReset() override;
  int LookUpHostId(const char* hostName) const override;

  // --- DSP ---
  // Builds every rate-dependent quantity, the analyser, the curves (keeping a
  // fingerprint and a custom reference that already exist), the FIR buffers
  // and the engines' neutral filters. Allocates: construction and OnReset only.
  void InitDSP();
  // Designs and loads the correction for the current fingerprint, reference
  // and AD mode under mDSPLock; returns the latency to report. Any thread that
  // may change them (the audio thread for host automation): allocation-free
  // once InitDSP has run.
  int ApplyReference();
  // Installs `fir` (mFIRLength taps) into one engine. mDSPLock held.
  void LoadImpulse(const double* fir, WDL_ImpulseBuffer* impulse, WDL_ConvolutionEngine_Div* engine,
                   bool resetChannelCount, bool preRoll, bool bothChannels, bool linear) noexcept;
  // The corrective FIR of `count` taps for a correction curve in dB.
  void DesignFIR(double* fir, int count, const SCurve* correction, bool linear) noexcept;
  static void ComputeCorrectionCurve(int count, const double* refMag, const double* refFreq, double lowHz,
                                     double highHz, double normLowHz, double normHighHz, const SCurve* capture,
                                     SCurve* correction, double fs) noexcept;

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

  // --- Editor ---
  void InitGraphicsFuncs();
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
  // it is valid, commit it into `curve` under mDSPLock with the state it
  // brings (fingerprint: valid capture; reference: name and valid custom
  // reference) and rebuild the filter. A failed check leaves its message
  // ("Wrong File Type", "Wrong File Version", "Wrong File") in the pending
  // box; a file that cannot be opened returns false without a message (the
  // caller reports the path). `curve` is the capture or the reference curve.
  bool LoadFingerprintFile(const std::string& path, SCurve& curve);
  bool LoadReferenceFile(const std::string& path, SCurve& curve);
  // Analyses the audio file whole; mJobMessage gets the result text. The
  // analyser is set only on success.
  SAudioAnalysis ConvertWav2Capture(const std::string& path);
  // The deferred jobs: analyse the audio file and, on success, commit its band
  // magnitudes into `curve` (capture / reference) under mDSPLock and rebuild
  // the filter. A job that finds the plug-in in "Capture" refuses ("Capture
  // running", title "Error Load", in the pending box) and leaves mJobMessage
  // empty; otherwise mJobMessage holds the result text.
  bool LoadFingerprintFromAudio(const std::string& path, SCurve& curve);
  bool LoadReferenceFromAudio(const std::string& path, SCurve& curve);
  // Writes "<base>.vlx", ".ref" and ".cpp" beside the audio file; true only
  // when all three were written. mJobMessage: the analysis result, or "Error
  // Save" when the analysis succeeded but a file could not be written.
  bool ConvertAudioFileToDataFiles(const std::string& path);

  // Process-wide: the automatic update check has been done, and its answer.
  inline static std::atomic<bool> sAutoCheckDone{false};
  inline static std::atomic<bool> sUpdateAvailable{false};

protected:
  friend struct Velmora3TestAccess;
  friend struct Velmora3FilesTestAccess;

  void InitDefaults();
  void InitParams();
  void ProcessAudio(double** inputs, double** outputs, int nFrames) noexcept;
  void StartCapture();
  void EndCapture();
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
  // Commits a curve read from a file under mDSPLock, unless the plug-in is in
  // "Capture" (then false, with "Capture running" under `refusalTitle`).
  // mFreq is replaced only when `freq` is given.
  bool CommitLoadedCurve(SCurve& curve, ECurveFileKind kind, const std::vector<double>& mag,
                         const std::vector<double>* freq, const std::string& path, const char* refusalTitle);
  SAudioAnalysisSettings AnalysisSettings() const;

  double mSampleRate = 44100.0;
  int mBlockSize = 0;
  int mNumInputs = 2;
  int mNumOutputs = 2;
  std::atomic<int> mLatency{0};
  std::atomic<bool> mShowAboutRequest{false};
  std::atomic<bool> mUpdateCheckRequest{false};
  mutable std::recursive_mutex mDSPLock;
  std::atomic<bool> mMeterUpdateDue{false};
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
  int mCtrlUpdateIndicator = -1;
  std::atomic<double> mPeakMax{0.0};
  double mMeterIntervalMs = 25.0;
  int mMeterIntervalSamples = 1;
  int mMeterSampleCount = 0;
  int mJobTick = 0;
  std::atomic<bool> mCaptureValid{false};
  std::atomic<bool> mCustomRefValid{false};
  int mFadeInSamples = 1;
  std::atomic<int> mFadeInCount{0};
  double mFadeInExponent = 2.0;
  int mOctaveCode = 3;
  std::unique_ptr<CMFFT> mAnalyser;
  int mFFTSize = 16384;
  int mAnalyserMode = 0;
  int mFingerprintBandsPerOctave = 6;
  std::string mReferenceName;
  std::unique_ptr<SCurve> mCaptureCurve;
  std::unique_ptr<SCurve> mCorrectionCurve;
  std::unique_ptr<SCurve> mReferenceCurve;
  std::string mJobMessage;
  int mJobState = 0;
  std::string mJobPath;
  std::atomic<int> mConvLatency{0};
  std::vector<double> mWetFIR;
  std::vector<double> mDryFIR;
  int mFIRLength = 32768;
  bool mFIRBothChannels = true;
  bool mFIRWindowing = false;
  WDL_ImpulseBuffer mWetImpulse;
  WDL_ImpulseBuffer mDryImpulse;
  WDL_ConvolutionEngine_Div mWetEngine;
  WDL_ConvolutionEngine_Div mDryEngine;
  int mMaxFFTSize = 32768;
  std::vector<std::unique_ptr<IParam>> mExtraParams;
  int mExtraParamTagBase = -1;
  bool mLayoutDone = false;
  CXMLPresetList mPresetList;
  std::atomic<bool> mRefreshRequest{false};

  // Set-up scratch so that the end of a capture and the filter design
  // allocate nothing on the thread that delivers the change.
  std::vector<double> mBandCentres; // fingerprint band centres, 10 .. 20480 Hz
  std::vector<double> mBandScratch;
  std::unique_ptr<CFIRDesigner> mDesigner;
};
