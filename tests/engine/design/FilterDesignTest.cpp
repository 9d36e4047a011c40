/*
 * Checks the FIR designer and its helpers. CFIRDesigner::DesignFIR turns a 67-band dB curve into
 * taps in Digital (linear) or Analoge (minimum-phase) mode. Each test takes the FFTForward
 * spectrum of the taps and compares it bin by bin with Gain of InterpolateCurve at that bin's
 * frequency. One test checks that, after Prepare, both modes and two rates design without
 * allocating. Smaller tests pin InterpolateCurve, InterpolateCubic4, the FFT pair, RotateBuffer,
 * ResampleLinear and ApplyFIRWindow.
 */
#include "engine/FilterDesign.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;
// kTaps/2 = 16384 is the Nyquist bin. At 48 kHz a bin is about 1.46 Hz wide, and at 96 kHz bin
// kTaps/4 is 24 kHz.
constexpr int kTaps = 32768;

// A band layout like the plug-in's: 66 bands from 10 Hz to 18245.6 Hz,
// spaced evenly in log frequency, then 22000 Hz.
SCurve Curve(double (*dB)(int band, double freq))
{
  SCurve curve;
  SCurve::Resize(&curve, 67);
  for (int b = 0; b < 66; ++b)
    curve.mFreq[static_cast<size_t>(b)] = 10.0 * std::pow(1824.56, b / 65.0);
  curve.mFreq[66] = 22000.0;
  for (int b = 0; b < 67; ++b)
    curve.mMag[static_cast<size_t>(b)] = dB(b, curve.mFreq[static_cast<size_t>(b)]);
  return curve;
}

// Converts dB to amplitude; the flat-curve test confirms that 20·log10 2 dB gives 2. Anything at
// or below −144 dB becomes exactly 0, which the zero-gain test depends on.
double Gain(double dB) { return dB > -144.0 ? std::exp(dB * 0.11512925464970228) : 0.0; }

std::vector<double> Design(const SCurve& curve, bool linear, double rate)
{
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps, 123.0); // old content must not matter
  designer.DesignFIR(fir.data(), kTaps, &curve, linear, rate);
  return fir;
}

std::vector<Complex> Spectrum(const std::vector<double>& fir)
{
  std::vector<Complex> s(fir.begin(), fir.end());
  FFTForward(s.data(), static_cast<int>(s.size()));
  return s;
}

// A ±6 dB ripple plus a −0.05 dB per band slope, so neighbouring bands always differ.
double Wavy(int band, double) { return 6.0 * std::sin(band * 0.4) - 0.05 * band; }

// A flat curve at g dB must design to one tap of Gain(g) at index 0, with every other tap under
// 1e-12. This shows the Digital design is left centred on tap 0, not rotated.
TEST(DesignFIR, FlatCurvesGiveScaledUnitImpulsesInBothModes)
{
  for (bool linear : {false, true})
    for (double dB : {0.0, 20.0 * std::log10(2.0)})
    {
      SCOPED_TRACE(testing::Message() << (linear ? "Digital " : "Analoge ") << dB << " dB");
      // The level is static so the capture-less lambda can read it and still convert to the
      // function pointer Curve takes.
      static double level;
      level = dB;
      const std::vector<double> fir = Design(Curve([](int, double) { return level; }), linear, 48000.0);
      EXPECT_NEAR(fir[0], Gain(dB), 1e-12);
      double rest = 0.0;
      for (int i = 1; i < kTaps; ++i)
        rest = std::max(rest, std::fabs(fir[static_cast<size_t>(i)]));
      EXPECT_LT(rest, 1e-12);
    }
  EXPECT_NEAR(Gain(20.0 * std::log10(2.0)), 2.0, 1e-12);
}

TEST(DesignFIR, DigitalIsSymmetricAndCentresOnTap16383)
{
  std::vector<double> fir = Design(Curve(Wavy), true, 48000.0);
  for (int j = 1; j < kTaps; ++j)
    ASSERT_NEAR(fir[static_cast<size_t>(j)], fir[static_cast<size_t>(kTaps - j)], 1e-15) << j;
  // The taps are symmetric around tap 0 in circular order (fir[j] equals fir[n−j]). Rotating right
  // by (32768−1)/2 moves the peak to 16383.
  RotateBuffer(fir.data(), kTaps, (kTaps - 1) / 2);
  const auto peak = std::max_element(fir.begin(), fir.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(peak - fir.begin(), 16383);
}

TEST(DesignFIR, AnalogeHasTheTargetMagnitudeAndItsEnergyAtTheStart)
{
  const SCurve curve = Curve(Wavy);
  const double rate = 48000.0;
  const std::vector<double> fir = Design(curve, false, rate);
  const std::vector<Complex> s = Spectrum(fir);
  for (int k = 0; k <= kTaps / 2; ++k)
  {
    const double target = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, k * rate / kTaps));
    ASSERT_NEAR(std::abs(s[static_cast<size_t>(k)]), target, 1e-9) << k;
  }
  // Minimum phase: the energy is front-loaded (a maximum-phase filter of the
  // same magnitude would hold it at the end).
  double total = 0.0, head = 0.0;
  for (int i = 0; i < kTaps; ++i)
  {
    const double e = fir[static_cast<size_t>(i)] * fir[static_cast<size_t>(i)];
    total += e;
    // The first kTaps/16 = 2048 taps must hold over 99.9 % of the energy.
    if (i < kTaps / 16)
      head += e;
  }
  EXPECT_GT(head / total, 0.999);
}

// A band at -144 dB or below is a gain of exactly 0; its logarithm must not
// spoil the minimum-phase filter.
TEST(DesignFIR, AnalogeSurvivesZeroGainBins)
{
  // Bands 40 to 45 at −200 dB give a target of exactly 0 in the bins near them. The count of more
  // than 10 silent bins makes sure the case is really exercised.
  const SCurve curve = Curve([](int band, double) { return band >= 40 && band <= 45 ? -200.0 : 3.0; });
  const double rate = 48000.0;
  const std::vector<double> fir = Design(curve, false, rate);
  ASSERT_TRUE(std::all_of(fir.begin(), fir.end(), [](double v) { return std::isfinite(v); }));
  const std::vector<Complex> s = Spectrum(fir);
  int silent = 0;
  for (int k = 0; k <= kTaps / 2; ++k)
  {
    const double target = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, k * rate / kTaps));
    silent += target == 0.0;
    ASSERT_NEAR(std::abs(s[static_cast<size_t>(k)]), target, 1e-9) << k;
  }
  EXPECT_GT(silent, 10);
}

// Above 24 kHz the design holds the curve's value at 24 kHz, so a steep last
// band cannot run off to hundreds of dB at high sample rates.
TEST(DesignFIR, BinsAbove24kHzTakeTheValueAt24kHz)
{
  for (double step : {-20.0, 20.0})
  {
    // The value is static for the same function-pointer reason as the flat-curve test; here it is
    // band 66's ±20 dB step.
    static double last;
    last = step;
    const SCurve curve = Curve([](int band, double) { return band == 66 ? last : 0.0; });
    const double held = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, 24000.0));
    for (bool linear : {false, true})
    {
      // At 96 kHz, bins kTaps/4+1 to kTaps/2 lie above 24 kHz and must all equal the curve's value
      // at 24 kHz.
      const std::vector<Complex> s = Spectrum(Design(curve, linear, 96000.0));
      for (int k = kTaps / 4 + 1; k <= kTaps / 2; ++k) // 24 kHz .. 48 kHz
        ASSERT_NEAR(std::abs(s[static_cast<size_t>(k)]), held, 1e-9) << k;
    }
  }
}

// At 44.1 kHz no bin lies above 24 kHz: the result is exactly the plain
// algorithm's, step by step.
TEST(DesignFIR, At44100TheDesignIsThePlainAlgorithm)
{
  const SCurve curve = Curve(Wavy);
  const double rate = 44100.0;
  std::vector<Complex> h(kTaps);
  // The bin frequency is computed as k·(rate/kTaps) here, not k·rate/kTaps, because ASSERT_EQ
  // below needs every rounding step to match the design's result exactly.
  for (int k = 0; k <= kTaps / 2; ++k)
    h[static_cast<size_t>(k)] = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, k * (rate / kTaps)));
  // Mirroring the bins makes the spectrum Hermitian and real, so its inverse transform is the real
  // linear-phase filter.
  for (int k = kTaps / 2 + 1; k < kTaps; ++k)
    h[static_cast<size_t>(k)] = h[static_cast<size_t>(kTaps - k)];
  FFTInverse(h.data(), kTaps);
  const std::vector<double> fir = Design(curve, true, rate);
  for (int i = 0; i < kTaps; ++i)
    ASSERT_EQ(fir[static_cast<size_t>(i)], h[static_cast<size_t>(i)].real()) << i;
}

TEST(DesignFIR, ShorterFiltersTakeTheMiddleOfTheTransform)
{
  // 1000 taps use a 1024-point design and keep taps 12 .. 1011 of it.
  const SCurve curve = Curve([](int, double) { return 0.0; });
  CFIRDesigner designer;
  // Filling with 5.0 proves that every tap counted as 0 was written by the design, even without a
  // Prepare call.
  std::vector<double> fir(1000, 5.0);
  designer.DesignFIR(fir.data(), 1000, &curve, true, 48000.0);
  EXPECT_EQ(std::count(fir.begin(), fir.end(), 0.0), 1000); // the unit sits at index 0, outside
}

TEST(DesignFIR, NothingIsAllocatedAfterPrepare)
{
  const SCurve curve = Curve(Wavy);
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps);
  // AllocationCount is read before and after the two designs, one per mode and rate, and must not
  // change.
  const long before = AllocationCount();
  designer.DesignFIR(fir.data(), kTaps, &curve, false, 48000.0);
  designer.DesignFIR(fir.data(), kTaps, &curve, true, 96000.0);
  EXPECT_EQ(AllocationCount(), before);
}

TEST(InterpolateCurve, StraightLinesOutsideAndLaterSegmentOnKnots)
{
  const double xs[] = {10.0, 20.0};
  const double ys[] = {0.0, 6.0};
  // The straight line through (10, 0) and (20, 6) has slope 0.6, giving −3 at 5 and 9 at 25.
  EXPECT_DOUBLE_EQ(InterpolateCurve(xs, ys, 2, 5.0), -3.0);
  EXPECT_DOUBLE_EQ(InterpolateCurve(xs, ys, 2, 25.0), 9.0);
  // A NaN x, and fewer than two points, both give 0.
  EXPECT_EQ(InterpolateCurve(xs, ys, 2, std::nan("")), 0.0);
  EXPECT_EQ(InterpolateCurve(xs, ys, 1, 50.0), 0.0);
  EXPECT_EQ(InterpolateCurve(xs, ys, 0, 50.0), 0.0);

  const double wx[] = {100.0, 1000.0, 5000.0, 9000.0};
  const double wy[] = {0.0, 4.0, -2.0, 1.0};
  // On the inner knot 1000 the segment 1000..5000 is used.
  EXPECT_EQ(InterpolateCurve(wx, wy, 4, 1000.0),
            InterpolateCubic4(1000.0, 100.0, 1000.0, 5000.0, 9000.0, 0.0, 4.0, -2.0, 1.0));
  // At the last knot the fourth point repeats it, and at the first knot the first point repeats
  // it.
  EXPECT_EQ(InterpolateCurve(wx, wy, 4, 9000.0),
            InterpolateCubic4(9000.0, 1000.0, 5000.0, 9000.0, 9000.0, 4.0, -2.0, 1.0, 1.0));
  EXPECT_EQ(InterpolateCurve(wx, wy, 4, 100.0),
            InterpolateCubic4(100.0, 100.0, 100.0, 1000.0, 5000.0, 0.0, 0.0, 4.0, -2.0));
}

TEST(InterpolateCubic4, FollowsTheSegmentBetweenItsInnerPoints)
{
  // Collinear points: the Bezier segment is the straight line.
  EXPECT_NEAR(InterpolateCubic4(15.0, 0.0, 10.0, 20.0, 30.0, 0.0, 1.0, 2.0, 3.0), 1.5, 0.002);
  EXPECT_EQ(InterpolateCubic4(20.0, 0.0, 10.0, 20.0, 30.0, 0.0, 1.0, 2.0, 3.0), 2.0); // s = 1 hits at once
  // Ten steps without reaching the tolerance: the tenth evaluation's value.
  const double y = InterpolateCubic4(10.0, 0.0, 10.0, 20000.0, 30000.0, 0.0, 1.0, 2.0, 3.0);
  // With x at the very start of a 20 kHz segment, the value stays just above the segment's first y
  // of 1.
  EXPECT_GT(y, 1.0);
  EXPECT_LT(y, 1.01);
}

TEST(FFTPair, NaturalOrderSignsAndRoundTrip)
{
  const int n = 16;
  std::vector<Complex> x(n);
  // A unit at index 1 must transform to e^(−2πik/n) in natural order. The inverse must bring back
  // the unit, so it carries the 1/n scaling.
  x[1] = 1.0;
  FFTForward(x.data(), n);
  const double kPi = 3.14159265358979323846;
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(std::abs(x[static_cast<size_t>(k)] - std::polar(1.0, -2.0 * kPi * k / n)), 0.0, 1e-14);
  FFTInverse(x.data(), n);
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(std::abs(x[static_cast<size_t>(k)] - (k == 1 ? 1.0 : 0.0)), 0.0, 1e-15);
}

TEST(RotateBuffer, RightShiftAnySign)
{
  struct SCase
  {
    int k;
    std::vector<double> expected;
  };
  // Positive k rotates right, so {1, 2, 3} by 1 gives {3, 1, 2}. A k of 3 is a full turn, and −7 ≡
  // −1 (mod 3), so both −1 and −7 give {2, 3, 1}.
  for (const SCase& c : {SCase{-1, {2, 3, 1}}, SCase{3, {1, 2, 3}}, SCase{1, {3, 1, 2}}, SCase{0, {1, 2, 3}},
                         SCase{-7, {2, 3, 1}}})
  {
    std::vector<double> x{1, 2, 3};
    RotateBuffer(x.data(), 3, c.k);
    EXPECT_EQ(x, c.expected) << c.k;
  }
  std::vector<double> unit(kTaps, 0.0);
  unit[0] = 1.0;
  RotateBuffer(unit.data(), kTaps, (kTaps - 1) / 2);
  EXPECT_EQ(unit[16383], 1.0);
}

TEST(ResampleLinear, CopiesEqualLengthsAndScalesByTheRateRatio)
{
  const double src[] = {1.0, 2.0, 3.0, 4.0};
  double dst[4] = {};
  // Equal lengths copy the source unchanged, even though the rates differ.
  ResampleLinear(src, 4, 48000.0, dst, 4, 96000.0);
  EXPECT_EQ(std::vector<double>(dst, dst + 4), std::vector<double>(src, src + 4));
  double half[2] = {};
  ResampleLinear(src, 4, 48000.0, half, 2, 24000.0);
  // Going from 48 kHz to 24 kHz keeps src[0] and src[2] and scales them by 48000/24000 = 2.
  EXPECT_EQ(half[0], 2.0 * src[0]);
  EXPECT_EQ(half[1], 2.0 * src[2]);
  // Upsampling interpolates, scales by the ratio and reads nothing past the end.
  double up[8];
  ResampleLinear(src, 4, 24000.0, up, 8, 48000.0);
  EXPECT_DOUBLE_EQ(up[1], 0.5 * (0.5 * 1.0 + 0.5 * 2.0));
  // The last output lies halfway past the final input and blends it with 0, so nothing past the
  // end is read.
  EXPECT_DOUBLE_EQ(up[7], 0.5 * 0.5 * 4.0);
  double bad[3] = {7.0, 7.0, 7.0};
  // A zero rate or a NaN rate zeroes the whole destination.
  ResampleLinear(src, 4, 0.0, bad, 3, 48000.0);
  EXPECT_EQ(std::vector<double>(bad, bad + 3), std::vector<double>(3, 0.0));
  ResampleLinear(src, 4, 48000.0, bad, 3, std::nan(""));
  EXPECT_EQ(std::vector<double>(bad, bad + 3), std::vector<double>(3, 0.0));
}

TEST(ApplyFIRWindow, TypesSelectTheWindowPart)
{
  const int n = 8;
  std::vector<double> ones(n, 1.0);
  std::vector<double> x = ones;
  // Type 3 leaves the data unchanged, and type 1 applies the sinc taper. Type 2's value at n/2
  // equals type 1's value at 0, and type 0 starts at 1.0.
  ApplyFIRWindow(x.data(), n, 3);
  EXPECT_EQ(x, ones);
  ApplyFIRWindow(x.data(), n, 1);
  EXPECT_EQ(x[n / 2], 1.0); // the sinc taper is 1 at n/2
  std::vector<double> swapped = ones;
  ApplyFIRWindow(swapped.data(), n, 2);
  EXPECT_EQ(swapped[0], 1.0);
  EXPECT_EQ(swapped[n / 2], x[0]);
  std::vector<double> minimum = ones;
  ApplyFIRWindow(minimum.data(), n, 0);
  EXPECT_EQ(minimum[0], 1.0); // the second half of a 2n window starts at its peak
}
} // namespace
