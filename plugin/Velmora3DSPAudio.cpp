// CVelmora3DSP: the block path (audio thread).
#include "plugin/Velmora3DSP.h"

#include "engine/Bands.h"
#include "engine/Levels.h"
#include "plugin/Velmora3Config.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kInputLimit = 1e18;
} // namespace

void CVelmora3DSP::ApplyCaptureTransitions() noexcept
{
  const uint64_t requested = mCaptureRequested.load(std::memory_order_acquire);
  const uint64_t applied = mCaptureApplied.load(std::memory_order_relaxed);
  if (requested == applied || !mAnalyser)
    return;
  if (requested & 1)
  {
    // A start (an end and a new start in between are one start).
    mAnalyser->SetParam(kMFFTParamReset, 0.0);
    mFeeding = true;
    mCaptureValid.store(false, std::memory_order_relaxed);
  }
  else
  {
    // An end: the average becomes the fingerprint bands. A capture that saw
    // no frame, could not compute a band, met non-finite audio or heard only
    // silence (every band at the floor) gives no fingerprint.
    bool usable = false;
    const int bands = static_cast<int>(mBandCentres.size());
    if (mFeeding && bands > 0 && static_cast<int>(mAnalyser->GetValue(kMFFTValueFrameReady)) != 0)
    {
      const int bins = static_cast<int>(mAnalyser->GetValue(kMFFTValueFFTSize));
      const double* average = mAnalyser->GetBuffer(kMFFTBufAverage);
      usable = average
               && SpectrumToDefinedBands(average, bins, mBandCentres.data(), bands, mBandScratch.data(), mSampleRate);
      bool audible = false;
      for (int i = 0; i < bands && usable; ++i)
      {
        const double v = mBandScratch[static_cast<size_t>(i)];
        usable = std::isfinite(v);
        audible = audible || v > kMinAmplitude;
      }
      usable = usable && audible;
      for (int i = 0; i < bands; ++i)
        mEndBands[static_cast<size_t>(i)].store(usable ? mBandScratch[static_cast<size_t>(i)] : 0.0,
                                                std::memory_order_relaxed);
    }
    mFeeding = false;
    mEndUsable.store(usable, std::memory_order_relaxed);
  }
  mCaptureApplied.store(requested, std::memory_order_release);
}

void CVelmora3DSP::ProcessBlock(double** inputs, double** outputs, int nFrames, const SBlockSettings& settings) noexcept
{
  if (nFrames <= 0)
    return;
  mLastBlockNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count(),
                     std::memory_order_relaxed);
  std::unique_lock lock(mDSPLock, std::try_to_lock);
  if (!lock.owns_lock())
  {
    // Set-up or a waiting caller holds the DSP: this block is silent.
    mSilencedBlocks.fetch_add(1, std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c)
      if (outputs && outputs[c])
        std::fill(outputs[c], outputs[c] + nFrames, 0.0);
    return;
  }

  InstallPublished();
  ApplyCaptureTransitions();

  // Non-finite input samples count as silence, in the component's own
  // scratch (the caller's buffers are never written); a block longer than the
  // scratch goes through in pieces. Finite input is bounded at +-1e18: far
  // beyond any audio level, and low enough that the engines' single precision
  // cannot overflow through the transforms and a 160 dB filter.
  for (int done = 0; done < nFrames;)
  {
    const int n = std::min(nFrames - done, mScratchFrames);
    double* clean[2] = {mInputScratch.data(), mInputScratch.data() + mScratchFrames};
    for (int c = 0; c < 2; ++c)
    {
      const double* in = inputs && inputs[c] ? inputs[c] + done : nullptr;
      for (int i = 0; i < n; ++i)
      {
        const double x = in ? in[i] : 0.0;
        clean[c][i] = std::isfinite(x) ? std::clamp(x, -kInputLimit, kInputLimit) : 0.0;
      }
    }
    double* out[2] = {outputs[0] + done, outputs[1] + done};
    ProcessAudio(clean, out, n, settings);
    done += n;
  }

  mMeterSampleCount += nFrames;
  if (mMeterSampleCount >= mMeterIntervalSamples)
  {
    mMeterSampleCount %= mMeterIntervalSamples;
    mMeterUpdateDue.store(true, std::memory_order_relaxed);
  }
}

void CVelmora3DSP::ProcessAudio(double** inputs, double** outputs, int n, const SBlockSettings& settings) noexcept
{
  const int state = settings.mActivityState;
  if (mFeeding)
  {
    mAnalyser->Feed(inputs, nullptr, n);
    if (state == kActivityCapture)
      mCaptureValid.store(static_cast<int>(mAnalyser->GetValue(kMFFTValueFrameReady)) != 0,
                          std::memory_order_relaxed);
  }

  // Both engines run in every state, so the paths stay aligned and leaving a
  // capture replays nothing; a capture hears the dry path, as "Idle" does.
  const double b = DBToAmp(settings.mGainDB);
  const double h = (state == kActivityProcessing ? settings.mMixPercent : 0.0) / 100.0;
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
    // Without wet gain the wet path is not added at all, so whatever it holds
    // cannot reach the output.
    if (wetGain == 0.0)
      for (int j = 0; j < o; ++j)
        out[j] = dryGain * d[j];
    else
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
