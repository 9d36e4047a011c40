// The reference that the correction is computed from, by reference mode, and
// the band range and window it is computed with, at the prepared rate.
#include "Velmora3Fixture.h"

#include "engine/Reference.h"
#include "plugin/CorrectionCurve.h"

#include <cmath>
#include <iomanip>
#include <limits>

namespace
{
constexpr int kBands = 67;

TEST(Velmora3Reference, ModeChoosesTheReference)
{
  for (double fs : {48000.0, 32000.0})
  {
    SPlug plug;
    plug.Prepare(fs, 512);
    SCurve& capture = VA::Capture(*plug);
    SCurve& custom = VA::Reference(*plug);
    for (int j = 0; j < kBands; ++j)
    {
      capture.mMag[static_cast<size_t>(j)] = 0.001 * (1 + (j * 7) % 11);
      custom.mMag[static_cast<size_t>(j)] = 0.002 * (1 + (j * 5) % 13);
    }
    VA::SetCaptureValid(*plug, true);
    VA::SetCustomRefValid(*plug, true);

    const SEPCREFDATA2* rows[] = {&kBuiltinReference0, &kBuiltinReference1, &kBuiltinReference2,
                                  &kBuiltinReference3, nullptr};
    for (int mode : {1, 2, 3, 4, 0})
    {
      SCOPED_TRACE(testing::Message() << "fs " << fs << " mode " << mode);
      plug.FromUI(kParamReferenceMode, mode);
      ASSERT_EQ(VA::ReferenceMode(*plug), mode);
      SCurve want;
      SCurve::Resize(&want, kBands);
      const double* mag = rows[mode] ? rows[mode]->mRow2.mMag : custom.mMag.data();
      const double* freq = rows[mode] ? rows[mode]->mRow2.mFreq : custom.mFreq.data();
      ComputeCorrectionCurve(kBands, mag, freq, 10.0, 22000.0, 50.0, 16000.0, &capture, &want, fs);
      EXPECT_EQ(VA::Correction(*plug).mMag, want.mMag);
    }
  }
}
} // namespace

namespace
{
// The plug-in's band range (10 .. 22000 Hz) and normalisation window (50 ..
// 16000 Hz), both ends included, probed by one custom reference band placed
// on each bound and one double step outside it. The probe band is 20 dB above
// the fingerprint; two bands at 1 kHz hold +1 and -1 dB, so the shift is 0
// unless the probe takes part in the normalisation.
TEST(Velmora3Reference, BandRangeAndWindowBounds)
{
  struct SProbe
  {
    double mFreq;
    bool mInRange;  // the probe's difference counts (else 0 dB)
    bool mInWindow; // the probe takes part in the shift
  };
  const double below = 0.0, above = std::numeric_limits<double>::infinity();
  const SProbe probes[] = {
    {10.0, true, false},    {std::nextafter(10.0, below), false, false},
    {22000.0, true, false}, {std::nextafter(22000.0, above), false, false},
    {50.0, true, true},     {std::nextafter(50.0, below), true, false},
    {16000.0, true, true},  {std::nextafter(16000.0, above), true, false},
  };
  SPlug plug;
  plug.Prepare(48000.0, 512); // half the rate lies above 22000 Hz
  plug.FromUI(kParamReferenceMode, kRefModeCustom);
  SCurve& capture = VA::Capture(*plug);
  SCurve& custom = VA::Reference(*plug);
  ASSERT_EQ(custom.mCount, kBands);
  VA::SetCaptureValid(*plug, true);
  VA::SetCustomRefValid(*plug, true);
  for (const SProbe& p : probes)
  {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << p.mFreq << " Hz");
    for (int j = 0; j < kBands; ++j)
    {
      custom.mFreq[static_cast<size_t>(j)] = 1000.0;
      custom.mMag[static_cast<size_t>(j)] = 0.01;
      capture.mMag[static_cast<size_t>(j)] = 0.01;
    }
    custom.mFreq[0] = p.mFreq;
    capture.mMag[0] = 0.001;                       // +20 dB
    capture.mMag[1] = 0.01 / std::pow(10.0, 0.05); // +1 dB
    capture.mMag[2] = 0.01 * std::pow(10.0, 0.05); // -1 dB
    plug->ApplyReference();
    const double shift = p.mInWindow ? (20.0 - 1.0) / 2.0 : 0.0;
    const SCurve& corr = VA::Correction(*plug);
    EXPECT_NEAR(corr.mMag[0], (p.mInRange ? 20.0 : 0.0) - shift, 1e-9);
    EXPECT_NEAR(corr.mMag[1], 1.0 - shift, 1e-9);
    EXPECT_NEAR(corr.mMag[2], -1.0 - shift, 1e-9);
  }
}
} // namespace
