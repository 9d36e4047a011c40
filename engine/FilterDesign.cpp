#include "engine/FilterDesign.h"

#include "engine/Window.h"
#include "framework/dsp/FFTPlans.h"

#include <algorithm>
#include <cmath>

namespace
{
// dB to amplitude: e^(d x kDBToLn) = 10^(d / 20); a level at or below
// kSilenceDB is silence.
constexpr double kDBToLn = 0.11512925464970228;
constexpr double kSilenceDB = -144.0;
// The -144 dB amplitude: the floor of a magnitude inside the logarithm of the
// minimum-phase design, where a gain of exactly 0 would make ln infinite.
constexpr double kLogFloor = 6.309573444801929e-8;
// Bins above this frequency take the curve's value here: the band layout ends
// at 22 kHz, and extrapolating its last segment up to a high rate's Nyquist
// frequency would give corrections of hundreds of dB.
constexpr double kTopFrequency = 24000.0;

int PowerOfTwoAtLeast(int count)
{
  int n = 1;
  while (n < count)
    n <<= 1;
  return n;
}

bool IsPowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }
} // namespace

double InterpolateCubic4(double x, double x0, double x1, double x2, double x3, double y0, double y1,
                         double y2, double y3)
{
  const double q1x = x1 + (x2 - x0) / 8.0, q1y = y1 + (y2 - y0) / 8.0;
  const double q2x = x2 - (x3 - x1) / 8.0, q2y = y2 - (y3 - y1) / 8.0;
  // The bisection evaluates x(s) in power form (three multiply-adds); the
  // result y(s) is evaluated once, in Bernstein form, so s = 1 gives y2 exactly.
  const double a1 = 3.0 * (q1x - x1), a2 = 3.0 * (x1 - 2.0 * q1x + q2x), a3 = x2 - x1 + 3.0 * (q1x - q2x);
  double s = 1.0, step = 1.0, evaluated = 1.0;
  for (int i = 0; i < 10; ++i)
  {
    evaluated = s;
    const double bx = x1 + s * (a1 + s * (a2 + s * a3));
    if (std::fabs(bx - x) < 0.01)
      break;
    step /= 2.0;
    // x == bx cannot reach here (it met the tolerance); copysign keeps the
    // unpredictable direction out of the branch predictor.
    s += std::copysign(step, x - bx);
  }
  const double r = 1.0 - evaluated;
  return r * r * r * y1 + 3.0 * evaluated * r * r * q1y + 3.0 * evaluated * evaluated * r * q2y
         + evaluated * evaluated * evaluated * y2;
}

double InterpolateCurve(const double* xs, const double* ys, int n, double x)
{
  if (n <= 0 || std::isnan(x))
    return 0.0;
  if (n == 1)
    return ys[0];
  if (x < xs[0])
  {
    const double s = (ys[1] - ys[0]) / (xs[1] - xs[0]);
    return ys[1] - s * xs[1] + s * x;
  }
  if (x > xs[n - 1])
  {
    const double s = (ys[n - 1] - ys[n - 2]) / (xs[n - 1] - xs[n - 2]);
    return ys[n - 1] - s * xs[n - 1] + s * x;
  }
  // The last segment start at or below x; x == xs[n - 1] stays in the last segment.
  const int c = static_cast<int>(std::upper_bound(xs, xs + n - 1, x) - xs) - 1;
  const int i0 = c == 0 ? c : c - 1;
  const int i3 = c + 2 == n ? c + 1 : c + 2;
  return InterpolateCubic4(x, xs[i0], xs[c], xs[c + 1], xs[i3], ys[i0], ys[c], ys[c + 1], ys[i3]);
}

void FFTForward(std::complex<double>* data, int n)
{
  if (!IsPowerOfTwo(n))
    return;
  if (fftw_plan plan = GetComplexPlan(n, false))
    fftw_execute_dft(plan, reinterpret_cast<fftw_complex*>(data), reinterpret_cast<fftw_complex*>(data));
}

void FFTInverse(std::complex<double>* data, int n)
{
  if (!IsPowerOfTwo(n))
    return;
  if (fftw_plan plan = GetComplexPlan(n, true))
  {
    fftw_execute_dft(plan, reinterpret_cast<fftw_complex*>(data), reinterpret_cast<fftw_complex*>(data));
    const double scale = 1.0 / n;
    for (int i = 0; i < n; ++i)
      data[i] *= scale;
  }
}

void RotateBuffer(double* x, int n, int k)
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
  if (n <= 0 || type < 0 || type > 2)
    return;
  if (type == 0)
  {
    const std::vector<double> w = MakeWindow(2 * n, kWindowSincTaper, false);
    for (int i = 0; i < n; ++i)
      fir[i] *= w[static_cast<size_t>(n + i)];
    return;
  }
  const std::vector<double> w = MakeWindow(n, kWindowSincTaper, false);
  if (type == 1)
  {
    for (int i = 0; i < n; ++i)
      fir[i] *= w[static_cast<size_t>(i)];
    return;
  }
  const int m = n / 2;
  for (int i = 0; i < m; ++i)
  {
    fir[i] *= w[static_cast<size_t>(m + i)];
    fir[m + i] *= w[static_cast<size_t>(i)];
  }
}

void ResampleLinear(const double* src, int srcLen, double srcRate, double* dst, int dstLen, double dstRate)
{
  if (dstLen <= 0)
    return;
  if (srcLen == dstLen)
  {
    std::copy(src, src + srcLen, dst);
    return;
  }
  const double step = srcRate / dstRate;
  if (srcLen <= 0 || !(srcRate > 0.0) || !(dstRate > 0.0) || !std::isfinite(step) || !(step > 0.0))
  {
    std::fill(dst, dst + dstLen, 0.0);
    return;
  }
  double pos = 0.0;
  for (int i = 0; i < dstLen; ++i)
  {
    if (pos >= srcLen)
    {
      dst[i] = 0.0;
      continue;
    }
    const int j = static_cast<int>(pos);
    const double frac = pos - std::floor(pos);
    double v = (1.0 - frac) * src[j];
    if (j + 1 < srcLen)
      v += frac * src[j + 1];
    dst[i] = v * step;
    pos += step;
  }
}

void CFIRDesigner::Prepare(int count)
{
  const int n = PowerOfTwoAtLeast(std::max(count, 1));
  if (static_cast<int>(mSpectrum.size()) < n)
  {
    mSpectrum.assign(static_cast<size_t>(n), {});
    mCepstrum.assign(static_cast<size_t>(n), {});
  }
  GetComplexPlan(n, false);
  GetComplexPlan(n, true);
}

void CFIRDesigner::DesignFIR(double* fir, int count, const SCurve* correction, bool linear, double sampleRate)
{
  if (count <= 0)
    return;
  Prepare(count);
  const int n = PowerOfTwoAtLeast(count);
  const int h = n / 2;
  const double df = sampleRate / n;
  std::complex<double>* spectrum = mSpectrum.data();

  int bands = 0;
  if (correction)
    bands = std::min({correction->mCount, static_cast<int>(correction->mFreq.size()),
                      static_cast<int>(correction->mMag.size())});
  for (int k = 0; k <= h; ++k)
  {
    const double f = std::min(k * df, kTopFrequency);
    const double d = bands > 0 ? InterpolateCurve(correction->mFreq.data(), correction->mMag.data(), bands, f) : 0.0;
    spectrum[k] = {d > kSilenceDB ? std::exp(d * kDBToLn) : 0.0, 0.0};
  }
  for (int k = h + 1; k < n; ++k)
    spectrum[k] = spectrum[n - k];

  if (!linear && n >= 2)
  {
    // The gains are real and even, so the phase is odd: logarithms and
    // phases are computed for bins 0 .. h and mirrored.
    std::complex<double>* cepstrum = mCepstrum.data();
    for (int k = 0; k <= h; ++k)
      cepstrum[k] = {std::log(std::max(spectrum[k].real(), kLogFloor)), 0.0};
    for (int k = h + 1; k < n; ++k)
      cepstrum[k] = cepstrum[n - k];
    FFTForward(cepstrum, n);
    for (int k = 1; k < h; ++k)
      cepstrum[k] *= 2.0;
    for (int k = h + 1; k < n; ++k)
      cepstrum[k] = 0.0;
    FFTInverse(cepstrum, n);
    for (int k = 0; k <= h; ++k)
    {
      const double phi = -cepstrum[k].imag();
      spectrum[k] = spectrum[k].real() * std::complex<double>(std::cos(phi), std::sin(phi));
    }
    for (int k = h + 1; k < n; ++k)
      spectrum[k] = std::conj(spectrum[n - k]);
  }

  FFTInverse(spectrum, n);
  const int first = (n - count) / 2;
  for (int i = 0; i < count; ++i)
    fir[i] = spectrum[first + i].real();
}
