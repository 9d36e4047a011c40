#pragma once
// Stereo test signals at 48 kHz for the tests that load the built plug-in, and
// the measures they read its output with.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace module_signals {

using Channels = std::vector<std::vector<double>>;

constexpr double kSignalRate = 48000.0;

// Amplitude of the frequency `hz` in x (a whole number of cycles is not
// needed: the window is long against the period).
inline double Amplitude(const std::vector<double>& x, double hz)
{
  double re = 0.0, im = 0.0;
  const double w = 2.0 * std::numbers::pi * hz / kSignalRate;
  for (size_t i = 0; i < x.size(); ++i)
  {
    re += x[i] * std::cos(w * static_cast<double>(i));
    im += x[i] * std::sin(w * static_cast<double>(i));
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// The same Gaussian noise on both channels; with `lowpass` > 0 through a
// one-pole low-pass of that coefficient.
inline Channels Noise(size_t n, double lowpass, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> dist(0.0, 0.1);
  Channels x(2, std::vector<double>(n));
  double state = 0.0;
  for (size_t i = 0; i < n; ++i)
  {
    const double v = dist(rng);
    state = lowpass > 0.0 ? state + lowpass * (v - state) : v;
    x[0][i] = x[1][i] = state;
  }
  return x;
}

inline Channels TwoTones(size_t n, double lowHz, double highHz)
{
  Channels x(2, std::vector<double>(n));
  for (size_t i = 0; i < n; ++i)
  {
    const double t = static_cast<double>(i) / kSignalRate;
    x[0][i] = x[1][i] =
      0.01 * (std::sin(2.0 * std::numbers::pi * lowHz * t) + std::sin(2.0 * std::numbers::pi * highHz * t));
  }
  return x;
}

// High-tone gain minus low-tone gain, in dB, of `out` against the
// TwoTones(…, 200, 8000) it came from, over their last half second.
inline double TiltOfTwoTones(const Channels& tones, const Channels& out)
{
  const std::vector<double> in(tones[0].end() - 24000, tones[0].end());
  const std::vector<double> o(out[0].end() - 24000, out[0].end());
  const double low = 20.0 * std::log10(Amplitude(o, 200.0) / Amplitude(in, 200.0));
  const double high = 20.0 * std::log10(Amplitude(o, 8000.0) / Amplitude(in, 8000.0));
  return high - low;
}

// Gain in dB at `hz` of the one-pole low-pass y += a (x - y) that Noise uses.
inline double OnePoleLowpassDB(double hz, double a)
{
  const double w = 2.0 * std::numbers::pi * hz / kSignalRate;
  const double re = 1.0 - (1.0 - a) * std::cos(w), im = (1.0 - a) * std::sin(w);
  return 20.0 * std::log10(a / std::hypot(re, im));
}

} // namespace module_signals
