/*
 * Checks MakeWindow and MakeKaiserWindow against closed-form values. A table gives, for each
 * window code at a small length, the first, middle and last values and the sum. Further tests
 * cover unknown codes falling back to Hamming, normalisation dividing by the sum, the sinc taper,
 * Kaiser windows and their alpha per code, and lengths below two.
 */
#include "engine/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// One table row holds the expected w[0], w[n/2], w[n−1] and the sum of all n values, all checked
// to 1e-12.
struct WindowCase
{
  int type;
  int n;
  bool normalise;
  double first, middle, last, sum;
};

double Sum(const std::vector<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); }

// This is the 4-term Blackman–Harris value at either end, where the cosine terms alternate in
// sign.
const double kBH4Edge = 0.358750287312166 - 0.4882901074726 + 0.141279712970519 - 0.011679892244715;

// Middle is w[n/2]; for odd n that is the window's centre.
const WindowCase kCases[] = {
  {kWindowHamming, 5, false, 0.53836 - 0.46164, 1.0, 0.53836 - 0.46164, 5 * 0.53836 - 0.46164},
  {kWindowBlackman, 5, false, 0.42 - 0.5 + 0.08, 1.0, 0.42 - 0.5 + 0.08, 1.68},
  {kWindowRectangular, 8, true, 0.125, 0.125, 0.125, 1.0},
  {kWindowHann, 5, false, 0.0, 1.0, 0.0, 2.0},
  {kWindowBartlett, 5, false, 0.0, 1.0, 0.0, 2.0},
  {kWindowBlackmanHarris4, 5, false, kBH4Edge, 1.0, kBH4Edge,
   4 * 0.358750287312166 + kBH4Edge},
  {kWindowFlatTop, 5, false, 1.0 - 1.93 + 1.29 - 0.388 + 0.028, 1.0 + 1.93 + 1.29 + 0.388 + 0.028,
   1.0 - 1.93 + 1.29 - 0.388 + 0.028, 4.112},
  {kWindowHannSquared, 5, false, 0.0, 1.0, 0.0, 1.5},
  {kWindowBlackmanHarris7, 5, false,
   0.2712203605850388 - 0.4334446123274422 + 0.2180041228929303 - 0.06578534329560609 + 0.01076186730534183
     - 0.0007700127105808265 + 0.00001368088305992921,
   0.2712203605850388 + 0.4334446123274422 + 0.2180041228929303 + 0.06578534329560609 + 0.01076186730534183
     + 0.0007700127105808265 + 0.00001368088305992921,
   0.2712203605850388 - 0.4334446123274422 + 0.2180041228929303 - 0.06578534329560609 + 0.01076186730534183
     - 0.0007700127105808265 + 0.00001368088305992921,
   5 * 0.2712203605850388 - 0.4334446123274422 + 0.2180041228929303 - 0.06578534329560609
     + 5 * 0.01076186730534183 - 0.0007700127105808265 + 0.00001368088305992921},
};

// At n = 5 the first cosine term runs 1, 0, −1, 0, 1 over the samples. Hamming thus gives a0−a1,
// a0, a0+a1, a0, a0−a1, which sums to 5·a0 − a1, and Hann gives 0, 0.5, 1, 0.5, 0, which sums to
// 2.
TEST(MakeWindow, TableOfCodes)
{
  for (const WindowCase& c : kCases)
  {
    SCOPED_TRACE(c.type);
    const std::vector<double> w = MakeWindow(c.n, c.type, c.normalise);
    ASSERT_EQ(w.size(), static_cast<size_t>(c.n));
    EXPECT_NEAR(w.front(), c.first, 1e-12);
    EXPECT_NEAR(w[c.n / 2], c.middle, 1e-12);
    EXPECT_NEAR(w.back(), c.last, 1e-12);
    EXPECT_NEAR(Sum(w), c.sum, 1e-12);
  }
}

TEST(MakeWindow, CodesOutsideTheTableAreHamming)
{
  const std::vector<double> hamming = MakeWindow(64, kWindowHamming, true);
  // Codes 14, 100 and −1 must give exactly the same 64 values as Hamming.
  for (int code : {14, 100, -1})
    EXPECT_EQ(MakeWindow(64, code, true), hamming) << code;
}

TEST(MakeWindow, AnalyserWindowNormalisesToOne)
{
  const std::vector<double> raw = MakeWindow(32768, kWindowBlackmanHarris4, false);
  EXPECT_NEAR(raw.front(), kBH4Edge, 1e-15);
  // The end value is tiny, about 6e-5, so a wrong end would show in the sum check below.
  EXPECT_NEAR(raw.front(), 6.0e-5, 1e-6);
  // The 4-term Blackman-Harris window's coherent gain: its sum is a0 * (n - 1) + w[0].
  EXPECT_NEAR(Sum(raw), 0.358750287312166 * 32767 + kBH4Edge, 1e-6);
  const std::vector<double> w = MakeWindow(32768, kWindowBlackmanHarris4, true);
  // Once normalised, the 32768 values sum to 1.
  EXPECT_NEAR(Sum(w), 1.0, 1e-12);
  // Normalising is one reciprocal and a product per value.
  EXPECT_DOUBLE_EQ(w[100], raw[100] * (1.0 / Sum(raw)));
}

TEST(MakeWindow, SincTaperIsOneAtHalfNAndGoesNegative)
{
  const int n = 4096;
  const std::vector<double> w = MakeWindow(n, kWindowSincTaper, false);
  EXPECT_EQ(w[n / 2], 1.0);
  // u is (i − n/2)/π·0.25, so i = n/2 gives exactly 1 and i = 10 gives u ≈ −162.2. The negative
  // side lobes of sin(u)/u take the minimum below zero.
  const double u = (10 - 0.5 * n) / kPi * 0.25;
  EXPECT_DOUBLE_EQ(w[10], std::sin(u) / u);
  EXPECT_LT(*std::min_element(w.begin(), w.end()), 0.0);
}

TEST(MakeKaiserWindow, HalfWidthArgumentAndSeries)
{
  double w[5];
  // With alpha 4 and n = 5, w[0] is I0(4·√0.75)/I0(4), so the ends sit at t = ±1/2 rather than ±1.
  // The EXPECT_GT shows the result is larger than the full-width edge 1/I0(4).
  MakeKaiserWindow(w, 5, 4.0, false);
  EXPECT_DOUBLE_EQ(w[2], 1.0);
  EXPECT_NEAR(w[0], std::cyl_bessel_i(0.0, 4.0 * std::sqrt(1.0 - 0.25)) / std::cyl_bessel_i(0.0, 4.0), 1e-14);
  EXPECT_GT(w[0], 1.0 / std::cyl_bessel_i(0.0, 4.0));
  // The Kaiser codes go through the same routine.
  const std::vector<double> viaMake = MakeWindow(5, kWindowKaiser4, false);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(viaMake[i], w[i]);
  // A Kaiser window normalised at odd length 33 sums to 1.
  const std::vector<double> norm = MakeWindow(33, kWindowKaiser8, true);
  EXPECT_NEAR(Sum(norm), 1.0, 1e-14);
}
} // namespace

namespace
{
TEST(MakeWindow, FewerThanTwoValues)
{
  // A length of one gives {1.0} even when normalised, and zero or negative lengths give an empty
  // vector, for each code tried.
  for (int type : {kWindowHamming, kWindowKaiser4, kWindowBlackmanHarris4})
  {
    EXPECT_EQ(MakeWindow(1, type, true), std::vector<double>{1.0}) << type;
    EXPECT_TRUE(MakeWindow(0, type, true).empty()) << type;
    EXPECT_TRUE(MakeWindow(-5, type, false).empty()) << type;
  }
}
} // namespace

namespace
{
TEST(MakeWindow, KaiserCodesSelectTheirAlpha)
{
  const struct
  {
    int type;
    double alpha;
  } cases[] = {{kWindowKaiser4, 4.0}, {kWindowKaiser5, 5.0}, {kWindowKaiser6, 6.0}, {kWindowKaiser8, 8.0}};
  // Each Kaiser code must select its own alpha: 4, 5, 6 or 8.
  for (const auto& c : cases)
  {
    // n = 9: t = (i - 4) / 8, so the ends sit at t = -1/2 and +1/2.
    const std::vector<double> w = MakeWindow(9, c.type, false);
    const double edge = std::cyl_bessel_i(0.0, c.alpha * std::sqrt(0.75)) / std::cyl_bessel_i(0.0, c.alpha);
    EXPECT_NEAR(w[0], edge, 1e-13) << c.type;
    EXPECT_EQ(w[4], 1.0) << c.type;
    EXPECT_NEAR(w[8], edge, 1e-13) << c.type;
  }
}
} // namespace
