#include "Velmora3Fixture.h"

#include "engine/Levels.h"
#include "engine/Reference.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kFrame = 16384;

// White noise through a one-pole low-pass at fc.
std::vector<double> LowPassNoise(size_t n, double fc, uint32_t seed)
{
  std::vector<double> x = Noise(n, 0.5, seed);
  const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * fc / kFs);
  double y = 0.0;
  for (double& v : x)
  {
    y += a * (v - y);
    v = y;
  }
  return x;
}

double LowPassGain(double f, double fc)
{
  const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * fc / kFs);
  const double w = 2.0 * std::numbers::pi * f / kFs;
  const double re = 1.0 - (1.0 - a) * std::cos(w);
  const double im = (1.0 - a) * std::sin(w);
  return a / std::sqrt(re * re + im * im);
}

// Amplitude of the component at f in x[from .. from + n), Hann-windowed.
double ToneAmplitude(const std::vector<double>& x, size_t from, size_t n, double f)
{
  double re = 0.0, im = 0.0, wsum = 0.0;
  for (size_t i = 0; i < n; ++i)
  {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    const double ph = 2.0 * std::numbers::pi * f * static_cast<double>(from + i) / kFs;
    re += w * x[from + i] * std::cos(ph);
    im += w * x[from + i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::hypot(re, im) / wsum;
}

void Capture(SPlug& plug, const SStereo& in)
{
  plug.FromHost(kParamActivityState, kActivityCapture);
  Process(*plug, in, 512);
  plug.FromHost(kParamActivityState, kActivityProcessing);
}

// The whole road: capture coloured noise, leave "Capture", and hear the
// correction in "Processing".
TEST(Velmora3CaptureRoad, FingerprintAndCorrectionFollowTheInput)
{
  SPlug plug;
  plug.Prepare(kFs, 512);
  constexpr double kFc = 1000.0;
  const std::vector<double> noise = LowPassNoise(8 * kFrame, kFc, 11);
  Capture(plug, SStereo(noise, noise));
  ASSERT_TRUE(VA::CaptureValid(*plug));

  const SCurve& fp = VA::Capture(*plug);
  const int bands[] = {20, 40, 52, 60}; // about 100 Hz, 1 kHz, 4 kHz, 10 kHz
  for (int j : bands)
  {
    const double got = AmpToDB(fp.mMag[j]) - AmpToDB(fp.mMag[20]);
    const double want = AmpToDB(LowPassGain(fp.mFreq[j], kFc)) - AmpToDB(LowPassGain(fp.mFreq[20], kFc));
    EXPECT_NEAR(got, want, 1.5) << "band " << j;
  }

  // The correction is the reference minus the fingerprint, up to one shift.
  const SCurve& corr = VA::Correction(*plug);
  const auto& ref = kBuiltinReference0.mRow2;
  for (int j : bands)
  {
    const double rel = (AmpToDB(ref.mMag[j]) - AmpToDB(fp.mMag[j])) - (AmpToDB(ref.mMag[20]) - AmpToDB(fp.mMag[20]));
    EXPECT_NEAR(corr.mMag[j] - corr.mMag[20], rel, 1e-9);
  }

  // Measured: tones at the band centres come out with the correction's gain.
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    plug.FromUI(kParamADMode, ad);
    const size_t settle = 32768 + 12000, window = 24000;
    std::vector<double> tones(settle + window, 0.0);
    for (size_t i = 0; i < tones.size(); ++i)
      for (int j : bands)
        tones[i] += 0.002 * std::sin(2.0 * std::numbers::pi * fp.mFreq[j] * static_cast<double>(i) / kFs);
    const SStereo out = Process(*plug, SStereo(tones, tones), 512);
    for (int j : bands)
    {
      const double gain = ToneAmplitude(out.mL, settle, window, fp.mFreq[j]) / 0.002;
      EXPECT_NEAR(AmpToDB(gain), corr.mMag[j], 0.5) << "band " << j << " AD mode " << ad;
    }
  }
}

// A capture that ends before one frame is invalid and leaves the filter flat.
TEST(Velmora3CaptureRoad, ShortCaptureStaysInvalid)
{
  SPlug plug;
  plug.Prepare(kFs, 512);
  const std::vector<double> noise = Noise(kFrame - 1, 0.5, 3);
  Capture(plug, SStereo(noise, noise));
  EXPECT_FALSE(VA::CaptureValid(*plug));
  for (double c : VA::Correction(*plug).mMag)
    EXPECT_EQ(c, 0.0);
  EXPECT_EQ(VA::WetFIR(*plug)[0], 1.0);
}

// Starting a capture clears the fingerprint, the correction and the valid
// flag at once, so nothing in between can design from a zero fingerprint.
TEST(Velmora3CaptureRoad, CaptureStartClearsEverything)
{
  SPlug plug;
  plug.Prepare(kFs, 512);
  const std::vector<double> noise = Noise(2 * kFrame, 0.5, 4);
  Capture(plug, SStereo(noise, noise));
  ASSERT_TRUE(VA::CaptureValid(*plug));
  plug.FromHost(kParamActivityState, kActivityCapture);
  EXPECT_FALSE(VA::CaptureValid(*plug));
  for (double m : VA::Capture(*plug).mMag)
    EXPECT_EQ(m, 0.0);
  plug.FromHost(kParamReferenceMode, 2);
  for (double c : VA::Correction(*plug).mMag)
    EXPECT_EQ(c, 0.0);
}

// A capture keeps the output aligned with what the host compensates for: in
// "Digital" the output is the input delayed by 16383 samples before, during
// and after the capture, sample for sample, and leaving it replays nothing.
TEST(Velmora3CaptureRoad, CaptureKeepsTheDelayOfDigital)
{
  SPlug plug;
  plug.Prepare(kFs, 512);
  plug.FromUI(kParamADMode, kADModeDigital);
  constexpr size_t kDelay = 16383;
  const std::vector<double> in = Noise(3 * 20480, 0.9, 5);
  std::vector<double> out;
  const size_t phase = in.size() / 3;
  for (int state : {kActivityIdle, kActivityCapture, kActivityIdle})
  {
    plug.FromHost(kParamActivityState, state);
    const size_t from = out.size();
    const std::vector<double> part(in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(from + phase));
    const SStereo o = Process(*plug, SStereo(part, part), 512);
    out.insert(out.end(), o.mL.begin(), o.mL.end());
  }
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], i < kDelay ? 0.0 : in[i - kDelay]) << i;
}

// Below 40960 Hz the top fingerprint bands cannot be computed; they take the
// value of the nearest computed band below instead of undefined memory.
TEST(Velmora3CaptureRoad, SkippedBandsAreDefinedAt32k)
{
  SPlug plug;
  plug.Prepare(32000.0, 512);
  const std::vector<double> noise = Noise(3 * kFrame, 0.5, 6);
  Capture(plug, SStereo(noise, noise));
  ASSERT_TRUE(VA::CaptureValid(*plug));
  const SCurve& fp = VA::Capture(*plug);
  for (int j = 63; j < 67; ++j)
    EXPECT_EQ(fp.mMag[j], fp.mMag[62]) << j;
  EXPECT_GT(fp.mMag[62], 0.0);
  for (double c : VA::Correction(*plug).mMag)
    EXPECT_TRUE(std::isfinite(c));
}

// When not one band can be computed, the capture stays invalid.
TEST(Velmora3CaptureRoad, NoComputableBandLeavesCaptureInvalid)
{
  SPlug plug;
  plug.Prepare(20.0, 512);
  const std::vector<double> noise = Noise(kFrame + 10, 0.5, 7);
  Capture(plug, SStereo(noise, noise));
  EXPECT_FALSE(VA::CaptureValid(*plug));
  EXPECT_EQ(VA::Correction(*plug).mMag[30], 0.0);
}
} // namespace

namespace
{
// A non-finite input sample is silence to the capture: the fingerprint is the
// one of the same audio with a zero in its place, and the output stays finite.
TEST(Velmora3CaptureRoad, NonFiniteInputCountsAsSilence)
{
  std::vector<double> noise = Noise(2 * kFrame, 0.5, 8);
  noise[1000] = 0.0;
  std::vector<double> poisoned = noise;
  poisoned[1000] = std::numeric_limits<double>::quiet_NaN();
  poisoned[2000] = std::numeric_limits<double>::infinity();
  noise[2000] = 0.0;
  SPlug clean, plug;
  for (SPlug* p : {&clean, &plug})
    p->Prepare(kFs, 512);
  Capture(clean, SStereo(noise, noise));
  Capture(plug, SStereo(poisoned, poisoned));
  ASSERT_TRUE(VA::CaptureValid(*plug));
  EXPECT_EQ(VA::Capture(*plug).mMag, VA::Capture(*clean).mMag);
  const std::vector<double> tone = Noise(4096, 0.5, 9);
  const SStereo out = Process(*plug, SStereo(tone, tone), 512);
  for (double v : out.mL)
    ASSERT_TRUE(std::isfinite(v));
}
} // namespace

namespace
{
// A huge but finite sample: its square overflows inside the analyser. The
// capture is either invalid or valid with finite bands, and the output stays
// finite either way.
TEST(Velmora3CaptureRoad, HugeFiniteInputKeepsOutputFinite)
{
  SPlug plug;
  plug.Prepare(kFs, 512);
  std::vector<double> noise = Noise(2 * kFrame, 0.5, 10);
  noise[1000] = 1e200;
  Capture(plug, SStereo(noise, noise));
  if (VA::CaptureValid(*plug))
  {
    for (double m : VA::Capture(*plug).mMag)
      ASSERT_TRUE(std::isfinite(m));
  }
  for (double c : VA::Correction(*plug).mMag)
    ASSERT_TRUE(std::isfinite(c));
  const std::vector<double> tone = Noise(4096, 0.5, 11);
  const SStereo out = Process(*plug, SStereo(tone, tone), 512);
  for (size_t i = 0; i < out.Size(); ++i)
  {
    ASSERT_TRUE(std::isfinite(out.mL[i])) << i;
    ASSERT_TRUE(std::isfinite(out.mR[i])) << i;
  }
}
} // namespace
