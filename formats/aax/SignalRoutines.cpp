/*
 * Provides small helpers for interleaved and per-channel double buffers: channel copies, polar and
 * rectangular conversion of value pairs, phase unwrapping, sinc, logarithms in any base and cubic
 * Bezier points. Both conversions share one pair-walking template, which chooses the walking
 * direction so that a conversion within one buffer reads each pair before it overwrites it.
 */
#include "formats/aax/SignalRoutines.h"

#include <cmath>
#include <cstring>
#include <numbers>

void CopyChannelBuffers(const double* const* sources, double* const* destinations, int frames, int channels,
                        int offset) noexcept
{
  if (!sources || !destinations)
    return;
  for (int ch = 0; ch < channels; ++ch)
    CopyChannelBuffer(sources[ch], destinations[ch], frames, offset);
}

void CopyChannelBuffer(const double* source, double* destination, int frames, int offset) noexcept
{
  if (!source || !destination || frames <= 0)
    return;
  // memmove allows source and destination to overlap. The destination needs room for offset +
  // frames values.
  std::memmove(destination + offset, source, static_cast<size_t>(frames) * sizeof(double));
}

double Sinc(double x) noexcept
{
  // The threshold avoids 0 / 0 at x = 0.
  return std::fabs(x) < 1e-14 ? 1.0 : std::sin(x) / x;
}

namespace
{
template <class Convert>
void ConvertPairs(const double* source, int sourceStart, double* destination, int destinationStart, int n,
                  Convert convert) noexcept
{
  // An odd n leaves the last value unconverted.
  const int pairs = n / 2;
  const double* src = source + sourceStart;
  double* dst = destination + destinationStart;
  auto one = [&](int k) {
    // Both inputs are read into locals before convert writes, so a conversion in place at the same
    // start works.
    const double a = src[2 * k];
    const double b = src[2 * k + 1];
    convert(a, b, dst[2 * k], dst[2 * k + 1]);
  };
  if (source == destination && sourceStart < destinationStart)
    for (int k = pairs - 1; k >= 0; --k)
      one(k);
  else
    for (int k = 0; k < pairs; ++k)
      one(k);
}
} // namespace

void PolarToRect(const double* source, int sourceStart, double* destination, int destinationStart, int n) noexcept
{
  ConvertPairs(source, sourceStart, destination, destinationStart, n, [](double mag, double phase, double& re, double& im) {
    re = mag * std::cos(phase);
    im = mag * std::sin(phase);
  });
}

void RectToPolar(const double* source, int sourceStart, double* destination, int destinationStart, int n) noexcept
{
  ConvertPairs(source, sourceStart, destination, destinationStart, n, [](double re, double im, double& mag, double& phase) {
    mag = std::sqrt(re * re + im * im);
    phase = std::atan2(im, re);
  });
}

double LogBase(double a, double b) noexcept
{
  // LogBase(8, 2) is about 3; the result is rounded, not exact.
  return std::log(a) / std::log(b);
}

void UnwrapPhase(double* phases, int n) noexcept
{
  if (!phases || n < 2)
    return;
  constexpr double kPi = std::numbers::pi;
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  double correction = 0.0;
  // Each difference is read before the value after it is corrected.
  double previous = phases[0];
  for (int i = 0; i + 1 < n; ++i)
  {
    const double d = phases[i + 1] - previous;
    previous = phases[i + 1];
    // Maps d into [-pi, pi).
    double dm = (d + kPi) - kTwoPi * std::floor((d + kPi) / kTwoPi) - kPi;
    // A jump of exactly +pi is kept at +pi rather than turned into -pi.
    if (dm == -kPi && d > 0.0)
      dm = kPi;
    // Phases 3.0 and -3.0 give d = -6.0 and dm of about 0.283, so c is about 6.283 and the second
    // phase becomes about 3.283. A jump under pi gets no correction.
    const double c = std::fabs(d) < kPi ? 0.0 : dm - d;
    // The correction accumulates, so every later value is shifted by all the earlier jumps.
    correction += c;
    phases[i + 1] += correction;
  }
}

SPoint3 CubicBezierPoint(const SPoint3& p0, const SPoint3& p1, const SPoint3& p2, const SPoint3& p3,
                         double t) noexcept
{
  // The four weights sum to 1. t = 0 gives p0, t = 1 gives p3, and t outside [0, 1] extrapolates.
  const double u = 1.0 - t;
  const double a = u * u * u;
  const double b = 3.0 * t * u * u;
  const double c = 3.0 * t * t * u;
  const double d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y,
          a * p0.z + b * p1.z + c * p2.z + d * p3.z};
}
