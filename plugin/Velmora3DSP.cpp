// CVelmora3DSP: set-up, requests, waits, curve transactions and the worker.
// The block path is in Velmora3DSPAudio.cpp.
#include "plugin/Velmora3DSP.h"

#include "engine/Bands.h"
#include "engine/FIRDesign.h"
#include "engine/Levels.h"
#include "engine/Reference.h"
#include "plugin/CorrectionCurve.h"
#include "plugin/Velmora3Config.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

namespace
{
using namespace std::chrono_literals;

// A whole number of samples from a duration at a sample rate: truncated, at
// least 1 and within int.
int SamplesAtLeastOne(double samples) noexcept
{
  if (!(samples >= 1.0))
    return 1;
  return samples >= static_cast<double>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(samples);
}

void MakeUnitImpulse(std::vector<double>& fir, bool linear) noexcept
{
  std::fill(fir.begin(), fir.end(), 0.0);
  if (fir.empty())
    return;
  const size_t n = fir.size();
  fir[linear ? (n - 1) / 2 : 0] = 1.0;
}

void CopyBuiltinReference(SCurve& curve)
{
  const auto& row = kBuiltinReference0.mRow2;
  curve.mCount = row.mCount;
  curve.mMag.assign(row.mMag, row.mMag + row.mCount);
  curve.mFreq.assign(row.mFreq, row.mFreq + row.mCount);
}

// Copies a curve into a record whose arrays already have room (no
// allocation once the record has been sized at set-up).
void CopyCurve(const SCurve& from, SCurve& to) noexcept
{
  const size_t n = std::min({static_cast<size_t>(std::max(from.mCount, 0)), from.mMag.size(), from.mFreq.size(),
                             to.mMag.size(), to.mFreq.size()});
  to.mCount = static_cast<int>(n);
  std::copy_n(from.mMag.begin(), n, to.mMag.begin());
  std::copy_n(from.mFreq.begin(), n, to.mFreq.begin());
}

bool AllFinite(const std::vector<double>& v) noexcept
{
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// The largest tap a filter may have to be installed. The engines run filters
// in single precision (largest value 3.4e38). No tap exceeds the largest gain
// of the filter's spectrum, so a correction within +-160 dB gives taps of at
// most 1e8; this leaves 40 dB above that. With input held within 1e18 (the
// audio path's bound), no sum the engines form exceeds 65536 bins x 32768
// taps x 1e18 x 1e10, about 2e37; and no spectrum value of such a filter
// exceeds 32768 x 1e10.
constexpr double kMaxRunnableTap = 1e10;

// False for a NaN, an infinity or a tap beyond kMaxRunnableTap.
bool RunsInSinglePrecision(const std::vector<double>& fir) noexcept
{
  return std::all_of(fir.begin(), fir.end(), [](double x) { return std::fabs(x) <= kMaxRunnableTap; });
}

// Puts the taps in force (the impulse holder's) back into `fir`.
void CopyInstalled(const WDL_ImpulseBuffer& impulse, std::vector<double>& fir) noexcept
{
  const double* installed = impulse.GetChannel(0);
  if (installed && impulse.GetLength() == static_cast<int>(fir.size()))
    std::copy_n(installed, fir.size(), fir.begin());
}

int64_t NowNs() noexcept
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}
} // namespace

CVelmora3DSP::CVelmora3DSP(std::atomic<int>& pendingLatency)
  : mPendingLatency(pendingLatency)
{
  sem_init(&mWake, 0, 0);
  mWorker = std::thread([this] { WorkerLoop(); });
}

CVelmora3DSP::~CVelmora3DSP()
{
  mStop = true;
  Wake();
  mWorker.join();
  sem_destroy(&mWake);
}

void CVelmora3DSP::SetAnalyserSettings(int fftSize, int octaveCode, int mode, int fingerprintBandsPerOctave) noexcept
{
  mFFTSize = fftSize;
  mOctaveCode = octaveCode;
  mAnalyserMode = mode;
  mFingerprintBandsPerOctave = fingerprintBandsPerOctave;
}

SCurveSet CVelmora3DSP::Curves() noexcept
{
  return SCurveSet{*mCaptureCurve, *mCorrectionCurve, *mReferenceCurve, mCaptureValid, mCustomRefValid,
                   mReferenceName};
}

void CVelmora3DSP::InitDSP(double fs, int blockSize, int adMode)
{
  if (!std::isfinite(fs) || fs <= 0.0)
    return;
  std::lock_guard worker(mWorkerLock);
  std::lock_guard curves(mCurveLock);
  std::lock_guard dsp(mDSPLock);
  // A capture transition requested but not applied yet belongs to the
  // analyser that is about to be replaced: apply it to the old one first.
  ApplyCaptureTransitions();
  SettleCaptureLocked(false);

  mSampleRate = fs;
  mBlockSize = std::max(0, blockSize);

  mMeterIntervalSamples = SamplesAtLeastOne(mMeterIntervalMs * 0.001 * fs);
  mMeterSampleCount = 0;
  mFadeInSamples = SamplesAtLeastOne(fs * 0.25);
  mFadeInCount = 0;
  mFadeInExponent = 2.0;

  mAnalyser = std::make_unique<CMFFT>();
  mAnalyser->SetNumInputChannels(mNumInputs);
  mAnalyser->SetNumOutputChannels(mNumOutputs);
  mAnalyser->SetSampleRate(fs);
  mAnalyser->SetParam(kMFFTParamFFTSize, mFFTSize);
  mAnalyser->SetParam(kMFFTParamOctaveCode, mOctaveCode);
  mAnalyser->SetParam(kMFFTParamMode, mAnalyserMode);
  // A capture in progress goes on with the new analyser from nothing.
  mFeeding = (mCaptureApplied.load() & 1) != 0;

  // Band centres do not depend on the sample rate, so a rebuild keeps a
  // fingerprint and a custom reference (restored state comes before the host
  // first prepares processing); the correction is recomputed by the design
  // that follows every rebuild.
  const int bands = static_cast<int>(mAnalyser->GetValue(kMFFTValueNumBands));
  const double* bandFreqs = mAnalyser->GetBuffer(kMFFTBufBandFreqs);
  if (!mCaptureCurve)
    mCaptureCurve = std::make_unique<SCurve>();
  if (!mCorrectionCurve)
    mCorrectionCurve = std::make_unique<SCurve>();
  if (!mReferenceCurve)
    mReferenceCurve = std::make_unique<SCurve>();
  if (!mCaptureValid || mCaptureCurve->mCount != bands)
  {
    mCaptureValid = false;
    SCurve::Resize(mCaptureCurve.get(), bands);
    std::copy_n(bandFreqs, bands, mCaptureCurve->mFreq.begin());
  }
  SCurve::Resize(mCorrectionCurve.get(), bands);
  std::copy_n(bandFreqs, bands, mCorrectionCurve->mFreq.begin());
  if (!mCustomRefValid || mReferenceCurve->mCount != kBuiltinReference0.mRow2.mCount)
  {
    mCustomRefValid = false;
    CopyBuiltinReference(*mReferenceCurve);
  }
  const int designBands = std::max({bands, mReferenceCurve->mCount, 1});
  for (SCurve* c : {&mDesignCapture, &mDesignReference, &mDesignCorrection})
    SCurve::Resize(c, designBands);

  mBandCentres.assign(static_cast<size_t>(
                        ::GetNumBands(mFingerprintBandsPerOctave, kFingerprintLowHz, kFingerprintHighHz)),
                      0.0);
  if (!mBandCentres.empty())
    GetBandFrequencies(mBandCentres.data(), mFingerprintBandsPerOctave, kFingerprintLowHz, kFingerprintHighHz);
  mBandScratch.assign(mBandCentres.size(), 0.0);
  mEndBands = std::make_unique<std::atomic<double>[]>(mBandCentres.size());

  mScratchFrames = std::max(mBlockSize, 1024);
  mInputScratch.assign(2 * static_cast<size_t>(mScratchFrames), 0.0);

  mWetFIR.assign(static_cast<size_t>(mFIRLength), 0.0);
  mDryFIR.assign(static_cast<size_t>(mFIRLength), 0.0);
  PrepareSharedDesigner(mFIRLength);

  // The dry engine only ever runs a delay; the wet engine keeps its input
  // spectra current while it runs one, so that no later install has to
  // transform the input history.
  mWetEngine.SetKeepSpectra(true);
  // One filter serves both channels: the impulse holders keep one copy.
  mWetImpulse.ShareOneChannel(mFIRBothChannels);
  mDryImpulse.ShareOneChannel(mFIRBothChannels);
  const bool linear = adMode == 1;
  MakeUnitImpulse(mDryFIR, linear);
  LoadImpulse(mDryFIR.data(), &mDryImpulse, &mDryEngine, true, true, mFIRBothChannels, linear);
  MakeUnitImpulse(mWetFIR, linear);
  if (mFIRWindowing)
    ApplyFIRWindow(mWetFIR.data(), mFIRLength, linear ? 1 : 0);
  LoadImpulse(mWetFIR.data(), &mWetImpulse, &mWetEngine, true, true, mFIRBothChannels, linear);

  mLatency = adMode != 0 ? mConvLatency.load() : 0;
  mPublished = false;
  ++mInstallCount;
}

void CVelmora3DSP::LoadImpulse(const double* fir, WDL_ImpulseBuffer* impulse, WDL_ConvolutionEngine_Div* engine,
                               bool resetChannelCount, bool preRoll, bool bothChannels, bool linear) noexcept
{
  std::lock_guard lock(mDSPLock);
  if (impulse->GetNumChannels() != 2)
    impulse->SetNumChannels(2);
  if (resetChannelCount)
    engine->SetFedChannels(-1);

  impulse->samplerate = mSampleRate;
  const int len = mFIRLength;
  const int m = impulse->GetLength() == len ? len : impulse->SetLength(len);
  if (m != 0)
  {
    ResampleLinear(fir, len, mSampleRate, impulse->GetChannel(0), m, mSampleRate);
    // A second filter for the right channel is not designed: it runs the same one.
    (void)bothChannels;
    ResampleLinear(fir, len, mSampleRate, impulse->GetChannel(1), m, mSampleRate);
  }
  engine->SetImpulse(impulse, 2 * mMaxFFTSize, mBlockSize);
  mConvLatency = engine->GetLatency() + (linear ? (len - 1) / 2 : 0);

  // A fresh start clears the engine's history instead of feeding it silence:
  // silence fed into one engine only would leave its output behind the other
  // engine's for good. Callers that pass it pass it for both engines.
  if (preRoll)
    engine->Reset();
}

namespace
{
// The designer's scratch (about 1 MB at 32768 taps) is the same for every
// instance and used only for the moment of a design, so the process keeps one.
// Designs of several instances take turns; each takes about a millisecond.
std::mutex gDesignerLock;

CFIRDesigner& SharedDesigner()
{
  static CFIRDesigner designer;
  return designer;
}

int gDesignerTaps = 0;
} // namespace

void CVelmora3DSP::PrepareSharedDesigner(int taps)
{
  std::lock_guard lock(gDesignerLock);
  if (taps > gDesignerTaps)
  {
    SharedDesigner().Prepare(taps);
    gDesignerTaps = taps;
  }
}

void CVelmora3DSP::DesignFIR(double* fir, int count, const SCurve* correction, bool linear) noexcept
{
  std::lock_guard lock(gDesignerLock);
  SharedDesigner().Design(fir, count, correction->mFreq.data(), correction->mMag.data(), correction->mCount,
                          mSampleRate, linear);
}

// --- Requests ---

void CVelmora3DSP::Wake() noexcept
{
  sem_post(&mWake);
}

uint64_t CVelmora3DSP::RequestDesign(int referenceMode, int adMode, bool restartFade) noexcept
{
  mRequestedRefMode.store(referenceMode);
  mRequestedADMode.store(adMode);
  if (restartFade)
    mRequestedFade.store(true);
  const uint64_t number = mRequested.fetch_add(1) + 1;
  Wake();
  return number;
}

void CVelmora3DSP::StartCapture() noexcept
{
  uint64_t seq = mCaptureRequested.load();
  while (!(seq & 1) && !mCaptureRequested.compare_exchange_weak(seq, seq + 1))
  {
  }
  Wake();
}

void CVelmora3DSP::EndCapture() noexcept
{
  uint64_t seq = mCaptureRequested.load();
  while ((seq & 1) && !mCaptureRequested.compare_exchange_weak(seq, seq + 1))
  {
  }
  Wake();
}

// --- Waits ---

bool CVelmora3DSP::BlocksRunning() const noexcept
{
  return NowNs() - mLastBlockNs.load(std::memory_order_relaxed) < int64_t{kInstallWaitMs} * 1000000;
}

int CVelmora3DSP::WaitForDesign(uint64_t number)
{
  std::unique_lock lock(mCompletedLock);
  // The worker completes a request within one design plus kInstallWaitMs; the
  // bound only keeps a caller from hanging if the worker were stuck.
  mCompletedCV.wait_for(lock, 10s, [&] { return mCompleted.load() >= number; });
  return mLatency.load();
}

int CVelmora3DSP::InstallDesignNow(uint64_t number)
{
  // A capture end requested before the design belongs to the audio the
  // blocks so far have fed: the fingerprint is taken here, not after the
  // worker has waited for a block that cannot come while this thread waits.
  {
    std::lock_guard dsp(mDSPLock);
    ApplyCaptureTransitions();
  }
  // The worker leaves what it publishes to this thread meanwhile.
  struct SWaiting
  {
    std::atomic<int>& mCount;
    explicit SWaiting(std::atomic<int>& count) : mCount(count) { ++mCount; }
    ~SWaiting() { --mCount; }
  } waiting(mInstallWaiters);
  std::unique_lock lock(mCompletedLock);
  // The bound only keeps a caller from hanging if the worker were stuck.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;)
  {
    if (mPublished.load(std::memory_order_acquire))
    {
      lock.unlock();
      {
        std::lock_guard dsp(mDSPLock);
        InstallPublished();
      }
      lock.lock();
      continue;
    }
    if (mCompleted.load() >= number)
      break;
    if (!mCompletedCV.wait_until(lock, deadline, [&] {
          return mPublished.load(std::memory_order_acquire) || mCompleted.load() >= number;
        }))
      break;
  }
  return mLatency.load();
}

void CVelmora3DSP::WaitUntilIdle()
{
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;)
  {
    {
      std::lock_guard curves(mCurveLock);
      std::lock_guard dsp(mDSPLock);
      ApplyCaptureTransitions();
      SettleCaptureLocked(false);
      InstallPublished();
    }
    const uint64_t requested = mRequested.load();
    {
      std::unique_lock lock(mCompletedLock);
      if (mCompleted.load() >= requested)
        return;
      if (std::chrono::steady_clock::now() > deadline)
        return;
      mCompletedCV.wait_for(lock, 1ms, [&] { return mCompleted.load() >= requested; });
    }
  }
}

// --- Captures ---

bool CVelmora3DSP::CaptureUnsettledLocked() const noexcept
{
  const uint64_t requested = mCaptureRequested.load();
  return (requested & 1) != 0 || mCaptureSettled != requested;
}

void CVelmora3DSP::SettleCaptureLocked(bool takeOver) noexcept
{
  // Only an end brings a fingerprint worth waiting for; a start the audio
  // side has not seen yet leaves the curves as they are.
  const uint64_t requested = mCaptureRequested.load();
  if (takeOver && !(requested & 1) && mCaptureApplied.load() != requested)
  {
    const int64_t start = NowNs();
    while (mCaptureApplied.load() != mCaptureRequested.load() && BlocksRunning()
           && NowNs() - start < int64_t{kInstallWaitMs} * 1000000)
      std::this_thread::sleep_for(200us);
    std::lock_guard dsp(mDSPLock);
    ApplyCaptureTransitions();
  }

  const uint64_t applied = mCaptureApplied.load(std::memory_order_acquire);
  if (applied == mCaptureSettled)
    return;
  if (applied & 1)
  {
    // A capture started: it builds its fingerprint from nothing.
    std::fill(mCaptureCurve->mMag.begin(), mCaptureCurve->mMag.end(), 0.0);
    std::fill(mCorrectionCurve->mMag.begin(), mCorrectionCurve->mMag.end(), 0.0);
    mCaptureValid = false;
    mCaptureSettled = applied;
    return;
  }

  // An end: the bands the audio side published with it. A newer transition
  // published while they are copied supersedes them; take that one instead.
  const size_t bands = std::min(mBandCentres.size(), static_cast<size_t>(mCaptureCurve->mCount));
  uint64_t seen = applied;
  for (;;)
  {
    const bool usable = mEndUsable.load(std::memory_order_acquire);
    for (size_t i = 0; i < bands; ++i)
      mDesignCapture.mMag[i] = mEndBands[i].load(std::memory_order_relaxed);
    const uint64_t again = mCaptureApplied.load(std::memory_order_acquire);
    if (again == seen)
    {
      std::copy_n(mDesignCapture.mMag.begin(), bands, mCaptureCurve->mMag.begin());
      mCaptureValid = usable;
      if (!usable)
        std::fill(mCaptureCurve->mMag.begin(), mCaptureCurve->mMag.end(), 0.0);
      mCaptureSettled = seen;
      mRefreshDue = true;
      return;
    }
    seen = again;
    if (seen & 1)
    {
      mCaptureSettled = seen - 1; // dropped: a newer capture runs
      SettleCaptureLocked(false);
      return;
    }
  }
}

void CVelmora3DSP::SettleCapture() noexcept
{
  std::lock_guard lock(mCurveLock);
  SettleCaptureLocked(true);
}

// --- Worker ---

void CVelmora3DSP::WorkerLoop() noexcept
{
  while (!mStop.load())
  {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 100 * 1000000;
    if (until.tv_nsec >= 1000000000)
    {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000;
    }
    while (sem_timedwait(&mWake, &until) != 0 && errno == EINTR)
    {
    }
    while (sem_trywait(&mWake) == 0)
    {
    }
    if (mStop.load())
      break;
    DesignCycle();
  }
}

void CVelmora3DSP::DesignCycle() noexcept
{
  std::lock_guard worker(mWorkerLock);
  if (!mAnalyser)
    return;
  {
    std::lock_guard curves(mCurveLock);
    SettleCaptureLocked(true);
  }
  const uint64_t number = mRequested.load();
  if (number == mCompleted.load())
    return;
  const bool fade = mRequestedFade.exchange(false);
  if (PrepareDesign(number, fade))
    InstallOrTakeOver();
  {
    std::lock_guard lock(mCompletedLock);
    mCompleted.store(number);
  }
  mCompletedCV.notify_all();
}

bool CVelmora3DSP::PrepareDesign(uint64_t /*number*/, bool restartFade) noexcept
{
  // Standby sets still holding an earlier design must be installed first.
  InstallOrTakeOver();

  const int refMode = mRequestedRefMode.load();
  const int adMode = mRequestedADMode.load();
  const bool linear = adMode == 1;
  if (IDesignHook* hook = mDesignHook.load())
    hook->OnDesignStart();
  {
    std::lock_guard curves(mCurveLock);
    const bool fingerprint = mCaptureValid.load() && !CaptureUnsettledLocked();
    if (fingerprint)
    {
      const SCurve* ref = mReferenceCurve.get();
      const double* refMag = nullptr;
      const double* refFreq = nullptr;
      if (refMode == kRefModeCustom)
      {
        CopyCurve(*ref, mDesignReference);
        refMag = mDesignReference.mMag.data();
        refFreq = mDesignReference.mFreq.data();
      }
      else
      {
        const auto& row = BuiltinReferenceForMode(refMode).mRow2;
        refMag = row.mMag;
        refFreq = row.mFreq;
      }
      CopyCurve(*mCaptureCurve, mDesignCapture);
      CopyCurve(*mCorrectionCurve, mDesignCorrection);
      ComputeCorrectionCurve(ref->mCount, refMag, refFreq, 10.0, 22000.0, 50.0, 16000.0, &mDesignCapture,
                             &mDesignCorrection, mSampleRate);
      if (AllFinite(mDesignCorrection.mMag))
        std::copy_n(mDesignCorrection.mMag.begin(), mCorrectionCurve->mCount, mCorrectionCurve->mMag.begin());
    }
    else
    {
      CopyCurve(*mCorrectionCurve, mDesignCorrection);
    }
  }

  MakeUnitImpulse(mDryFIR, linear);
  DesignFIR(mWetFIR.data(), mFIRLength, &mDesignCorrection, linear);
  if (linear)
    RotateBuffer(mWetFIR.data(), mFIRLength, (mFIRLength - 1) / 2);
  if (mFIRWindowing)
    ApplyFIRWindow(mWetFIR.data(), mFIRLength, linear ? 1 : 0);
  // A filter the engines cannot run (non-finite, or beyond what single
  // precision holds) is never installed: the previous one stays, and so do
  // the FIRs that show it.
  if (!RunsInSinglePrecision(mWetFIR))
  {
    CopyInstalled(mWetImpulse, mWetFIR);
    CopyInstalled(mDryImpulse, mDryFIR);
    return false;
  }

  for (auto [fir, impulse] : {std::pair{&mDryFIR, &mDryImpulse}, std::pair{&mWetFIR, &mWetImpulse}})
  {
    if (impulse->GetNumChannels() != 2)
      impulse->SetNumChannels(2);
    ResampleLinear(fir->data(), mFIRLength, mSampleRate, impulse->GetChannel(0), impulse->GetLength(), mSampleRate);
    ResampleLinear(fir->data(), mFIRLength, mSampleRate, impulse->GetChannel(1), impulse->GetLength(), mSampleRate);
  }
  const int convLatency = mDryEngine.GetLatency() + (linear ? (mFIRLength - 1) / 2 : 0);
  mPublishedConvLatency = convLatency;
  mPublishedLatency = adMode != 0 ? convLatency : 0;
  mPublishedFade = restartFade;

  if (!mDryEngine.PrepareImpulse(&mDryImpulse) || !mWetEngine.PrepareImpulse(&mWetImpulse))
  {
    // Not of the kind the engines were set up for: install both at once.
    std::lock_guard dsp(mDSPLock);
    mDryEngine.SetImpulse(&mDryImpulse, 2 * mMaxFFTSize, mBlockSize);
    mWetEngine.SetImpulse(&mWetImpulse, 2 * mMaxFFTSize, mBlockSize);
    mConvLatency = mPublishedConvLatency;
    mLatency = mPublishedLatency;
    mPendingLatency = mPublishedLatency;
    if (mPublishedFade)
      mFadeInCount = 0;
    mPeakMax = 0.0;
    ++mInstallCount;
    return false;
  }
  mPublished.store(true, std::memory_order_release);
  {
    // Wakes a caller of InstallDesignNow, which installs it without waiting
    // for a block.
    std::lock_guard lock(mCompletedLock);
  }
  mCompletedCV.notify_all();
  return true;
}

bool CVelmora3DSP::InstallPublished() noexcept
{
  if (!mPublished.load(std::memory_order_acquire))
    return false;
  mDryEngine.InstallPrepared();
  mWetEngine.InstallPrepared();
  mConvLatency.store(mPublishedConvLatency, std::memory_order_relaxed);
  mLatency.store(mPublishedLatency);
  mPendingLatency.store(mPublishedLatency);
  if (mPublishedFade)
    mFadeInCount.store(0);
  mPeakMax.store(0.0);
  mInstallCount.fetch_add(1, std::memory_order_relaxed);
  mPublished.store(false, std::memory_order_release);
  return true;
}

void CVelmora3DSP::InstallOrTakeOver() noexcept
{
  const int64_t start = NowNs();
  while (mPublished.load(std::memory_order_acquire)
         && (mInstallWaiters.load() > 0
             || (BlocksRunning() && NowNs() - start < int64_t{kInstallWaitMs} * 1000000)))
    std::this_thread::sleep_for(200us);
  if (!mPublished.load(std::memory_order_acquire))
    return;
  std::lock_guard dsp(mDSPLock);
  if (InstallPublished())
    mTakeOverCount.fetch_add(1, std::memory_order_relaxed);
}
