#include "engine/FIRDesign.h"

#include "engine/Levels.h"
#include "engine/Window.h"
#include "framework/dsp/FFTPlans.h"
#include "framework/dsp/Intrinsics.h"
#include "framework/dsp/PowerOfTwo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
void Execute(std::complex<double>* data, int n, bool inverse)
{
  if (!IsPowerOfTwo(n))
    return;
  fftw_plan plan = GetComplexPlan(n, inverse);
  if (!plan)
    return;
  auto* d = reinterpret_cast<fftw_complex*>(data);
  fftw_execute_dft(plan, d, d);
}

// Above this the curve's last segment is not extrapolated further: a straight
// line through the last two bands would reach hundreds of dB at high rates.
constexpr double kHighestDesignHz = 24000.0;

// ln(10) / 20: a level in dB times this is the natural log of its amplitude.
constexpr double kNepersPerDB = 0.11512925464970228;

// InterpolateCubic4 for kCubicLanes points at once, each lane with its own
// segment, doing per lane exactly the scalar function's arithmetic in the
// same order (the file is built without floating-point contraction), so the
// results are bit for bit the same.
constexpr int kCubicLanes = 16;

struct SCubicLanes
{
  double mX[kCubicLanes], mX1[kCubicLanes], mQ1X[kCubicLanes], mQ2X[kCubicLanes], mX2[kCubicLanes];
  double mY1[kCubicLanes], mQ1Y[kCubicLanes], mQ2Y[kCubicLanes], mY2[kCubicLanes];
  int mBin[kCubicLanes];

  void Set(int j, int bin, double x, double x0, double x1, double x2, double x3, double y0, double y1, double y2,
           double y3) noexcept
  {
    mBin[j] = bin;
    mX[j] = x;
    mX1[j] = x1;
    mQ1X[j] = x1 + (x2 - x0) / 8.0;
    mQ2X[j] = x2 - (x3 - x1) / 8.0;
    mX2[j] = x2;
    mY1[j] = y1;
    mQ1Y[j] = y1 + (y2 - y0) / 8.0;
    mQ2Y[j] = y2 - (y3 - y1) / 8.0;
    mY2[j] = y2;
  }

  void Copy(int to, int from) noexcept
  {
    for (double* a : {mX, mX1, mQ1X, mQ2X, mX2, mY1, mQ1Y, mQ2Y, mY2})
      a[to] = a[from];
    mBin[to] = mBin[from];
  }
};

// Vectors of kWidth doubles and of as many 64-bit masks.
template <int kWidth>
struct SVectors;
template <>
struct SVectors<2>
{
  typedef double V __attribute__((vector_size(16)));
  typedef std::int64_t M __attribute__((vector_size(16)));
};
template <>
struct SVectors<4>
{
  typedef double V __attribute__((vector_size(32)));
  typedef std::int64_t M __attribute__((vector_size(32)));
};
template <>
struct SVectors<8>
{
  typedef double V __attribute__((vector_size(64)));
  typedef std::int64_t M __attribute__((vector_size(64)));
};

// The lanes in vectors of kWidth doubles. No vector crosses a function
// boundary, so the body can be built for any instruction set it is inlined
// into.
template <int kWidth>
[[gnu::always_inline]] inline void EvaluateCubicsIn(const SCubicLanes& l, double* out) noexcept
{
  using V = typename SVectors<kWidth>::V;
  using M = typename SVectors<kWidth>::M;
  constexpr int kVectors = kCubicLanes / kWidth;
  static_assert(kVectors * kWidth == kCubicLanes);
  // The weights are exact products of multiples of 2^-9 at most 1, so they
  // are recomputed from the last evaluated parameter instead of being kept.
  // A lane stops moving its parameter once it is within the tolerance, as the
  // scalar search stops there.
  V x[kVectors], x1[kVectors], q1x[kVectors], q2x[kVectors], x2[kVectors], s[kVectors];
  M active[kVectors];
  const M signBit = M{} + INT64_MIN;
  const V tolerance = V{} + 0.01;
  for (int v = 0; v < kVectors; ++v)
  {
    std::memcpy(&x[v], l.mX + kWidth * v, sizeof(V));
    std::memcpy(&x1[v], l.mX1 + kWidth * v, sizeof(V));
    std::memcpy(&q1x[v], l.mQ1X + kWidth * v, sizeof(V));
    std::memcpy(&q2x[v], l.mQ2X + kWidth * v, sizeof(V));
    std::memcpy(&x2[v], l.mX2 + kWidth * v, sizeof(V));
    s[v] = V{} + 1.0;
    active[v] = M{} - 1;
  }
  double step = 1.0;
  for (int i = 0; i < 10; ++i)
  {
    step *= 0.5;
    const M stepBits = reinterpret_cast<M>(V{} + step);
    M any = M{};
    for (int v = 0; v < kVectors; ++v)
    {
      const V u = 1.0 - s[v];
      const V a = u * u * u, b = 3.0 * s[v] * u * u, c = 3.0 * s[v] * s[v] * u, d = s[v] * s[v] * s[v];
      const V bx = a * x1[v] + b * q1x[v] + c * q2x[v] + d * x2[v];
      const V error = reinterpret_cast<V>(reinterpret_cast<M>(bx - x[v]) & ~signBit); // fabs
      active[v] &= ~static_cast<M>(error < tolerance);
      if (i < 9)
      {
        // +step where x > bx, else -step; nothing for lanes that are done.
        const M signedStep = stepBits ^ (signBit & ~static_cast<M>(x[v] > bx));
        s[v] += reinterpret_cast<V>(signedStep & active[v]);
      }
      any |= active[v];
    }
    std::int64_t anyLane = 0;
    for (int j = 0; j < kWidth; ++j)
      anyLane |= any[j];
    if (anyLane == 0)
      break;
  }
  for (int v = 0; v < kVectors; ++v)
  {
    V y1, q1y, q2y, y2;
    std::memcpy(&y1, l.mY1 + kWidth * v, sizeof(V));
    std::memcpy(&q1y, l.mQ1Y + kWidth * v, sizeof(V));
    std::memcpy(&q2y, l.mQ2Y + kWidth * v, sizeof(V));
    std::memcpy(&y2, l.mY2 + kWidth * v, sizeof(V));
    const V u = 1.0 - s[v];
    const V a = u * u * u, b = 3.0 * s[v] * u * u, c = 3.0 * s[v] * s[v] * u, d = s[v] * s[v] * s[v];
    const V y = a * y1 + b * q1y + c * q2y + d * y2;
    for (int j = 0; j < kWidth; ++j)
      out[l.mBin[kWidth * v + j]] = y[j];
  }
}

#if VELMORA_X86_SIMD
[[gnu::target("avx512f")]] void EvaluateCubicsAVX512(const SCubicLanes& l, double* out) noexcept
{
  EvaluateCubicsIn<8>(l, out);
}

[[gnu::target("avx2")]] void EvaluateCubicsAVX2(const SCubicLanes& l, double* out) noexcept
{
  EvaluateCubicsIn<4>(l, out);
}
#endif

void EvaluateCubicsGeneric(const SCubicLanes& l, double* out) noexcept
{
  EvaluateCubicsIn<2>(l, out);
}

using FEvaluateCubics = void (*)(const SCubicLanes&, double*) noexcept;

// The widest vectors the processor has, up to maxWidth doubles; every choice
// gives the same bits.
FEvaluateCubics ChooseEvaluateCubics(int maxWidth) noexcept
{
#if VELMORA_X86_SIMD
  if (maxWidth >= 8 && __builtin_cpu_supports("avx512f"))
    return EvaluateCubicsAVX512;
  if (maxWidth >= 4 && __builtin_cpu_supports("avx2"))
    return EvaluateCubicsAVX2;
#else
  (void)maxWidth;
#endif
  return EvaluateCubicsGeneric;
}
} // namespace

void FFTForward(std::complex<double>* data, int n)
{
  Execute(data, n, false);
}

void FFTInverse(std::complex<double>* data, int n)
{
  if (!IsPowerOfTwo(n))
    return;
  Execute(data, n, true);
  const double scale = 1.0 / n;
  for (int k = 0; k < n; ++k)
    data[k] *= scale;
}

double InterpolateCubic4(double x, double x0, double x1, double x2, double x3, double y0, double y1, double y2,
                         double y3) noexcept
{
  const double q1x = x1 + (x2 - x0) / 8.0, q1y = y1 + (y2 - y0) / 8.0;
  const double q2x = x2 - (x3 - x1) / 8.0, q2y = y2 - (y3 - y1) / 8.0;
  // y is evaluated once, at the parameter of the last x evaluation: the same
  // value the search would have returned, at half the work per step.
  double s = 1.0, step = 1.0, a = 0.0, b = 0.0, c = 0.0, d = 1.0;
  for (int i = 0; i < 10; ++i)
  {
    const double u = 1.0 - s;
    a = u * u * u, b = 3.0 * s * u * u, c = 3.0 * s * s * u, d = s * s * s;
    const double bx = a * x1 + b * q1x + c * q2x + d * x2;
    if (std::fabs(bx - x) < 0.01)
      break;
    step *= 0.5;
    s += x > bx ? step : -step;
  }
  return a * y1 + b * q1y + c * q2y + d * y2;
}

namespace
{
// The curve at x outside its points (x < xs[0] or x > xs[n - 1]): the straight
// line through the two nearest points, held within [lo, hi], the range of the
// points' own values. Unheld, a steep first step (a high-passed fingerprint)
// would climb by hundreds of dB towards 0 Hz.
double Extrapolate(const double* xs, const double* ys, int n, double x, double lo, double hi) noexcept
{
  double line;
  if (x < xs[0])
  {
    const double s = (ys[1] - ys[0]) / (xs[1] - xs[0]);
    line = ys[1] - s * xs[1] + s * x;
  }
  else
  {
    const double s = (ys[n - 1] - ys[n - 2]) / (xs[n - 1] - xs[n - 2]);
    line = ys[n - 1] - s * xs[n - 1] + s * x;
  }
  return std::clamp(line, lo, hi);
}
} // namespace

double InterpolateCurve(const double* xs, const double* ys, int n, double x) noexcept
{
  if (n < 2 || std::isnan(x))
    return 0.0;
  if (x < xs[0] || x > xs[n - 1])
  {
    const auto [lo, hi] = std::minmax_element(ys, ys + n);
    return Extrapolate(xs, ys, n, x, *lo, *hi);
  }
  int c = 0;
  for (int i = 0; i <= n - 2; ++i)
  {
    if (xs[i] <= x && x <= xs[i + 1])
      c = i;
  }
  const int i0 = c == 0 ? c : c - 1;
  const int i3 = c + 2 == n ? c + 1 : c + 2;
  return InterpolateCubic4(x, xs[i0], xs[c], xs[c + 1], xs[i3], ys[i0], ys[c], ys[c + 1], ys[i3]);
}

void RotateBuffer(double* x, int n, int k) noexcept
{
  if (n <= 0)
    return;
  k %= n;
  if (k < 0)
    k += n;
  if (k == 0)
    return;
  std::rotate(x, x + (n - k), x + n);
}

void ApplyFIRWindow(double* fir, int n, int type)
{
  if (n <= 0)
    return;
  if (type == 0)
  {
    const std::vector<double> w = MakeWindow(2 * n, kWindowSincTaper, false);
    for (int i = 0; i < n; ++i)
      fir[i] *= w[static_cast<size_t>(n + i)];
  }
  else if (type == 1)
  {
    const std::vector<double> w = MakeWindow(n, kWindowSincTaper, false);
    for (int i = 0; i < n; ++i)
      fir[i] *= w[static_cast<size_t>(i)];
  }
  else if (type == 2)
  {
    const std::vector<double> w = MakeWindow(n, kWindowSincTaper, false);
    const int m = n / 2;
    for (int i = 0; i < m; ++i)
    {
      fir[i] *= w[static_cast<size_t>(m + i)];
      fir[m + i] *= w[static_cast<size_t>(i)];
    }
  }
}

void ResampleLinear(const double* src, int srcLen, double srcRate, double* dst, int dstLen,
                    double dstRate) noexcept
{
  if (srcLen == dstLen)
  {
    std::copy_n(src, std::max(0, srcLen), dst);
    return;
  }
  const double step = srcRate / dstRate;
  double pos = 0.0;
  for (int i = 0; i < dstLen; ++i)
  {
    const double jd = std::trunc(pos);
    if (jd >= 0.0 && jd < srcLen)
    {
      const int j = static_cast<int>(jd);
      const double frac = pos - std::floor(pos);
      double v = (1.0 - frac) * src[j];
      if (j + 1 < srcLen)
        v += frac * src[j + 1];
      dst[i] = v * step;
      pos += step;
    }
    else
    {
      dst[i] = 0.0;
    }
  }
}

void CFIRDesigner::SFFTWFree::operator()(void* p) const noexcept
{
  fftw_free(p);
}

void CFIRDesigner::LimitVectorWidth(int doubles) noexcept
{
  mMaxVectorWidth = doubles;
}

void CFIRDesigner::Prepare(int count)
{
  const int n = NextPowerOfTwo(std::max(count, 2));
  const int h = n / 2;
  mSize = 0;
  mDB.assign(static_cast<size_t>(h + 1), 0.0);
  mH.assign(static_cast<size_t>(n), {});
  mReal.reset(fftw_alloc_real(static_cast<size_t>(n)));
  mBins.reset(reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(static_cast<size_t>(h + 1))));
  GetComplexPlan(n, true);
  const bool planned = GetRealForwardPlan(n) && GetRealInversePlan(n);
  if (mReal && mBins && planned)
    mSize = n;
}

void CFIRDesigner::SampleCurve(const double* xs, const double* ys, int bands, double df, int h) noexcept
{
  // The bins ascend, so the curve's segment is found by walking forward
  // (InterpolateCurve's search, done once for all bins). Bins inside the
  // curve are evaluated kCubicLanes at a time by EvaluateCubics; their lanes
  // are filled bin by bin, so bins outside in between are fine.
  double* out = mDB.data();
  const FEvaluateCubics evaluateCubics = ChooseEvaluateCubics(mMaxVectorWidth);
  SCubicLanes lanes;
  int filled = 0;
  int c = 0;
  const auto [lo, hi] = std::minmax_element(ys, ys + bands);
  for (int k = 0; k <= h; ++k)
  {
    const double x = std::min(k * df, kHighestDesignHz);
    if (x < xs[0] || x > xs[bands - 1])
    {
      out[k] = Extrapolate(xs, ys, bands, x, *lo, *hi);
      continue;
    }
    while (c + 1 <= bands - 2 && xs[c + 1] <= x)
      ++c;
    const int i0 = c == 0 ? c : c - 1;
    const int i3 = c + 2 == bands ? c + 1 : c + 2;
    lanes.Set(filled, k, x, xs[i0], xs[c], xs[c + 1], xs[i3], ys[i0], ys[c], ys[c + 1], ys[i3]);
    if (++filled == kCubicLanes)
    {
      evaluateCubics(lanes, out);
      filled = 0;
    }
  }
  if (filled > 0)
  {
    // Idle lanes repeat the last bin.
    for (int j = filled; j < kCubicLanes; ++j)
      lanes.Copy(j, filled - 1);
    evaluateCubics(lanes, out);
  }
}

void CFIRDesigner::Design(double* fir, int count, const double* bandFreqs, const double* bandDB, int bands,
                          double fs, bool linear) noexcept
{
  if (count <= 0)
    return;
  const int n = NextPowerOfTwo(count);
  if (bands < 2 || n > mSize || n < 2)
  {
    std::fill(fir, fir + count, 0.0);
    fir[0] = 1.0;
    return;
  }
  const int h = n / 2;
  const double scale = 1.0 / n;
  const int offset = (n - count) / 2;
  SampleCurve(bandFreqs, bandDB, bands, fs / n, h);
  const double* db = mDB.data();

  if (linear)
  {
    // Zero phase: the real, even spectrum through the complex inverse
    // transform, so the taps are exactly FFTInverse's.
    std::complex<double>* H = mH.data();
    for (int k = 0; k <= h; ++k)
      H[k] = {DBToAmp(db[k]), 0.0};
    for (int k = h + 1; k < n; ++k)
      H[k] = H[n - k];
    Execute(H, n, true);
    for (int i = 0; i < count; ++i)
      fir[i] = H[offset + i].real() * scale;
    return;
  }

  // Minimum phase from the real cepstrum: the phase is the negated Hilbert
  // transform of the log magnitude. A gain of 0 is floored at the -144 dB
  // amplitude inside the logarithm only; above it log(DBToAmp(d)) is d in
  // nepers.
  //
  // The log magnitude L is real and even, so its transform, the cepstrum c, is
  // real and even too: c[j] = Re R2C(L)[j]. Folding c onto its causal half
  // doubles c[1 .. h-1] and drops the rest; the imaginary part of the folded
  // cepstrum's inverse transform, the phase's negative, is
  //   (2/n) sum_{j=1}^{h-1} c[j] sin(2 pi j k / n) = -(2/n) Im R2C(c')[k]
  // with c' = c[1 .. h-1] and zeros elsewhere. The Hermitian result then goes
  // through one real inverse transform.
  double* real = mReal.get();
  auto* bins = reinterpret_cast<fftw_complex*>(mBins.get());
  const fftw_plan forward = GetRealForwardPlan(n);
  const double logFloor = std::log(kMinAmplitude);
  for (int k = 0; k <= h; ++k)
    real[k] = db[k] <= kMinDB ? logFloor : db[k] * kNepersPerDB;
  for (int k = h + 1; k < n; ++k)
    real[k] = real[n - k];
  fftw_execute_dft_r2c(forward, real, bins);

  real[0] = 0.0;
  for (int j = 1; j < h; ++j)
    real[j] = bins[j][0];
  std::fill(real + h, real + n, 0.0);
  fftw_execute_dft_r2c(forward, real, bins);

  const double phaseScale = 2.0 * scale;
  for (int k = 0; k <= h; ++k)
  {
    const double phi = bins[k][1] * phaseScale;
    double sine = 0.0, cosine = 1.0;
    ::sincos(phi, &sine, &cosine); // one call for both: the design runs on the audio thread
    const double a = DBToAmp(db[k]);
    bins[k][0] = a * cosine;
    bins[k][1] = a * sine;
  }
  fftw_execute_dft_c2r(GetRealInversePlan(n), bins, real);
  for (int i = 0; i < count; ++i)
    fir[i] = real[offset + i] * scale;
}
