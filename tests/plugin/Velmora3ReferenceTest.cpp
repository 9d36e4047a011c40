// The reference that the correction is computed from, by reference mode, and
// the band range and window it is computed with, at the prepared rate.
#include "Velmora3Fixture.h"

#include "engine/Reference.h"
#include "plugin/CorrectionCurve.h"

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
