// The last guard before a designed filter reaches the engines: one they cannot
// run in single precision is not installed, and the filter in force stays.
#include "plugin/Velmora3DSP.h"

#include "plugin/Velmora3Config.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 256;
constexpr int kDigitalDelay = 16383;

struct SDSP
{
  std::atomic<int> mPendingLatency{0};
  CVelmora3DSP mDSP{mPendingLatency};

  explicit SDSP(int adMode) { mDSP.InitDSP(kFs, kBlock, adMode); }

  // Without a fingerprint the correction curve is designed as it stands: a
  // flat curve of d dB gives a single tap of 10^(d/20).
  void DesignFlat(double dB, int adMode)
  {
    mDSP.EditCurves([dB](SCurveSet& c) {
      std::fill(c.mCorrectionCurve.mMag.begin(), c.mCorrectionCurve.mMag.end(), dB);
      return 0;
    });
    mDSP.RequestDesign(0, adMode, false);
    mDSP.WaitUntilIdle();
  }

  std::vector<double> Run(const std::vector<double>& in)
  {
    std::vector<double> l(in.size()), r(in.size());
    for (size_t pos = 0; pos < in.size(); pos += kBlock)
    {
      double* ins[2] = {const_cast<double*>(in.data()) + pos, const_cast<double*>(in.data()) + pos};
      double* outs[2] = {l.data() + pos, r.data() + pos};
      SBlockSettings settings;
      settings.mActivityState = kActivityProcessing;
      mDSP.ProcessBlock(ins, outs, kBlock, settings);
    }
    return l;
  }
};

int PeakTap(const std::vector<double>& fir)
{
  return static_cast<int>(std::max_element(fir.begin(), fir.end(), [](double a, double b) {
                            return std::fabs(a) < std::fabs(b);
                          }) -
                          fir.begin());
}

// A flat +6 dB filter is in force; then a flat curve of each level is
// designed, in the other AD mode. Levels whose tap the engines can run are
// installed; beyond them (a tap finite as a double but not as a float, or
// finite as a float but beyond the bound) the +6 dB filter, its latency and
// its sound stay.
TEST(CVelmora3DSPGuard, FiltersBeyondSinglePrecisionAreNotInstalled)
{
  const struct
  {
    double mDB;
    bool mInstalled;
  } cases[] = {
    {180.0, true},  // tap 1e9
    {190.0, true},  // tap 3.2e9, below the bound of 1e10
    {240.0, false}, // tap 1e12
    {800.0, false}, // tap 1e40: infinite as a float
    {7000.0, false}, // infinite as a double too
  };
  const std::vector<double> in = Noise(8 * 4096, 0.1, 3);
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    const int other = 1 - ad;
    for (const auto& c : cases)
    {
      SCOPED_TRACE(testing::Message() << c.mDB << " dB after AD mode " << ad);
      SDSP dsp(ad), reference(ad);
      for (SDSP* d : {&dsp, &reference})
        d->DesignFlat(20.0 * std::log10(2.0), ad);
      const int latency = dsp.mDSP.GetLatency();
      const std::vector<double> wet = dsp.mDSP.WetFIR(), dry = dsp.mDSP.DryFIR();
      ASSERT_NEAR(wet[static_cast<size_t>(PeakTap(wet))], 2.0, 1e-9);

      dsp.DesignFlat(c.mDB, other);
      if (c.mInstalled)
      {
        const std::vector<double>& fir = dsp.mDSP.WetFIR();
        EXPECT_EQ(PeakTap(fir), other == kADModeDigital ? kDigitalDelay : 0);
        EXPECT_NEAR(fir[static_cast<size_t>(PeakTap(fir))], std::pow(10.0, c.mDB / 20.0),
                    1e-9 * std::pow(10.0, c.mDB / 20.0));
        EXPECT_EQ(dsp.mDSP.GetLatency(), other == kADModeDigital ? kDigitalDelay : 0);
        continue;
      }
      EXPECT_EQ(dsp.mDSP.GetLatency(), latency);
      EXPECT_EQ(dsp.mDSP.WetFIR(), wet);
      EXPECT_EQ(dsp.mDSP.DryFIR(), dry);
      const std::vector<double> out = dsp.Run(in);
      ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); }));
      EXPECT_EQ(out, reference.Run(in));
    }
  }
}
} // namespace
