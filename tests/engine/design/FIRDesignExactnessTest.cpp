#include "engine/Curve.h"
#include "engine/FIRDesign.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;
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

double Gain(double dB) { return dB > -144.0 ? std::exp(dB * 0.11512925464970228) : 0.0; }

std::vector<double> Design(const SCurve& curve, bool linear, double rate)
{
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps, 123.0); // old content must not matter
  designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), curve.mCount, rate, linear);
  return fir;
}

std::vector<Complex> Spectrum(const std::vector<double>& fir)
{
  std::vector<Complex> s(fir.begin(), fir.end());
  FFTForward(s.data(), static_cast<int>(s.size()));
  return s;
}

double Wavy(int band, double) { return 6.0 * std::sin(band * 0.4) - 0.05 * band; }

// A band at -144 dB or below is a gain of exactly 0; its logarithm must not
// spoil the minimum-phase filter.
TEST(FIRDesignExactness, AnalogeSurvivesZeroGainBins)
{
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
TEST(FIRDesignExactness, BinsAbove24kHzTakeTheValueAt24kHz)
{
  for (double step : {-20.0, 20.0})
  {
    static double last;
    last = step;
    const SCurve curve = Curve([](int band, double) { return band == 66 ? last : 0.0; });
    const double held = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, 24000.0));
    for (bool linear : {false, true})
    {
      const std::vector<Complex> s = Spectrum(Design(curve, linear, 96000.0));
      for (int k = kTaps / 4 + 1; k <= kTaps / 2; ++k) // 24 kHz .. 48 kHz
        ASSERT_NEAR(std::abs(s[static_cast<size_t>(k)]), held, 1e-9) << k;
    }
  }
}

// At 44.1 kHz no bin lies above 24 kHz: the result is exactly the plain
// algorithm's, step by step, so the high-rate mend changes nothing there.
TEST(FIRDesignExactness, At44100TheDesignIsThePlainAlgorithm)
{
  const SCurve curve = Curve(Wavy);
  const double rate = 44100.0;
  std::vector<Complex> h(kTaps);
  for (int k = 0; k <= kTaps / 2; ++k)
    h[static_cast<size_t>(k)] = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, k * (rate / kTaps)));
  for (int k = kTaps / 2 + 1; k < kTaps; ++k)
    h[static_cast<size_t>(k)] = h[static_cast<size_t>(kTaps - k)];
  FFTInverse(h.data(), kTaps);
  const std::vector<double> fir = Design(curve, true, rate);
  for (int i = 0; i < kTaps; ++i)
    ASSERT_EQ(fir[static_cast<size_t>(i)], h[static_cast<size_t>(i)].real()) << i;
}

// Curves for the sampling and phase tests: smooth, steep and noisy, with
// silent bands, and band layouts that leave bins below the first and above
// the last band (straight-line extrapolation).
struct SDesignCase
{
  const char* mName;
  double (*mDB)(int band, double freq);
  double mLowestHz;  // first band
  double mHighestHz; // last band
};

double Noisy(int band, double)
{
  unsigned v = 2654435761u * static_cast<unsigned>(band + 1);
  v ^= v >> 13;
  return static_cast<double>(v % 2400u) / 100.0 - 12.0;
}

const SDesignCase kDesignCases[] = {
  {"wavy", Wavy, 10.0, 22000.0},
  {"noisy", Noisy, 10.0, 22000.0},
  {"steps", [](int band, double) { return band % 9 < 4 ? 9.0 : -7.5; }, 10.0, 22000.0},
  {"silent", [](int band, double) { return band >= 50 && band <= 53 ? -300.0 : 0.25 * band - 8.0; }, 10.0, 22000.0},
  {"narrow", [](int band, double) { return 4.0 * std::cos(band * 1.3); }, 150.0, 16000.0},
};

SCurve CaseCurve(const SDesignCase& c)
{
  SCurve curve;
  SCurve::Resize(&curve, 67);
  for (int b = 0; b < 67; ++b)
  {
    const double f = c.mLowestHz * std::pow(c.mHighestHz / c.mLowestHz, b / 66.0);
    curve.mFreq[static_cast<size_t>(b)] = f;
    curve.mMag[static_cast<size_t>(b)] = c.mDB(b, f);
  }
  return curve;
}

// The zero-phase spectrum bin by bin through InterpolateCurve, held above
// 24 kHz.
std::vector<Complex> PlainSpectrum(const SCurve& curve, double rate)
{
  std::vector<Complex> h(kTaps);
  for (int k = 0; k <= kTaps / 2; ++k)
  {
    const double x = std::min(k * (rate / kTaps), 24000.0);
    h[static_cast<size_t>(k)] = Gain(InterpolateCurve(curve.mFreq.data(), curve.mMag.data(), 67, x));
  }
  for (int k = kTaps / 2 + 1; k < kTaps; ++k)
    h[static_cast<size_t>(k)] = h[static_cast<size_t>(kTaps - k)];
  return h;
}

// Digital taps are bit for bit the inverse transform of the plainly sampled
// curve, at every rate and with every vector width the curve sampling has.
TEST(FIRDesignExactness, DigitalIsThePlainAlgorithmBitForBit)
{
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps);
  for (const SDesignCase& c : kDesignCases)
  {
    const SCurve curve = CaseCurve(c);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
      std::vector<Complex> h = PlainSpectrum(curve, rate);
      FFTInverse(h.data(), kTaps);
      for (int width : {2, 4, 8})
      {
        designer.LimitVectorWidth(width);
        designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), curve.mCount, rate, true);
        for (int i = 0; i < kTaps; ++i)
          ASSERT_EQ(fir[static_cast<size_t>(i)], h[static_cast<size_t>(i)].real())
            << c.mName << ' ' << rate << ' ' << width << ' ' << i;
      }
    }
  }
}

// Analoge taps match the textbook real-cepstrum construction done with full
// complex transforms: the cepstrum (inverse transform) of the floored log
// magnitude, folded onto its causal half and forward transformed, gives the
// phase; the magnitude stays the target's (0 where silent).
TEST(FIRDesignExactness, AnalogeIsTheComplexCepstrumConstruction)
{
  for (const SDesignCase& c : kDesignCases)
  {
    const SCurve curve = CaseCurve(c);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
      std::vector<Complex> h = PlainSpectrum(curve, rate);
      std::vector<Complex> cep(kTaps);
      for (int k = 0; k < kTaps; ++k)
        cep[static_cast<size_t>(k)] = std::log(std::max(h[static_cast<size_t>(k)].real(), 6.309e-8));
      FFTInverse(cep.data(), kTaps);
      for (int k = 1; k < kTaps / 2; ++k)
        cep[static_cast<size_t>(k)] *= 2.0;
      for (int k = kTaps / 2 + 1; k < kTaps; ++k)
        cep[static_cast<size_t>(k)] = 0.0;
      FFTForward(cep.data(), kTaps);
      for (int k = 0; k < kTaps; ++k)
        h[static_cast<size_t>(k)] = std::abs(h[static_cast<size_t>(k)]) * std::polar(1.0, cep[static_cast<size_t>(k)].imag());
      FFTInverse(h.data(), kTaps);

      const std::vector<double> fir = Design(curve, false, rate);
      double peak = 0.0, worst = 0.0;
      for (int i = 0; i < kTaps; ++i)
      {
        peak = std::max(peak, std::fabs(h[static_cast<size_t>(i)].real()));
        worst = std::max(worst, std::fabs(fir[static_cast<size_t>(i)] - h[static_cast<size_t>(i)].real()));
      }
      EXPECT_LT(worst, 1e-12 * peak) << c.mName << ' ' << rate;
    }
  }
}

TEST(FIRDesignExactness, NothingIsAllocatedAfterPrepare)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  const SCurve curve = Curve(Wavy);
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps);
  const long before = AllocationCount();
  designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), 67, 48000.0, false);
  designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), 67, 96000.0, true);
  EXPECT_EQ(AllocationCount(), before);
}

// Outside the points the curve follows the straight line through the two
// nearest points as long as the line stays within the range of the points'
// values, and is held at that range's edge beyond.
TEST(InterpolateCurve, StraightLinesOutsideHeldWithinThePointsRange)
{
  const double xs[] = {10.0, 20.0, 30.0, 40.0};
  const double ys[] = {0.0, 6.0, -6.0, -3.0}; // range -6 .. 6; slopes 0.6 first, 0.3 last
  const struct
  {
    double mX, mWant;
  } cases[] = {
    {5.0, -3.0}, {0.0, -6.0}, {-10.0, -6.0}, {-1e9, -6.0}, // below: the line, then held at -6
    {50.0, 0.0}, {70.0, 6.0}, {100.0, 6.0},  {1e9, 6.0},   // above: the line, then held at 6
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(InterpolateCurve(xs, ys, 4, c.mX), c.mWant) << c.mX;

  const double two[] = {10.0, 20.0}, rising[] = {0.0, 6.0};
  EXPECT_DOUBLE_EQ(InterpolateCurve(two, rising, 2, 5.0), 0.0);
  EXPECT_DOUBLE_EQ(InterpolateCurve(two, rising, 2, 25.0), 6.0);
}

// A fingerprint that falls steeply into its first band (a high-passed mix)
// gives a correction step between the first two bands, 10 and 11.2 Hz; the
// curve towards 0 Hz stays at the first band's value instead of climbing
// along the step's line (+8 dB there would be +74.7 dB at 0 Hz), and the
// same holds above the last band.
TEST(InterpolateCurve, AStepAtEitherEndDoesNotRunAway)
{
  const SCurve flat = Curve([](int, double) { return 0.0; });
  for (double step : {8.0, -8.0, 150.0, -150.0})
  {
    std::vector<double> ys = flat.mMag;
    ys[0] = step;
    EXPECT_DOUBLE_EQ(InterpolateCurve(flat.mFreq.data(), ys.data(), 67, 0.0), step) << step;
    EXPECT_DOUBLE_EQ(InterpolateCurve(flat.mFreq.data(), ys.data(), 67, 5.0), step) << step;
    ys[0] = 0.0;
    ys[66] = step;
    EXPECT_DOUBLE_EQ(InterpolateCurve(flat.mFreq.data(), ys.data(), 67, 24000.0), step) << step;
  }
}

// Inside the points nothing changed: every x between the first and the last
// point is the cubic of its segment with the segment's neighbours.
TEST(InterpolateCurve, InsideThePointsTheCubicSegments)
{
  const double xs[] = {10.0, 20.0, 30.0, 40.0};
  const double ys[] = {0.0, 6.0, -6.0, -3.0};
  for (double x = 10.0; x <= 40.0; x += 0.25)
  {
    const int c = x < 20.0 ? 0 : (x < 30.0 ? 1 : 2);
    const int i0 = c == 0 ? 0 : c - 1, i3 = c == 2 ? 3 : c + 2;
    EXPECT_EQ(InterpolateCurve(xs, ys, 4, x),
              InterpolateCubic4(x, xs[i0], xs[c], xs[c + 1], xs[i3], ys[i0], ys[c], ys[c + 1], ys[i3]))
      << x;
  }
}

TEST(InterpolateCurve, LaterSegmentOnKnots)
{
  const double wx[] = {100.0, 1000.0, 5000.0, 9000.0};
  const double wy[] = {0.0, 4.0, -2.0, 1.0};
  // On the inner knot 1000 the segment 1000..5000 is used.
  EXPECT_EQ(InterpolateCurve(wx, wy, 4, 1000.0),
            InterpolateCubic4(1000.0, 100.0, 1000.0, 5000.0, 9000.0, 0.0, 4.0, -2.0, 1.0));
  EXPECT_EQ(InterpolateCurve(wx, wy, 4, 9000.0),
            InterpolateCubic4(9000.0, 1000.0, 5000.0, 9000.0, 9000.0, 4.0, -2.0, 1.0, 1.0));
  EXPECT_EQ(InterpolateCurve(wx, wy, 4, 100.0),
            InterpolateCubic4(100.0, 100.0, 100.0, 1000.0, 5000.0, 0.0, 0.0, 4.0, -2.0));
}

TEST(InterpolateCubic4, TenStepsWithoutTheToleranceGiveTheTenthValue)
{
  EXPECT_EQ(InterpolateCubic4(20.0, 0.0, 10.0, 20.0, 30.0, 0.0, 1.0, 2.0, 3.0), 2.0); // s = 1 hits at once
  // x at the start of a 20 kHz-wide segment: s halves down to 1/512.
  const double y = InterpolateCubic4(10.0, 0.0, 10.0, 20000.0, 30000.0, 0.0, 1.0, 2.0, 3.0);
  const double s = 1.0 / 512.0, r = 1.0 - s;
  EXPECT_NEAR(y, r * r * r + 3.0 * s * r * r * 1.25 + 3.0 * s * s * r * 1.75 + s * s * s * 2.0, 1e-15);
}

} // namespace
