#include "plugin/CorrectionCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBands = 67;

// Six bands per octave from 10 Hz, the last band at 22000 Hz as the analyser
// reports it.
std::vector<double> BandCentres()
{
  std::vector<double> f(kBands);
  for (int j = 0; j < kBands; ++j)
    f[j] = 10.0 * std::pow(2.0, j / 6.0);
  f[kBands - 1] = 22000.0;
  return f;
}

SCurve MakeCurve(const std::vector<double>& mag)
{
  SCurve c;
  SCurve::Resize(&c, static_cast<int>(mag.size()));
  c.mMag = mag;
  c.mFreq = BandCentres();
  return c;
}

double DB(double x)
{
  return 20.0 * std::log10(x);
}

struct SCorrectionFixture
{
  std::vector<double> mRef = std::vector<double>(kBands, 0.01);
  std::vector<double> mFreq = BandCentres();
  SCurve mCapture = MakeCurve(std::vector<double>(kBands, 0.01));
  SCurve mCorrection = MakeCurve(std::vector<double>(kBands, 123.0));

  void Run(double fs)
  {
    ComputeCorrectionCurve(kBands, mRef.data(), mFreq.data(), 10.0, 22000.0, 50.0, 16000.0, &mCapture,
                           &mCorrection, fs);
  }
};

TEST(ComputeCorrectionCurve, FingerprintProportionalToReferenceIsFlat)
{
  SCorrectionFixture fx;
  for (int j = 0; j < kBands; ++j)
  {
    fx.mRef[j] = 0.001 * (1 + j % 7);
    fx.mCapture.mMag[j] = 3.7 * fx.mRef[j];
  }
  fx.Run(48000.0);
  for (int j = 0; j < kBands; ++j)
    EXPECT_NEAR(fx.mCorrection.mMag[j], 0.0, 1e-9) << j;
}

// 6 dB below everywhere except one band 6 dB above: +6 / -6, midpoint 0.
TEST(ComputeCorrectionCurve, SymmetricExtremesStay)
{
  SCorrectionFixture fx;
  const double sixDB = std::pow(10.0, 6.0 / 20.0);
  for (int j = 0; j < kBands; ++j)
    fx.mCapture.mMag[j] = fx.mRef[j] / sixDB;
  fx.mCapture.mMag[30] = fx.mRef[30] * sixDB;
  fx.Run(44100.0);
  for (int j = 0; j < kBands; ++j)
    EXPECT_NEAR(fx.mCorrection.mMag[j], j == 30 ? -6.0 : 6.0, 1e-9) << j;
}

// At 32 kHz the bands above 16 kHz are 0 before the shift and -shift after.
TEST(ComputeCorrectionCurve, BandsAboveHalfRateAreMinusTheShift)
{
  SCorrectionFixture fx;
  for (int j = 0; j < kBands; ++j)
    fx.mCapture.mMag[j] = fx.mRef[j] / 2.0; // +6.02 dB everywhere
  fx.Run(32000.0);
  const double shift = DB(2.0);
  for (int j = 0; j < kBands; ++j)
  {
    const bool above = fx.mFreq[j] > 16000.0;
    EXPECT_NEAR(fx.mCorrection.mMag[j], above ? -shift : 0.0, 1e-9) << j;
  }
  EXPECT_GT(fx.mFreq[63], 14000.0);
  EXPECT_LT(fx.mFreq[63], 16000.0);
}

// A silent fingerprint band against 0.01: -40 - (-144) = +104 dB before the
// shift; the table is pinned through the shifted result.
TEST(ComputeCorrectionCurve, SilentBandUsesTheFloor)
{
  SCorrectionFixture fx;
  fx.mCapture.mMag[40] = 0.0;
  fx.Run(44100.0);
  // min 0, max 104 in the window: shift 52
  EXPECT_NEAR(fx.mCorrection.mMag[40], 104.0 - 52.0, 1e-9);
  EXPECT_NEAR(fx.mCorrection.mMag[10], -52.0, 1e-9);
  EXPECT_NEAR(fx.mCorrection.mMag[0], -52.0, 1e-9); // 10 Hz: inside lowHz, c = 0
}

// The reference's frequencies decide, not the fingerprint's.
TEST(ComputeCorrectionCurve, ReferenceFrequenciesDecide)
{
  SCorrectionFixture fx;
  for (double& f : fx.mCapture.mFreq)
    f = 1000.0;
  for (int j = 0; j < kBands; ++j)
    fx.mCapture.mMag[j] = fx.mRef[j] / 2.0;
  fx.Run(32000.0);
  EXPECT_NEAR(fx.mCorrection.mMag[66], -DB(2.0), 1e-9);
}

// No reference band in the normalisation window: no shift is applied.
TEST(ComputeCorrectionCurve, NoBandInWindowAppliesNoShift)
{
  SCorrectionFixture fx;
  for (double& f : fx.mFreq)
    f = 20.0;
  for (int j = 0; j < kBands; ++j)
    fx.mCapture.mMag[j] = fx.mRef[j] / 2.0;
  fx.Run(48000.0);
  for (int j = 0; j < kBands; ++j)
    EXPECT_NEAR(fx.mCorrection.mMag[j], DB(2.0), 1e-9);
}

TEST(ComputeCorrectionCurve, CountIsLimitedToTheCurves)
{
  SCorrectionFixture fx;
  SCurve shortCapture = MakeCurve(std::vector<double>(10, 0.005));
  shortCapture.mFreq.resize(10);
  ComputeCorrectionCurve(kBands, fx.mRef.data(), fx.mFreq.data(), 10.0, 22000.0, 50.0, 16000.0, &shortCapture,
                         &fx.mCorrection, 48000.0);
  EXPECT_EQ(fx.mCorrection.mMag[20], 123.0); // beyond the capture's bands: untouched
}
} // namespace

namespace
{
struct SEdgeCase
{
  const char* mName;
  double mFs;
  std::vector<double> mFreq;
  std::vector<double> mCaptureOverRef; // capture = ref x this
  std::vector<double> mExpected;       // dB after the shift
};

// The band range lowHz .. min(highHz, fs / 2) and the normalisation window
// normLowHz .. normHighHz both include their ends.
TEST(ComputeCorrectionCurve, RangeAndWindowIncludeTheirEnds)
{
  const double up6 = DB(2.0);
  const SEdgeCase cases[] = {
    {"range ends at 44.1 kHz", 44100.0, {1000.0, 9.999, 10.0, 22000.0, 22000.5}, {1, 0.5, 0.5, 0.5, 0.5},
     {0, 0, up6, up6, 0}},
    {"range ends at half of 40 kHz", 40000.0, {1000.0, 19999.5, 20000.0, 20000.5}, {1, 0.5, 0.5, 0.5},
     {0, up6, up6, 0}},
    {"window ends", 48000.0, {49.99, 50.0, 16000.0, 16000.01},
     {std::pow(10.0, -30.0 / 20.0), 0.25, 2.0, std::pow(10.0, 30.0 / 20.0)},
     {30.0 - (DB(4.0) - up6) / 2.0, DB(4.0) - (DB(4.0) - up6) / 2.0, -up6 - (DB(4.0) - up6) / 2.0,
      -30.0 - (DB(4.0) - up6) / 2.0}},
  };
  for (const SEdgeCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    const int n = static_cast<int>(c.mFreq.size());
    std::vector<double> ref(static_cast<size_t>(n), 0.01);
    SCurve capture, correction;
    SCurve::Resize(&capture, n);
    SCurve::Resize(&correction, n);
    for (int j = 0; j < n; ++j)
      capture.mMag[static_cast<size_t>(j)] = 0.01 * c.mCaptureOverRef[static_cast<size_t>(j)];
    ComputeCorrectionCurve(n, ref.data(), c.mFreq.data(), 10.0, 22000.0, 50.0, 16000.0, &capture, &correction,
                           c.mFs);
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(correction.mMag[static_cast<size_t>(j)], c.mExpected[static_cast<size_t>(j)], 1e-9) << j;
  }
}
} // namespace
