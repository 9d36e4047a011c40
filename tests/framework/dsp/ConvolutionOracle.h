#pragma once
// Signals, filters and the direct-convolution oracle shared by the convolution
// engine tests.

#include "framework/dsp/ConvolutionEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using Signal = std::vector<double>;

struct SStereo
{
  Signal mL, mR;
  const Signal& operator[](int c) const { return c ? mR : mL; }
  Signal& operator[](int c) { return c ? mR : mL; }
};

inline Signal RandomSignal(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Signal s(static_cast<size_t>(n));
  for (double& v : s)
    v = dist(rng);
  return s;
}

// Random taps under a decaying envelope, like a real correction filter.
inline Signal RandomImpulse(int n, unsigned seed)
{
  Signal h = RandomSignal(n, seed);
  for (int i = 0; i < n; ++i)
    h[static_cast<size_t>(i)] *= std::exp(-3.0 * i / n);
  return h;
}

// Output sample t of filter h over input x, summed term by term.
inline double Direct(const Signal& h, const Signal& x, int64_t t)
{
  double sum = 0.0;
  const int64_t taps = std::min<int64_t>(static_cast<int64_t>(h.size()), t + 1);
  for (int64_t i = 0; i < taps; ++i)
    sum += h[static_cast<size_t>(i)] * x[static_cast<size_t>(t - i)];
  return sum;
}

inline void Load(WDL_ImpulseBuffer& buffer, const Signal& left, const Signal& right)
{
  buffer.SetNumChannels(2);
  ASSERT_EQ(buffer.SetLength(static_cast<int>(left.size())), static_cast<int>(left.size()));
  std::copy(left.begin(), left.end(), buffer.GetChannel(0));
  std::copy(right.begin(), right.end(), buffer.GetChannel(1));
}
