#include "engine/MFFT.h"

#include "engine/Bands.h"
#include "engine/Window.h"
#include "framework/dsp/Denormals.h"
#include "framework/dsp/Intrinsics.h"
#include "framework/dsp/PowerOfTwo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if VELMORA_X86_SIMD
#include <emmintrin.h>
#endif

namespace
{
constexpr double kPi = 3.14159265358979323846;

// (int)value for values from outside: NaN gives 0, out-of-range values clamp.
int TruncToInt(double value) noexcept
{
  if (std::isnan(value))
    return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

void Zero(std::vector<double>& v) noexcept { std::fill(v.begin(), v.end(), 0.0); }
} // namespace

CMFFT::CMFFT() { Init(); }

CMFFT::~CMFFT() { FreeBuffers(); }

void CMFFT::FreeBuffers()
{
  for (std::vector<double>* v : {&mWork, &mWindow, &mBandFreqs, &mMag, &mMaxHold, &mPeak, &mAverage, &mSmoothed,
                                 &mSum, &mBandsA, &mBandsB, &mBandFreqsOut, &mSplitTw})
    std::vector<double>().swap(*v);
  std::vector<std::vector<double>>().swap(mHistory);
  mFFT.Init(0);
}

void CMFFT::Init()
{
  FreeBuffers();
  const int n = mFFTSize;
  const auto bins = static_cast<size_t>(n);
  mFrameLength = 2 * n;
  mFillPos = 0;

  mWork.assign(2 * bins + 2, 0.0);
  for (std::vector<double>* v : {&mMag, &mMaxHold, &mPeak, &mAverage, &mSmoothed, &mSum})
    v->assign(bins, 0.0);
  mFrameCount = 1;

  // Normalised to sum 1, then +8 dB: a bin-centred sine of amplitude A reads
  // about 1.256 A.
  mWindow = MakeWindow(mFrameLength, kWindowBlackmanHarris4, true);
  const double gain = std::exp(0.9210340371976182);
  for (double& w : mWindow)
    w *= gain;

  // The channels are summed into the first history array; no other is used,
  // so no other is allocated.
  mNumHistory = std::max(mNumInputChannels, 0);
  if (mNumHistory > 0)
    mHistory.assign(1, std::vector<double>(2 * bins, 0.0));

  mBandsPerOctave = BandsPerOctave(mOctaveCode);
  mNumBands = GetNumBands(mBandsPerOctave, 10.0, 20480.0);
  mBandFreqs.assign(static_cast<size_t>(std::max(mNumBands, 1)), 0.0);
  GetBandFrequencies(mBandFreqs.data(), mBandsPerOctave, 10.0, 20480.0);
  mBandFreqs.resize(static_cast<size_t>(mNumBands));
  if (mNumBands > 0)
    mBandFreqs.back() = 22000.0;

  mBandsA.assign(static_cast<size_t>(mNumBands), 0.0);
  mBandsB.assign(static_cast<size_t>(mNumBands), 0.0);
  mBandFreqsOut = mBandFreqs;
  mFrameReady = 0;

  mFFT.Init(n);
  mSplitTw.resize(2 * (bins / 2 + 1));
  for (int k = 0; k <= n / 2; ++k)
  {
    mSplitTw[2 * k] = std::cos(kPi * k / n);
    mSplitTw[2 * k + 1] = std::sin(kPi * k / n);
  }
}

void CMFFT::SetNumInputChannels(int n)
{
  mNumInputChannels = std::max(n, 0);
  Init();
}

void CMFFT::SetNumOutputChannels(int n) { mNumOutputChannels = n; }

void CMFFT::SetSampleRate(double sampleRate)
{
  mSampleRate = sampleRate;
  Init();
}

void CMFFT::SetParam(int index, double value)
{
  switch (index)
  {
    case kMFFTParamFFTSize:
      // The FFT needs a power of two of at least 2.
      mFFTSize = std::max(2, NextPowerOfTwo(TruncToInt(value), kMaxFFTSize));
      break;
    case kMFFTParamOctaveCode: mOctaveCode = TruncToInt(value); break;
    case kMFFTParamMode: mMode = TruncToInt(value); break;
    case kMFFTParamReset: ClearAccumulation(); return;
    default: return;
  }
  Init();
}

double CMFFT::GetParam(int index) const
{
  switch (index)
  {
    case kMFFTParamFFTSize: return mFFTSize;
    case kMFFTParamOctaveCode: return mOctaveCode;
    case kMFFTParamMode: return mMode;
    default: return 0.0;
  }
}

double CMFFT::GetValue(int index) const
{
  switch (index)
  {
    case kMFFTValueOctaveCode: return mOctaveCode;
    case kMFFTValueFFTSize: return mFFTSize;
    case kMFFTValueFrameReady: return mFrameReady;
    case kMFFTValueNumBands: return mNumBands;
    default: return 0.0;
  }
}

double* CMFFT::GetBuffer(int index)
{
  switch (index)
  {
    case kMFFTBufAverage:
    case 8: return mAverage.data();
    case kMFFTBufMaxHold: return mMaxHold.data();
    case kMFFTBufBandFreqs: return mBandFreqsOut.data();
    case kMFFTBufBandsA: return mBandsA.data();
    case kMFFTBufBandsB: return mBandsB.data();
    default: return nullptr;
  }
}

bool CMFFT::GetName(char* dst) const
{
  std::memcpy(dst, "MFFT", 5);
  return true;
}

void CMFFT::ClearAccumulation() noexcept
{
  for (std::vector<double>* v : {&mMag, &mMaxHold, &mPeak, &mAverage, &mSmoothed, &mSum, &mBandsA, &mBandsB})
    Zero(*v);
  std::copy(mBandFreqs.begin(), mBandFreqs.end(), mBandFreqsOut.begin());
  mFrameCount = 1;
  mFrameReady = 0;
  // A capture starts from silence: nothing fed before the reset may reach a
  // frame after it, and the first frame needs N new samples.
  for (std::vector<double>& h : mHistory)
    Zero(h);
  mFillPos = 0;
}

void CMFFT::Feed(double** inputs, double** outputs, int nFrames) noexcept
{
  Analyse<false>(inputs, outputs, nFrames);
}

void CMFFT::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
  Analyse<true>(inputs, outputs, nFrames);
}

template <bool kWithBands>
void CMFFT::Analyse(double** inputs, double** outputs, int nFrames) noexcept
{
  if (nFrames <= 0 || !inputs)
    return;
  const auto frames = static_cast<size_t>(nFrames);
  if (outputs)
    for (int c = 0; c < mNumInputChannels; ++c)
      if (outputs[c] && inputs[c] && outputs[c] != inputs[c])
        std::memmove(outputs[c], inputs[c], frames * sizeof(double));
  if (mNumInputChannels <= 0 || mHistory.empty())
    return;

  const int n = mFFTSize;
  double* incoming = mHistory[0].data() + n;
  for (int pos = 0; pos < nFrames;)
  {
    const int len = std::min(nFrames - pos, n - mFillPos);
    double* dst = incoming + mFillPos;
    std::copy(inputs[0] + pos, inputs[0] + pos + len, dst);
    for (int c = 1; c < mNumInputChannels; ++c)
    {
      const double* src = inputs[c] + pos;
      for (int i = 0; i < len; ++i)
        dst[i] += src[i];
    }
    pos += len;
    mFillPos += len;
    if (mFillPos == n)
    {
      mFillPos = 0;
      AnalyseFrame();
      if constexpr (kWithBands)
        if (mOctaveCode != 0)
          UpdateBands();
      mFrameReady = 1;
    }
  }
}

void CMFFT::AnalyseFrame() noexcept
{
  if (mHistory.empty())
    return;
  // Peaks quartered and smoothed values decaying through silence pass through
  // the denormal range, where every operation on them is many times slower: on
  // the audio thread that would be a dropout.
  const CScopedFlushDenormals flush;
  const int n = mFFTSize;
  double* work = mWork.data();
  double* history = mHistory[0].data();

  double a = std::pow(10.0, -n / (0.01 * mSampleRate));
  if (!(a >= 0.0 && a <= 1.0))
    a = 0.0; // a sample rate of 0 or below smooths nothing

  // The 2N windowed real samples as N complex values (even samples real, odd
  // samples imaginary), written straight into the FFT's bit-reversed input
  // order; then the split into the bins of the real frame.
  mFFT.TransformProduct(work, history, mWindow.data());
  const double r0 = work[0], i0 = work[1];
  work[0] = r0 + i0;
  work[1] = 0.0;
  work[2 * n] = r0 - i0;
  work[2 * n + 1] = 0.0;
  for (int k = 1; k <= n / 2; ++k)
  {
    double* zk = work + 2 * k;
    double* zn = work + 2 * (n - k);
    const double er = 0.5 * (zk[0] + zn[0]), ei = 0.5 * (zk[1] - zn[1]);
    const double orr = 0.5 * (zk[1] + zn[1]), oi = -0.5 * (zk[0] - zn[0]);
    const double wr = mSplitTw[2 * k], wi = mSplitTw[2 * k + 1];
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    zk[0] = er + tr;
    zk[1] = ei + ti;
    zn[0] = er - tr;
    zn[1] = -(ei - ti);
  }

  std::memcpy(history, history + n, static_cast<size_t>(n) * sizeof(double));

  const double inv = 1.0 / mFrameCount;
  double* mag = mMag.data();
  double* sum = mSum.data();
  double* average = mAverage.data();
  double* smoothed = mSmoothed.data();
  double* maxHold = mMaxHold.data();
  double* peak = mPeak.data();
  // Two bins at a time; per bin: m = |X[k]|, sum += m, average = sum / count,
  // smoothed = (smoothed - m) a + m, maxHold = max(maxHold, m),
  // peak = m if m > peak else peak / 4.
#if VELMORA_X86_SIMD
  const __m128d vInv = _mm_set1_pd(inv), vA = _mm_set1_pd(a), vQuarter = _mm_set1_pd(0.25);
  for (int k = 0; k < n; k += 2)
  {
    const __m128d x0 = _mm_loadu_pd(work + 2 * k), x1 = _mm_loadu_pd(work + 2 * k + 2);
    const __m128d sq0 = _mm_mul_pd(x0, x0), sq1 = _mm_mul_pd(x1, x1);
    const __m128d m = _mm_sqrt_pd(_mm_add_pd(_mm_unpacklo_pd(sq0, sq1), _mm_unpackhi_pd(sq0, sq1)));
    _mm_storeu_pd(mag + k, m);
    const __m128d s = _mm_add_pd(_mm_loadu_pd(sum + k), m);
    _mm_storeu_pd(sum + k, s);
    _mm_storeu_pd(average + k, _mm_mul_pd(s, vInv));
    _mm_storeu_pd(smoothed + k, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(smoothed + k), m), vA), m));
    _mm_storeu_pd(maxHold + k, _mm_max_pd(m, _mm_loadu_pd(maxHold + k)));
    const __m128d p = _mm_loadu_pd(peak + k);
    const __m128d rising = _mm_cmpgt_pd(m, p);
    _mm_storeu_pd(peak + k, _mm_or_pd(_mm_and_pd(rising, m), _mm_andnot_pd(rising, _mm_mul_pd(p, vQuarter))));
  }
#else
  // The same per bin, operation for operation (max and the peak test pick as
  // the vector forms do when a value is NaN).
  for (int k = 0; k < n; ++k)
  {
    const double re = work[2 * k], im = work[2 * k + 1];
    const double m = std::sqrt(re * re + im * im);
    mag[k] = m;
    sum[k] += m;
    average[k] = sum[k] * inv;
    smoothed[k] = (smoothed[k] - m) * a + m;
    maxHold[k] = m > maxHold[k] ? m : maxHold[k];
    peak[k] = m > peak[k] ? m : peak[k] * 0.25;
  }
#endif
  ++mFrameCount;
}

void CMFFT::UpdateBands() noexcept
{
  const double* a = nullptr;
  const double* b = nullptr;
  switch (mMode)
  {
    case 0:
    case 2: a = mAverage.data(); b = mSmoothed.data(); break;
    case 1:
    case 3: a = mMaxHold.data(); b = mPeak.data(); break;
    default: return;
  }
  SpectrumToBands(a, mFFTSize, mBandFreqs.data(), mNumBands, mBandsA.data(), mSampleRate);
  SpectrumToBands(b, mFFTSize, mBandFreqs.data(), mNumBands, mBandsB.data(), mSampleRate);
}
