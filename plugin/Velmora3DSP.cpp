// DSP set-up, the audio path, the convolution loads and reference matching.
#include "plugin/Velmora3.h"

#include "engine/Bands.h"
#include "engine/Levels.h"
#include "engine/Reference.h"
#include "plugin/CorrectionCurve.h"
#include "plugin/HostId.h"
#include "engine/FIRDesign.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// A whole number of samples from a duration at a sample rate: truncated, at
// least 1 and within int.
int SamplesAtLeastOne(double samples) noexcept
{
  if (!(samples >= 1.0))
    return 1;
  return samples >= static_cast<double>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(samples);
}

bool IsUsableSampleRate(double fs) noexcept
{
  return std::isfinite(fs) && fs > 0.0;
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
} // namespace

void Velmora3::ComputeCorrectionCurve(int count, const double* refMag, const double* refFreq, double lowHz,
                                      double highHz, double normLowHz, double normHighHz, const SCurve* capture,
                                      SCurve* correction, double fs) noexcept
{
  ::ComputeCorrectionCurve(count, refMag, refFreq, lowHz, highHz, normLowHz, normHighHz, capture, correction, fs);
}

void Velmora3::InitDSP()
{
  std::lock_guard lock(mDSPLock);
  const double fs = mSampleRate;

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

  // Band centres do not depend on the sample rate, so a rebuild keeps a
  // fingerprint and a custom reference (restored state comes before the host
  // first prepares processing); the correction is recomputed by the
  // ApplyReference that follows every rebuild.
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

  mBandCentres.assign(static_cast<size_t>(
                        GetNumBands(mFingerprintBandsPerOctave, kFingerprintLowHz, kFingerprintHighHz)),
                      0.0);
  if (!mBandCentres.empty())
    GetBandFrequencies(mBandCentres.data(), mFingerprintBandsPerOctave, kFingerprintLowHz, kFingerprintHighHz);
  mBandScratch.assign(mBandCentres.size(), 0.0);

  mWetFIR.assign(static_cast<size_t>(mFIRLength), 0.0);
  mDryFIR.assign(static_cast<size_t>(mFIRLength), 0.0);
  if (!mDesigner)
    mDesigner = std::make_unique<CFIRDesigner>();
  mDesigner->Prepare(mFIRLength);

  const bool linear = mADMode == kADModeDigital;
  MakeUnitImpulse(mDryFIR, linear);
  LoadImpulse(mDryFIR.data(), &mDryImpulse, &mDryEngine, true, true, mFIRBothChannels, linear);
  MakeUnitImpulse(mWetFIR, linear);
  if (mFIRWindowing)
    ApplyFIRWindow(mWetFIR.data(), mFIRLength, linear ? 1 : 0);
  LoadImpulse(mWetFIR.data(), &mWetImpulse, &mWetEngine, true, true, mFIRBothChannels, linear);

  mLatency = mADMode != kADModeAnalog ? mConvLatency.load() : 0;
}

void Velmora3::OnReset()
{
  int latencyToReport = -1;
  {
    std::lock_guard lock(mDSPLock);
    const double fs = GetSampleRate();
    const int blockSize = std::max(0, GetBlockSize());
    // A rate the DSP cannot be built for is ignored: the current DSP stays.
    if (!IsUsableSampleRate(fs))
      return;
    if (fs == mSampleRate && blockSize == mBlockSize)
      return;

    mBlockSize = blockSize;
    mSampleRate = fs;
    InitDSP();
    ApplyReference();
    mPendingLatency = mLatency.load();
    if (mLatency != GetLatency())
      latencyToReport = mLatency;
  }
  // Reported after the lock is released: the host may react to a latency
  // change by waiting for its audio thread, which may be waiting for the lock.
  if (latencyToReport >= 0)
    ChangeLatency(latencyToReport);
}

void Velmora3::LoadImpulse(const double* fir, WDL_ImpulseBuffer* impulse, WDL_ConvolutionEngine_Div* engine,
                           bool resetChannelCount, bool preRoll, bool bothChannels, bool linear) noexcept
{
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

void Velmora3::DesignFIR(double* fir, int count, const SCurve* correction, bool linear) noexcept
{
  mDesigner->Design(fir, count, correction->mFreq.data(), correction->mMag.data(), correction->mCount, mSampleRate,
                    linear);
}

int Velmora3::ApplyReference()
{
  std::lock_guard lock(mDSPLock);
  if (mCaptureValid)
  {
    const int mode = mReferenceMode;
    const double* refMag = nullptr;
    const double* refFreq = nullptr;
    if (mode == kRefModeCustom)
    {
      refMag = mReferenceCurve->mMag.data();
      refFreq = mReferenceCurve->mFreq.data();
    }
    else
    {
      const auto& row = BuiltinReferenceForMode(mode).mRow2;
      refMag = row.mMag;
      refFreq = row.mFreq;
    }
    ComputeCorrectionCurve(mReferenceCurve->mCount, refMag, refFreq, 10.0, 22000.0, 50.0, 16000.0,
                           mCaptureCurve.get(), mCorrectionCurve.get(), mSampleRate);
  }

  const bool linear = mADMode == kADModeDigital;
  MakeUnitImpulse(mDryFIR, linear);
  LoadImpulse(mDryFIR.data(), &mDryImpulse, &mDryEngine, false, false, mFIRBothChannels, linear);

  DesignFIR(mWetFIR.data(), mFIRLength, mCorrectionCurve.get(), linear);
  if (linear)
    RotateBuffer(mWetFIR.data(), mFIRLength, (mFIRLength - 1) / 2);
  if (mFIRWindowing)
    ApplyFIRWindow(mWetFIR.data(), mFIRLength, linear ? 1 : 0);
  LoadImpulse(mWetFIR.data(), &mWetImpulse, &mWetEngine, false, false, mFIRBothChannels, linear);

  mLatency = mADMode != kADModeAnalog ? mConvLatency.load() : 0;
  mPeakMax = 0.0;
  return mLatency;
}

void Velmora3::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
  // Pro Tools takes a pending latency at the start of a block, before any of
  // its audio is processed (and before the lock, which the host call must not
  // be made under).
  if (GetHost() == kHostProTools)
  {
    const int pending = mPendingLatency.load(std::memory_order_relaxed);
    if (pending != GetLatency())
      SetLatency(pending);
  }
  std::lock_guard lock(mDSPLock);
  if (nFrames <= 0)
    return;

  ProcessAudio(inputs, outputs, nFrames);

  mMeterSampleCount += nFrames;
  if (mMeterSampleCount >= mMeterIntervalSamples)
  {
    mMeterSampleCount %= mMeterIntervalSamples;
    mMeterUpdateDue.store(true, std::memory_order_relaxed);
  }
}

void Velmora3::ProcessAudio(double** inputs, double** outputs, int n) noexcept
{
  const double b = DBToAmp(mGainDB.load(std::memory_order_relaxed));
  const int state = mActivityState.load(std::memory_order_relaxed);

  if (state == kActivityCapture)
  {
    mAnalyser->Feed(inputs, outputs, n);
    mCaptureValid.store(static_cast<int>(mAnalyser->GetValue(kMFFTValueFrameReady)) != 0,
                        std::memory_order_relaxed);
    return;
  }

  const double h = (state == kActivityIdle ? 0.0 : mMixPercent.load(std::memory_order_relaxed)) / 100.0;
  mWetEngine.Add(inputs, n, 2);
  const int o = std::min(mWetEngine.Avail(n), n);
  mDryEngine.Add(inputs, n, 2);
  const int t = std::min(mDryEngine.Avail(n), n);

  for (int c = 0; c < 2; ++c)
    std::fill(outputs[c], outputs[c] + (n - o), 0.0);
  double** wet = mWetEngine.Get();
  double** dry = mDryEngine.Get();
  const double dryGain = 1.0 - h;
  const double wetGain = b * h;
  for (int c = 0; c < 2; ++c)
  {
    double* out = outputs[c] + (n - o);
    const double* w = wet[c];
    const double* d = dry[c];
    for (int j = 0; j < o; ++j)
      out[j] = dryGain * d[j] + wetGain * w[j];
  }
  mWetEngine.Advance(o);
  mDryEngine.Advance(t);

  if (state != kActivityProcessing)
    return;

  double* left = outputs[0];
  double* right = outputs[1];
  double peak = 0.0;
  const int fadeStart = mFadeInCount.load(std::memory_order_relaxed);
  int fade = fadeStart;
  const int fadeLen = mFadeInSamples;
  const double fadeLenD = static_cast<double>(fadeLen);
  for (int i = 0; i < n; ++i)
  {
    double l = left[i];
    double r = right[i];
    peak = std::max({peak, std::fabs(l), std::fabs(r)});
    l = std::clamp(l, -1.0, 1.0);
    r = std::clamp(r, -1.0, 1.0);
    if (fade < fadeLen)
    {
      ++fade;
      // Divided, not multiplied by a reciprocal, so that each gain is exactly
      // (k / len)^2 whatever the length.
      const double g = std::pow(static_cast<double>(fade) / fadeLenD, mFadeInExponent);
      l *= g;
      r *= g;
    }
    left[i] = l;
    right[i] = r;
  }

  // The handler may clear the peak or restart the fade while the block runs;
  // its write wins over this block's.
  int expected = fadeStart;
  mFadeInCount.compare_exchange_strong(expected, fade, std::memory_order_relaxed);
  double current = mPeakMax.load(std::memory_order_relaxed);
  while (peak > current && !mPeakMax.compare_exchange_weak(current, peak, std::memory_order_relaxed))
  {
  }
}
