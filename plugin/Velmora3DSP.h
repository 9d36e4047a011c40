#pragma once
// CVelmora3DSP: the plug-in's signal path as a component of its own. It owns
// the spectrum analyser, the three curves (fingerprint, correction, reference),
// the correction-filter design and the two convolution engines (wet: the
// correction; dry: the delay that keeps the unprocessed signal aligned).
//
// Threads.
// - Audio thread: ProcessBlock only. It never waits for another thread: it
//   try-locks mDSPLock (a block that finds it taken outputs silence), installs
//   a prepared filter at its start, applies capture starts and ends at block
//   boundaries and publishes them.
// - The worker, a thread the component owns (started by the constructor,
//   joined by the destructor), settles capture ends into the fingerprint and
//   designs filters into the engines' standby partition sets. It calls
//   neither the host nor the editor.
// - Every other thread (UI, state, set-up): InitDSP, the requests, the curve
//   transactions, the waits and the readers.
// - Offline renders are the one exception to the rule that the audio thread
//   never waits: between two blocks it may call InstallDesignNow, which waits
//   for the worker, so that a filter change takes effect at the block that
//   asked for it whatever the worker's speed.
// Lock order: mWorkerLock, then mCurveLock, then mDSPLock. The audio thread
// only ever try-locks mDSPLock (InstallDesignNow, offline, takes it between
// blocks while holding no other lock); nothing waits for a lock while the
// audio thread could be waiting for it.
//
// Filter changes. A request (any thread, lock-free) says "design for the
// current curves with this reference mode and AD mode"; requests coalesce and
// the latest wins (a fade-in restart asked by any of them is kept). The worker
// takes a snapshot of the curves, designs both filters, prepares them in the
// engines' standby sets and publishes them; the next block installs dry and wet
// together. When no block comes within kInstallWaitMs (processing stopped) the
// worker, or a caller waiting for the result, installs them itself under
// mDSPLock. Offline, the caller waiting in InstallDesignNow installs each
// design the moment it is published; the worker leaves it to that caller
// rather than wait for a block that cannot come. A filter the engines cannot run in single precision (a tap that
// is not finite or beyond 1e10) is never installed.
//
// Captures. A start or an end only bumps a sequence number (odd: running).
// The audio thread resets the analyser at the first block after a start,
// stops feeding it at the first block after an end, reduces the average to the
// fingerprint bands there and publishes the number. The fingerprint is
// committed into the capture curve by the worker, or by any curve transaction
// that comes first, so curve changes take effect in request order.

#include "engine/Curve.h"
#include "engine/MFFT.h"
#include "framework/dsp/ConvolutionEngine.h"
#include "framework/dsp/ImpulseBuffer.h"

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What one block needs from the parameters, read by the caller from its own
// values just before the block.
struct SBlockSettings
{
  int mActivityState = 1; // EActivityState
  double mGainDB = 0.0;
  double mMixPercent = 100.0;
};

// The curves and what belongs to them; reached through the transactions of
// CVelmora3DSP, which hold mCurveLock.
struct SCurveSet
{
  SCurve& mCaptureCurve;
  SCurve& mCorrectionCurve;
  SCurve& mReferenceCurve;
  std::atomic<bool>& mCaptureValid;
  std::atomic<bool>& mCustomRefValid;
  std::string& mReferenceName;
};

class CVelmora3DSP
{
public:
  // How long a caller that needs a result waits for the audio thread to take
  // it up before it does the audio side's part itself under mDSPLock.
  static constexpr int kInstallWaitMs = 50;

  // pendingLatency receives the latency of every installed filter (the owner's
  // latency waiting to be reported). Starts the worker.
  explicit CVelmora3DSP(std::atomic<int>& pendingLatency);
  ~CVelmora3DSP();
  CVelmora3DSP(const CVelmora3DSP&) = delete;
  CVelmora3DSP& operator=(const CVelmora3DSP&) = delete;

  // --- Set-up: constructing thread, or the thread that prepares processing.
  // Allocates. Waits for the worker to finish what it is doing. ---

  // Builds every rate-dependent quantity, the analyser, the curves (keeping a
  // fingerprint and a custom reference that exist), the FIR buffers, the
  // scratch, and installs the neutral filters of `adMode` at once. Restarts
  // the fade-in. An unusable rate (not finite, <= 0) is ignored.
  void InitDSP(double fs, int blockSize, int adMode);
  // Installs `fir` (mFIRLength taps) into one engine at once, under mDSPLock.
  void LoadImpulse(const double* fir, WDL_ImpulseBuffer* impulse, WDL_ConvolutionEngine_Div* engine,
                   bool resetChannelCount, bool preRoll, bool bothChannels, bool linear) noexcept;
  // The corrective FIR of `count` taps for a correction curve in dB, with the
  // process's one designer (designs of several instances take turns). Set-up
  // thread or the worker.
  void DesignFIR(double* fir, int count, const SCurve* correction, bool linear) noexcept;

  // --- Requests: any thread, the audio thread included. Lock-free, no
  // allocation, never wait. ---

  // Asks for a design of the current curves. Returns the request's number,
  // for WaitForDesign.
  uint64_t RequestDesign(int referenceMode, int adMode, bool restartFade) noexcept;
  void StartCapture() noexcept;
  void EndCapture() noexcept;

  // --- Waits: any thread but the audio thread. ---

  // Until the design of request `number` (or a later one) is installed or
  // dropped; see kInstallWaitMs. Returns the latency in force.
  int WaitForDesign(uint64_t number);
  // Until nothing is pending: capture transitions applied and settled, every
  // request designed and installed. A prepared filter is installed at once
  // under mDSPLock, so call it where no block runs at the same time (tests,
  // offline work) or accept one silent block.
  void WaitUntilIdle();

  // --- Offline: the thread that delivers the host's changes while the host
  // renders offline (the audio thread between two blocks included). Waits. ---

  // Applies the capture transitions requested so far to the analyser, waits
  // for the design of request `number` (or a later one) and installs it at
  // once: the next block runs with it. Returns the latency in force. Never
  // call it from inside a block.
  int InstallDesignNow(uint64_t number);

  // --- Curves: any thread but the audio thread. ---

  // Settles a pending capture end first (the fingerprint it brings is
  // committed or, when a newer start replaced it, dropped), then runs
  // f(SCurveSet&) under mCurveLock. Returns what f returns.
  template <class F>
  auto EditCurves(F&& f)
  {
    std::lock_guard lock(mCurveLock);
    SettleCaptureLocked(true);
    SCurveSet set = Curves();
    return f(set);
  }
  // f(const SCurveSet&) under mCurveLock, without settling (readers).
  template <class F>
  auto ReadCurves(F&& f) const
  {
    std::lock_guard lock(mCurveLock);
    const SCurveSet set = const_cast<CVelmora3DSP*>(this)->Curves();
    return f(set);
  }
  // Brings the fingerprint up to the requested capture transitions as
  // EditCurves does first (waiting up to kInstallWaitMs for the audio side),
  // for readers that want the latest fingerprint (the state writer). Any
  // thread but the audio thread.
  void SettleCapture() noexcept;
  // True while a capture runs or its fingerprint is not committed yet: the
  // capture curve holds nothing to save. Call with mCurveLock held (inside a
  // transaction).
  bool CaptureUnsettledLocked() const noexcept;

  // --- Audio thread ---
  void ProcessBlock(double** inputs, double** outputs, int nFrames, const SBlockSettings& settings) noexcept;

  // --- Shared scalars: any thread ---
  int GetLatency() const noexcept { return mLatency.load(); }
  int GetConvLatency() const noexcept { return mConvLatency.load(); }
  bool IsCaptureValid() const noexcept { return mCaptureValid.load(); }
  bool IsCustomRefValid() const noexcept { return mCustomRefValid.load(); }
  double GetPeakMax() const noexcept { return mPeakMax.load(); }
  void ClearPeakMax() noexcept { mPeakMax = 0.0; }
  // Tests set these as a block would.
  void SetPeakMaxForTest(double peak) noexcept { mPeakMax = peak; }
  void RaiseMeterUpdateForTest() noexcept { mMeterUpdateDue = true; }
  // The display-update flag raised every mMeterIntervalMs of audio; cleared
  // by taking it.
  bool TakeMeterUpdate() noexcept { return mMeterUpdateDue.exchange(false); }
  // Raised when a capture's fingerprint was committed outside a caller's own
  // transaction (the editor refreshes on the UI thread); cleared by taking it.
  bool TakeRefreshRequest() noexcept { return mRefreshDue.exchange(false); }
  int GetFadeInCount() const noexcept { return mFadeInCount.load(); }
  int GetFadeInSamples() const noexcept { return mFadeInSamples; }
  int GetMeterIntervalSamples() const noexcept { return mMeterIntervalSamples; }
  int GetMeterSampleCount() const noexcept { return mMeterSampleCount; }
  double GetSampleRate() const noexcept { return mSampleRate; }
  int GetBlockSize() const noexcept { return mBlockSize; }
  int GetFIRLength() const noexcept { return mFIRLength; }
  int GetNumBands() const noexcept { return static_cast<int>(mBandCentres.size()); }
  // The analyser, the installed FIRs and the engines, for inspection: read
  // them only where nothing runs (after WaitUntilIdle, with no block running).
  const CMFFT& Analyser() const noexcept { return *mAnalyser; }
  const std::vector<double>& WetFIR() const noexcept { return mWetFIR; }
  const std::vector<double>& DryFIR() const noexcept { return mDryFIR; }
  // How many filters were installed by the audio thread, by a waiting caller
  // and synchronously at set-up (benchmarks and tests).
  uint64_t GetInstallCount() const noexcept { return mInstallCount.load(); }
  // How many of them the worker installed itself because neither a block nor
  // an offline caller took them over within kInstallWaitMs.
  uint64_t GetTakeOverCount() const noexcept { return mTakeOverCount.load(); }
  // Blocks put out as silence because another thread held mDSPLock (set-up,
  // or a caller that took over an install while no block seemed to come).
  uint64_t GetSilencedBlockCount() const noexcept { return mSilencedBlocks.load(); }
  // The number of the newest design request (0 before the first).
  uint64_t GetRequestCount() const noexcept { return mRequested.load(); }

  // Tests only; products never set one. With a hook set, the worker calls
  // OnDesignStart each time it has taken a request's settings, before it
  // designs them: a test holds it there to keep an older design in flight
  // while newer requests arrive. The hook must outlive the component (its
  // destructor joins the worker). Set it from any thread.
  class IDesignHook
  {
  public:
    virtual void OnDesignStart() = 0;

  protected:
    ~IDesignHook() = default;
  };
  void SetDesignHookForTest(IDesignHook* hook) noexcept { mDesignHook.store(hook); }

  // Analyser settings and the filter length, before InitDSP (constructing
  // thread).
  void SetAnalyserSettings(int fftSize, int octaveCode, int mode, int fingerprintBandsPerOctave) noexcept;
  int GetFFTSize() const noexcept { return mFFTSize; }
  int GetOctaveCode() const noexcept { return mOctaveCode; }
  int GetAnalyserMode() const noexcept { return mAnalyserMode; }
  int GetFingerprintBandsPerOctave() const noexcept { return mFingerprintBandsPerOctave; }
  // The curves themselves, for inspection where nothing runs (after
  // WaitUntilIdle) and as the targets the file loaders name.
  SCurve& CaptureCurve() noexcept { return *mCaptureCurve; }
  SCurve& CorrectionCurve() noexcept { return *mCorrectionCurve; }
  SCurve& ReferenceCurve() noexcept { return *mReferenceCurve; }

private:
  static void PrepareSharedDesigner(int taps);
  SCurveSet Curves() noexcept;
  // Worker.
  void WorkerLoop() noexcept;
  void DesignCycle() noexcept;
  bool PrepareDesign(uint64_t number, bool restartFade) noexcept;
  // Installs a published design, under mDSPLock (the audio thread holds it
  // through its try-lock). False when none was published.
  bool InstallPublished() noexcept;
  // Waits up to kInstallWaitMs for the audio thread to install what is
  // published (at once when no block runs), then installs it itself. While
  // an offline caller waits in InstallDesignNow it waits for that caller,
  // which installs the design the moment it is published.
  void InstallOrTakeOver() noexcept;
  // Applies requested capture transitions to the analyser: the audio thread
  // at a block boundary, or a waiting thread under mDSPLock.
  void ApplyCaptureTransitions() noexcept;
  // Brings the committed fingerprint up to the published capture transitions;
  // `takeOver`: first waits for the audio thread to publish what is requested
  // (kInstallWaitMs) and applies it itself failing that. mCurveLock held.
  void SettleCaptureLocked(bool takeOver) noexcept;
  bool BlocksRunning() const noexcept;
  void ProcessAudio(double** inputs, double** outputs, int n, const SBlockSettings& settings) noexcept;
  void Wake() noexcept;

public:
  // Members named after the plug-in's own; see the thread rules above.
  double mSampleRate = 44100.0;
  int mBlockSize = 0;
  int mNumInputs = 2;
  int mNumOutputs = 2;
  std::atomic<int> mLatency{0};
  mutable std::recursive_mutex mDSPLock;

private:
  std::atomic<int>& mPendingLatency;
  std::atomic<bool> mMeterUpdateDue{false};
  std::atomic<bool> mRefreshDue{false};
  std::atomic<double> mPeakMax{0.0};
  double mMeterIntervalMs = 25.0;
  int mMeterIntervalSamples = 1;
  int mMeterSampleCount = 0;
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
  std::string mReferenceName = "(None)";
  std::unique_ptr<SCurve> mCaptureCurve;
  std::unique_ptr<SCurve> mCorrectionCurve;
  std::unique_ptr<SCurve> mReferenceCurve;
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

  mutable std::mutex mCurveLock;
  std::mutex mWorkerLock; // held by the worker for a whole design cycle, and by InitDSP

  // Requests.
  std::atomic<uint64_t> mRequested{0};
  std::atomic<int> mRequestedRefMode{0};
  std::atomic<int> mRequestedADMode{0};
  std::atomic<bool> mRequestedFade{false};
  std::atomic<uint64_t> mCompleted{0}; // every request up to this one is installed or dropped
  std::mutex mCompletedLock;
  std::condition_variable mCompletedCV;

  // The design published for installation (written by the worker before
  // mPublished is raised; read by the installer after).
  std::atomic<bool> mPublished{false};
  int mPublishedLatency = 0;
  int mPublishedConvLatency = 0;
  bool mPublishedFade = false;
  std::atomic<uint64_t> mInstallCount{0};
  std::atomic<uint64_t> mTakeOverCount{0};
  std::atomic<int> mInstallWaiters{0}; // callers inside InstallDesignNow
  std::atomic<uint64_t> mSilencedBlocks{0};
  std::atomic<IDesignHook*> mDesignHook{nullptr};

  // Captures: mCaptureRequested is bumped by each start and end (odd:
  // running); mCaptureApplied is what the analyser has seen, published by the
  // audio thread (or a thread that took its part over); mCaptureSettled is
  // what the committed fingerprint reflects (mCurveLock).
  std::atomic<uint64_t> mCaptureRequested{0};
  std::atomic<uint64_t> mCaptureApplied{0};
  uint64_t mCaptureSettled = 0;
  bool mFeeding = false; // audio side: the analyser takes the input
  std::unique_ptr<std::atomic<double>[]> mEndBands; // fingerprint of the last applied end
  std::atomic<bool> mEndUsable{false};
  std::vector<double> mBandCentres; // fingerprint band centres, 10 .. 20480 Hz
  std::vector<double> mBandScratch; // audio side

  // Worker-side snapshot and results.
  SCurve mDesignCapture;
  SCurve mDesignReference;
  SCurve mDesignCorrection;

  // Audio side: non-finite input replaced by silence, in pieces of this size.
  std::vector<double> mInputScratch;
  int mScratchFrames = 0;
  std::atomic<int64_t> mLastBlockNs{0};

  std::atomic<bool> mStop{false};
  sem_t mWake; // posted by requests (sem_post never blocks: the audio thread may post)
  std::thread mWorker;
};
