#pragma once
// Level conversions between linear amplitude and dB with the -144 dB floor.
// Pure functions: any thread, the audio thread included.

#include <cmath>

inline constexpr double kMinAmplitude = 6.309e-8; // at or below this a level is kMinDB
inline constexpr double kMinDB = -144.0;

// 20 log10 |x|, or exactly kMinDB when |x| <= kMinAmplitude (NaN included).
inline double AmpToDB(double x) noexcept
{
  const double a = std::fabs(x);
  return a > kMinAmplitude ? std::log(a) * 8.685889638065037 : kMinDB;
}

// 10^(d / 20), or exactly 0 when d <= kMinDB.
inline double DBToAmp(double d) noexcept
{
  return d <= kMinDB ? 0.0 : std::exp(d * 0.11512925464970228);
}
