/*
 * Checks CFIRDesigner, which turns a dB curve sampled at 67 centre frequencies into a kTaps-tap
 * FIR. The filter is either zero-phase (symmetric around tap 0) or minimum-phase with the same
 * magnitude. The tests transform the filters with FFTForward and compare them with the target,
 * check symmetry and where the energy sits, and require finite taps for silent bands and high
 * rates. They also check InterpolateCurve, RotateBuffer, ResampleLinear and the
 * FFTForward/FFTInverse pair. Each design calls Prepare with the tap count before Design.
 */
#include "engine/FIRDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr int kTaps = 32768;

std::vector<double> Centres()
{
  std::vector<double> f(67);
  for (int j = 0; j < 67; ++j)
    f[static_cast<size_t>(j)] = 10.0 * std::pow(2.0, j / 6.0);
  // The top centre 10·2^11 = 20480 Hz is moved to 22000 Hz, so the last curve segment runs from
  // 10·2^(65/6) ≈ 18245 Hz to 22000 Hz.
  f.back() = 22000.0;
  return f;
}

std::vector<double> Design(const std::vector<double>& db, bool linear, double fs = 48000.0)
{
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  const std::vector<double> f = Centres();
  // Taps start at 7.0, so any tap that Design leaves unwritten shows up as non-zero.
  std::vector<double> fir(kTaps, 7.0);
  designer.Design(fir.data(), kTaps, f.data(), db.data(), 67, fs, linear);
  return fir;
}

TEST(FIRDesign, FlatCurvesGiveScaledUnitImpulses)
{
  for (bool linear : {false, true})
  {
    // 20·log10(2) ≈ 6.02 dB is an amplitude of exactly 2, so a flat curve at that level must give
    // tap 0 = 2 and all other taps near 0.
    for (const auto& [db, peak] : {std::pair{0.0, 1.0}, std::pair{20.0 * std::log10(2.0), 2.0}})
    {
      const std::vector<double> fir = Design(std::vector<double>(67, db), linear);
      EXPECT_NEAR(fir[0], peak, 1e-9) << linear;
      double rest = 0.0;
      for (int i = 1; i < kTaps; ++i)
        rest = std::max(rest, std::fabs(fir[static_cast<size_t>(i)]));
      EXPECT_LT(rest, 1e-9) << linear;
    }
  }
}

std::vector<double> Tilt()
{
  std::vector<double> db(67);
  for (int j = 0; j < 67; ++j)
    db[static_cast<size_t>(j)] = 6.0 * std::sin(j * 0.4);
  return db;
}

TEST(FIRDesign, DigitalIsSymmetricAndCentres)
{
  std::vector<double> fir = Design(Tilt(), true);
  // Zero-phase means tap j equals tap kTaps - j, the circular mirror around tap 0.
  for (int j = 1; j < kTaps / 2; ++j)
    ASSERT_NEAR(fir[static_cast<size_t>(j)], fir[static_cast<size_t>(kTaps - j)], 1e-12) << j;
  // Rotating right by (32768 - 1) / 2 = 16383 moves tap 0 to index 16383, where the largest tap
  // must land.
  RotateBuffer(fir.data(), kTaps, (kTaps - 1) / 2);
  const auto peak = std::max_element(fir.begin(), fir.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(peak - fir.begin(), 16383);
}

// Minimum phase: the magnitude equals the target gains and the energy sits
// at the start (no pre-ringing: the sign of the phase is right).
TEST(FIRDesign, AnalogeHasTheMagnitudeAndMinimumPhase)
{
  const std::vector<double> fir = Design(Tilt(), false);
  const std::vector<double> zp = Design(Tilt(), true);
  std::vector<std::complex<double>> a(fir.begin(), fir.end()), b(zp.begin(), zp.end());
  FFTForward(a.data(), kTaps);
  FFTForward(b.data(), kTaps);
  // Checked at every 97th bin up to kTaps/2, the minimum-phase magnitudes must equal the
  // zero-phase design's, since both follow the same curve.
  for (int k = 0; k <= kTaps / 2; k += 97)
    ASSERT_NEAR(std::abs(a[static_cast<size_t>(k)]), std::abs(b[static_cast<size_t>(k)]), 1e-9) << k;
  double head = 0.0, total = 0.0;
  for (int i = 0; i < kTaps; ++i)
  {
    total += fir[static_cast<size_t>(i)] * fir[static_cast<size_t>(i)];
    if (i < 512)
      head += fir[static_cast<size_t>(i)] * fir[static_cast<size_t>(i)];
  }
  // More than 99% of the energy must lie in the first 512 taps, not spread ahead of the main tap.
  EXPECT_GT(head / total, 0.99);
}

// A gain of exactly 0 somewhere must not turn the minimum-phase filter into
// NaN, and bins above 24 kHz do not follow the last segment's line.
TEST(FIRDesign, SilentBandsAndHighRatesStayFinite)
{
  std::vector<double> db(67, 0.0);
  // -400 dB drives the top band's gain to almost zero. At 96 and 192 kHz the bins also run far
  // past 22000 Hz, and every tap must stay finite.
  db[66] = -400.0;
  for (double fs : {96000.0, 192000.0})
  {
    for (bool linear : {false, true})
    {
      const std::vector<double> fir = Design(db, linear, fs);
      for (double v : fir)
        ASSERT_TRUE(std::isfinite(v)) << fs;
    }
  }
  // A raised last band does not climb along its line above 24 kHz.
  std::vector<double> up(67, 0.0);
  up[66] = 20.0;
  const std::vector<double> fir = Design(up, true, 96000.0);
  std::vector<std::complex<double>> response(fir.begin(), fir.end());
  FFTForward(response.data(), kTaps);
  // Bin kTaps/2 is fs/2 = 48 kHz. Extending the last segment's line from 0 dB at 18245 Hz to 20 dB
  // at 22000 Hz out to 48 kHz would give about 158 dB, far above the 60 dB bound.
  const double topDB = 20.0 * std::log10(std::abs(response[kTaps / 2]));
  EXPECT_LT(topDB, 60.0);
}

TEST(FIRDesign, InterpolateAndHelpers)
{
  const double xs[] = {10.0, 20.0}, ys[] = {0.0, 6.0};
  // Outside the points the lines are held within the points' range.
  EXPECT_NEAR(InterpolateCurve(xs, ys, 2, 5.0), 0.0, 1e-12);
  EXPECT_NEAR(InterpolateCurve(xs, ys, 2, 25.0), 6.0, 1e-12);
  // 15 Hz lies halfway between 10 and 20 Hz, so an expected 3 dB means the curve is linear in
  // frequency; linear in log frequency would give about 3.5 dB.
  EXPECT_NEAR(InterpolateCurve(xs, ys, 2, 15.0), 3.0, 1e-12);
  EXPECT_EQ(InterpolateCurve(xs, ys, 2, std::nan("")), 0.0);

  double r[] = {1, 2, 3};
  // A negative shift moves left, so element 1 comes to index 0. A shift by the full length changes
  // nothing.
  RotateBuffer(r, 3, -1);
  EXPECT_EQ(std::vector<double>(r, r + 3), (std::vector<double>{2, 3, 1}));
  RotateBuffer(r, 3, 3);
  EXPECT_EQ(std::vector<double>(r, r + 3), (std::vector<double>{2, 3, 1}));

  const double src[] = {1.0, 2.0, 3.0, 4.0};
  double dst[2];
  // Halving the rate takes every second sample and doubles it. With equal lengths, the 44.1 kHz
  // call must return the input unchanged.
  ResampleLinear(src, 4, 48000.0, dst, 2, 24000.0);
  EXPECT_EQ(dst[0], 2.0 * src[0]);
  EXPECT_EQ(dst[1], 2.0 * src[2]);
  double copy[4];
  ResampleLinear(src, 4, 48000.0, copy, 4, 44100.0);
  EXPECT_EQ(std::vector<double>(copy, copy + 4), std::vector<double>(src, src + 4));
}

TEST(FIRDesign, TransformsAreAnInversePair)
{
  std::vector<std::complex<double>> x(64), y;
  for (int i = 0; i < 64; ++i)
    x[static_cast<size_t>(i)] = {std::sin(i * 0.3), std::cos(i * 1.1)};
  y = x;
  FFTForward(y.data(), 64);
  // Bin 1 against the definition with e^(-).
  std::complex<double> bin1 = 0.0;
  for (int j = 0; j < 64; ++j)
    bin1 += x[static_cast<size_t>(j)] * std::polar(1.0, -2.0 * M_PI * j / 64.0);
  // FFTForward uses the e^(-) kernel, the opposite sign to FFTComplexInPlace. FFTInverse must undo
  // it exactly, scale included.
  EXPECT_NEAR(std::abs(y[1] - bin1), 0.0, 1e-12);
  FFTInverse(y.data(), 64);
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(std::abs(y[static_cast<size_t>(i)] - x[static_cast<size_t>(i)]), 0.0, 1e-12);
}
} // namespace

namespace
{
// The design samples the curve exactly as InterpolateCurve does, bin by bin.
TEST(FIRDesign, SamplesTheCurveLikeInterpolateCurve)
{
  const std::vector<double> f = Centres();
  std::vector<double> db(67);
  for (int j = 0; j < 67; ++j)
    db[static_cast<size_t>(j)] = 10.0 * std::cos(j * 0.7);
  const int n = 1024;
  const double fs = 44100.0;
  CFIRDesigner designer;
  designer.Prepare(n);
  std::vector<double> fir(n);
  designer.Design(fir.data(), n, f.data(), db.data(), 67, fs, true);
  std::vector<std::complex<double>> response(fir.begin(), fir.end());
  // A zero-phase filter has a real response. Each bin's real part is therefore compared with the
  // curve from InterpolateCurve at k·fs/n Hz, about 43.07 Hz per bin here.
  FFTForward(response.data(), n);
  for (int k = 0; k <= n / 2; ++k)
  {
    const double want = std::exp(InterpolateCurve(f.data(), db.data(), 67, k * fs / n) * 0.11512925464970228);
    ASSERT_NEAR(response[static_cast<size_t>(k)].real(), want, 1e-9 * want) << k;
  }
}
} // namespace
