#pragma once
// Power-of-two arithmetic for transform and buffer sizes: the one home of these
// for the engine and the framework's DSP. Pure; any thread.

#include <cstdint>

// True for 2, 4, 8, ...; 1 is no transform size.
constexpr bool IsPowerOfTwo(int64_t n) noexcept
{
  return n >= 2 && (n & (n - 1)) == 0;
}

// The smallest l with 2^l >= n; 0 for n <= 1. n at most 2^62.
constexpr int CeilLog2(int64_t n) noexcept
{
  int l = 0;
  while ((int64_t{1} << l) < n)
    ++l;
  return l;
}

// log2 of a power of two of at least 2; -1 for any other n.
constexpr int Log2OfPowerOfTwo(int64_t n) noexcept
{
  return IsPowerOfTwo(n) ? CeilLog2(n) : -1;
}

// The smallest power of two >= n, at least 1 and at most `limit` (itself a
// power of two, 2^30 by default).
constexpr int NextPowerOfTwo(int64_t n, int limit = 1 << 30) noexcept
{
  int p = 1;
  while (p < n && p < limit)
    p <<= 1;
  return p;
}
