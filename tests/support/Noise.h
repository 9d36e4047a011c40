#pragma once
// Deterministic white noise for tests: the same seed gives the same samples.

#include <cstddef>
#include <cstdint>
#include <vector>

// n samples in [-a, a].
inline std::vector<double> Noise(size_t n, double a, uint32_t seed)
{
  std::vector<double> v(n);
  uint32_t s = seed;
  for (double& x : v)
  {
    s = s * 1664525u + 1013904223u;
    x = a * (static_cast<double>(s >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0);
  }
  return v;
}
