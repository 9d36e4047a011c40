/*
 * Checks the plus-sign complex FFT on interleaved real and imaginary doubles. Both the free
 * FFTComplexInPlace and a CComplexFFT plan, with and without AVX, are compared bin by bin with a
 * long-double naive DFT, relative to the largest reference magnitude. Sizes that are not powers of
 * two of at least 2 must leave the data untouched and make Init fail with Size 0. The plan's
 * bit-reversed-input and product entry points must match Transform exactly, and AllocBuffers2D is
 * checked for the shape and zeroing of what it returns.
 */
#include "engine/Buffers.h"
#include "engine/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Cplx = std::complex<long double>;

// X[k] = sum_j x[j] e^(+2 pi i j k / n), in long double with exact phase indices.
Cplx NaiveBin(const std::vector<double>& x, int n, int k)
{
  const long double pi = 3.141592653589793238462643383279L;
  Cplx sum = 0;
  for (int j = 0; j < n; ++j)
  {
    // Reducing j·k modulo n before scaling keeps the phase in [0, 2π), so large j·k products lose
    // no precision in the cosine and sine.
    const long double phase = 2 * pi * static_cast<long double>((static_cast<long long>(j) * k) % n) / n;
    sum += Cplx(x[2 * j], x[2 * j + 1]) * Cplx(std::cos(phase), std::sin(phase));
  }
  return sum;
}

std::vector<double> RandomComplex(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(2 * static_cast<size_t>(n));
  for (double& v : x)
    v = dist(rng);
  return x;
}

// Largest deviation from the naive DFT relative to the largest bin magnitude.
double RelativeError(const std::vector<double>& input, const std::vector<double>& output, int n,
                     const std::vector<int>& bins)
{
  double worst = 0.0, scale = 0.0;
  for (int k : bins)
  {
    const Cplx ref = NaiveBin(input, n, k);
    scale = std::max(scale, static_cast<double>(std::abs(ref)));
    worst = std::max(worst, static_cast<double>(std::abs(ref - Cplx(output[2 * k], output[2 * k + 1]))));
  }
  return worst / scale;
}

std::vector<int> AllBins(int n)
{
  std::vector<int> bins(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    bins[k] = k;
  return bins;
}

TEST(FFTComplexInPlace, MatchesNaiveDFTForEveryPowerOfTwoUpTo1024)
{
  for (int n = 2; n <= 1024; n *= 2)
  {
    SCOPED_TRACE(n);
    const std::vector<double> input = RandomComplex(n, static_cast<unsigned>(n));
    std::vector<double> free = input;
    FFTComplexInPlace(free.data(), n);
    EXPECT_LT(RelativeError(input, free, n, AllBins(n)), 1e-12);

    for (bool allowAvx : {true, false})
    {
      CComplexFFT plan;
      ASSERT_TRUE(plan.Init(n, allowAvx));
      std::vector<double> planned = input;
      plan.Transform(planned.data());
      EXPECT_LT(RelativeError(input, planned, n, AllBins(n)), 1e-12) << allowAvx;
    }
  }
}

TEST(FFTComplexInPlace, LargeSizesMatchNaiveBins)
{
  for (int n : {16384, 65536})
  {
    SCOPED_TRACE(n);
    const std::vector<double> input = RandomComplex(n, 7);
    // Each naive bin costs O(n), so at these sizes only the edges, one interior bin and the
    // neighbours of n/2 are checked.
    const std::vector<int> bins = {0, 1, 2, 777, n / 2 - 1, n / 2, n / 2 + 3, n - 1};
    std::vector<double> free = input;
    FFTComplexInPlace(free.data(), n);
    EXPECT_LT(RelativeError(input, free, n, bins), 1e-12);
    for (bool allowAvx : {true, false})
    {
      CComplexFFT plan;
      ASSERT_TRUE(plan.Init(n, allowAvx));
      std::vector<double> planned = input;
      plan.Transform(planned.data());
      EXPECT_LT(RelativeError(input, planned, n, bins), 1e-12) << allowAvx;
    }
  }
}

TEST(FFTComplexInPlace, ImpulseConstantAndPlusSignKernel)
{
  const int n = 64;
  std::vector<double> impulse(2 * n, 0.0);
  impulse[0] = 1.0;
  FFTComplexInPlace(impulse.data(), n);
  for (int k = 0; k < n; ++k)
  {
    EXPECT_NEAR(impulse[2 * k], 1.0, 1e-15);
    EXPECT_NEAR(impulse[2 * k + 1], 0.0, 1e-15);
  }

  std::vector<double> constant(2 * n, 0.0);
  for (int j = 0; j < n; ++j)
    constant[2 * j] = 1.0;
  FFTComplexInPlace(constant.data(), n);
  EXPECT_NEAR(constant[0], n, 1e-12);
  for (int k = 1; k < n; ++k)
    EXPECT_NEAR(std::hypot(constant[2 * k], constant[2 * k + 1]), 0.0, 1e-12);

  // e^(-2 pi i j / n) lands in bin 1 only with the plus-sign kernel.
  std::vector<double> chirp(2 * n);
  for (int j = 0; j < n; ++j)
  {
    chirp[2 * j] = std::cos(2 * M_PI * j / n);
    chirp[2 * j + 1] = -std::sin(2 * M_PI * j / n);
  }
  FFTComplexInPlace(chirp.data(), n);
  // Summing e^(-2πij/n)·e^(+2πijk/n) over j gives n only at k = 1. A minus-sign kernel would put
  // the energy in bin n-1 instead.
  EXPECT_NEAR(chirp[2], n, 1e-12);
  EXPECT_NEAR(chirp[3], 0.0, 1e-12);
  EXPECT_NEAR(std::hypot(chirp[2 * (n - 1)], chirp[2 * (n - 1) + 1]), 0.0, 1e-12);
}

TEST(FFTComplexInPlace, SizesThatAreNotPowersOfTwoLeaveTheDataAlone)
{
  // n = 1 is rejected too. Inputs are sized max(n, 1), so negative sizes still get a buffer.
  for (int n : {-4, 0, 1, 3, 6, 12, 1000})
  {
    SCOPED_TRACE(n);
    const std::vector<double> input = RandomComplex(std::max(n, 1), 3);
    std::vector<double> data = input;
    FFTComplexInPlace(data.data(), n);
    EXPECT_EQ(data, input);
    CComplexFFT plan;
    EXPECT_FALSE(plan.Init(n));
    // After a failed Init, Transform must leave the data unchanged.
    EXPECT_EQ(plan.Size(), 0);
    plan.Transform(data.data());
    EXPECT_EQ(data, input);
  }
}

TEST(AllocBuffers2D, GivesCountZeroedArraysOfLen)
{
  const auto buffers = AllocBuffers2D(5, 3);
  ASSERT_EQ(buffers.size(), 3u);
  for (const auto& b : buffers)
    EXPECT_EQ(b, std::vector<double>(5, 0.0));
  // The arguments are (length, count). A negative count gives no arrays, and a negative length
  // gives count empty arrays.
  EXPECT_TRUE(AllocBuffers2D(5, -1).empty());
  const auto empty = AllocBuffers2D(-3, 2);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_TRUE(empty[0].empty());
}
} // namespace

namespace
{
TEST(CComplexFFT, PermutedAndProductFormsGiveTheSameTransform)
{
  for (int n : {2, 4, 8, 64, 128, 256, 512, 16384, 32768})
    for (bool allowAvx : {true, false})
    {
      SCOPED_TRACE(testing::Message() << n << " avx " << allowAvx);
      const std::vector<double> x = RandomComplex(n, 11), w = RandomComplex(n, 12);
      CComplexFFT plan;
      ASSERT_TRUE(plan.Init(n, allowAvx));
      std::vector<double> product(2 * static_cast<size_t>(n));
      // The product is taken element by element over the interleaved doubles, real with real and
      // imaginary with imaginary, not as a complex multiply. TransformProduct must follow the same
      // rule.
      for (size_t i = 0; i < product.size(); ++i)
        product[i] = x[i] * w[i];
      std::vector<double> permuted(product.size());
      // TransformPermuted expects its input in bit-reversed order, so each element is placed at
      // the index given by the plan's BitReversal table.
      for (int k = 0; k < n; ++k)
      {
        const uint32_t r = plan.BitReversal()[k];
        permuted[2 * r] = product[2 * k];
        permuted[2 * r + 1] = product[2 * k + 1];
      }
      std::vector<double> viaProduct(product.size(), NAN);
      plan.TransformProduct(viaProduct.data(), x.data(), w.data());
      plan.TransformPermuted(permuted.data());
      plan.Transform(product.data());
      // EXPECT_EQ requires the three paths to agree bit for bit, with no tolerance.
      EXPECT_EQ(permuted, product);
      EXPECT_EQ(viaProduct, product);
    }
}
} // namespace
