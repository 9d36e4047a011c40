/*
 * Builds window tables for the analyser and the FIR taper. MakeWindow sends the Kaiser codes to
 * MakeKaiserWindow, which evaluates BesselI0. For every other code it fills the table from
 * WindowValue at phase x = 2πi/(n-1). With `normalise` set, both paths scale the table so its
 * values sum to 1.
 */
#include "engine/Window.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function I0 by its power series; stops after the first term
// smaller than sum * 1e-21 (the first term is always added).
double BesselI0(double x)
{
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1;; ++k)
  {
    // Each term is the previous one times (x/2k)^2, so term k is (x/2)^(2k)/(k!)^2. For x = 2 the
    // terms are 1, 1, 1/4, 1/36, ..., and the sum after two loop passes is 2.25.
    const double f = x / 2.0 / k;
    term *= f * f;
    sum += term;
    // The stop test is relative to the sum so far. With x = 0 the first term is 0, so the loop
    // ends at once and the result is 1.
    if (term < sum * 1e-21)
      break;
  }
  return sum;
}

double WindowValue(int type, int i, int n, double x)
{
  switch (type)
  {
    case kWindowBlackman:
      return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    case kWindowRectangular:
      return 1.0;
    case kWindowHann:
      return 0.5 - 0.5 * std::cos(x);
    case kWindowBartlett:
      // A triangle peaking at 1 at the centre (n-1)/2 and reaching 0 at i = 0 and i = n-1. For n =
      // 5 and i = 1 it gives 1 - 1*2/4 = 0.5.
      return 1.0 - std::abs(i - 0.5 * (n - 1)) * 2.0 / (n - 1);
    case kWindowBlackmanHarris4:
      return 0.358750287312166 - 0.4882901074726 * std::cos(x) + 0.141279712970519 * std::cos(2.0 * x)
             - 0.011679892244715 * std::cos(3.0 * x);
    case kWindowFlatTop:
      return 1.0 - 1.93 * std::cos(x) + 1.29 * std::cos(2.0 * x) - 0.388 * std::cos(3.0 * x)
             + 0.028 * std::cos(4.0 * x);
    case kWindowHannSquared:
    {
      const double h = 0.5 - 0.5 * std::cos(x);
      return h * h;
    }
    case kWindowSincTaper:
    {
      const double u = (i - 0.5 * n) / kPi * 0.25;
      return std::abs(u) < 1e-14 ? 1.0 : std::sin(u) / u;
    }
    case kWindowBlackmanHarris7:
      return 0.2712203605850388 - 0.4334446123274422 * std::cos(x) + 0.2180041228929303 * std::cos(2.0 * x)
             - 0.06578534329560609 * std::cos(3.0 * x) + 0.01076186730534183 * std::cos(4.0 * x)
             - 0.0007700127105808265 * std::cos(5.0 * x) + 0.00001368088305992921 * std::cos(6.0 * x);
    // Hamming, for code 0 and for every code not listed above.
    default:
      return 0.53836 - 0.46164 * std::cos(x);
  }
}

double KaiserAlpha(int type)
{
  switch (type)
  {
    case kWindowKaiser4: return 4.0;
    case kWindowKaiser5: return 5.0;
    case kWindowKaiser6: return 6.0;
    case kWindowKaiser8: return 8.0;
    // A result of 0 tells MakeWindow that the type is not a Kaiser window.
    default: return 0.0;
  }
}
} // namespace

double* MakeKaiserWindow(double* w, int n, double alpha, bool normalise)
{
  if (n < 2)
  {
    if (n == 1)
      w[0] = 1.0;
    return w;
  }
  // Dividing by I0(alpha) makes the sample with t = 0 (r = 1) exactly 1 before any normalising.
  const double i0Alpha = BesselI0(alpha);
  // For n = 5, h = 2, so t runs from -0.5 to 0.5 and r never drops below about 0.866. The end
  // samples are therefore I0(0.866 alpha)/I0(alpha), not 0.
  const int h = n / 2;
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
  {
    const double t = static_cast<double>(i - h) / (n - 1);
    const double r = std::sqrt(1.0 - t * t);
    w[i] = BesselI0(alpha * r) / i0Alpha;
    sum += w[i];
  }
  if (normalise)
  {
    // Every sample is I0(...)/I0(alpha) with I0 at least 1, so the sum is positive.
    const double scale = 1.0 / sum;
    for (int i = 0; i < n; ++i)
      w[i] *= scale;
  }
  return w;
}

std::vector<double> MakeWindow(int n, int type, bool normalise)
{
  // The window formulas divide by n - 1: a single value is 1, no value is none.
  if (n < 2)
    return std::vector<double>(n == 1 ? 1 : 0, 1.0);
  std::vector<double> w(static_cast<size_t>(n));
  if (const double alpha = KaiserAlpha(type); alpha > 0.0)
  {
    MakeKaiserWindow(w.data(), n, alpha, normalise);
    return w;
  }
  // The step puts x on 0 .. 2π over the n samples, so the first and last samples are equal. Hann,
  // for example, is 0 at both ends.
  const double step = 2.0 * kPi / (n - 1);
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
  {
    w[i] = WindowValue(type, i, n, i * step);
    sum += w[i];
  }
  if (normalise)
  {
    const double scale = 1.0 / sum;
    for (double& v : w)
      v *= scale;
  }
  return w;
}
