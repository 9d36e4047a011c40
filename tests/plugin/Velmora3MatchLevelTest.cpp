// What a new user does first: capture ordinary material, then process the
// same kind of material. Mixes are often high-passed steeply (or low-passed),
// so their fingerprints fall steeply at the ends of the band layout; the
// correction must still leave the output near the input's level.
#include "Velmora3Fixture.h"

#include "plugin/Velmora3Config.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr int kFrame = 16384; // one analysis frame
constexpr size_t kCaptureSamples = 6 * kFrame;
// Long enough for the fade-in (a quarter second, 24000 samples at 96 kHz),
// the linear-phase delay (16383) and the 32768-tap filter to fill, then a
// measured stretch of two frames.
constexpr size_t kProcessSamples = 6 * kFrame;
constexpr size_t kMeasuredSamples = 2 * kFrame;
// "A few dB". Most of these land within +3 dB of their input; the loudest,
// +4.6 dB, is the 60 Hz high-pass at 96 kHz in "Digital", whose correction
// peaks narrowly by about +70 dB at 25 Hz, finer than 32768 taps resolve at
// that rate. A correction that runs away lands 15 to 30 dB up.
constexpr double kMaxLouderDB = 6.0;

// Pink noise from a white source through a bank of one-pole filters (within
// about 0.5 dB of -3 dB per octave from 10 Hz to 20 kHz at these rates),
// at about -20 dBFS.
std::vector<double> PinkNoise(size_t n, uint32_t seed)
{
  const std::vector<double> white = Noise(n, 1.0, seed);
  std::vector<double> pink(n);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (size_t i = 0; i < n; ++i)
  {
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    pink[i] = 0.02 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
    b6 = w * 0.115926;
  }
  return pink;
}

// A Butterworth high-pass or low-pass of even order: order / 2 second-order
// sections through the bilinear transform with the corner prewarped, section
// k with Q = 1 / (2 sin((2k + 1) pi / (2 order))).
void Butterworth(std::vector<double>& x, bool highPass, int order, double cornerHz, double fs)
{
  const double w0 = 2.0 * std::numbers::pi * cornerHz / fs;
  const double cosW = std::cos(w0);
  const double oneMinusCos = 2.0 * std::sin(w0 / 2.0) * std::sin(w0 / 2.0);
  for (int k = 0; k < order / 2; ++k)
  {
    const double q = 1.0 / (2.0 * std::sin((2 * k + 1) * std::numbers::pi / (2.0 * order)));
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * cosW / a0, a2 = (1.0 - alpha) / a0;
    const double edge = (highPass ? (2.0 - oneMinusCos) : oneMinusCos) / 2.0 / a0;
    const double b0 = edge, b1 = (highPass ? -2.0 : 2.0) * edge, b2 = edge;
    double s1 = 0.0, s2 = 0.0; // transposed direct form II
    for (double& v : x)
    {
      const double y = b0 * v + s1;
      s1 = b1 * v - a1 * y + s2;
      s2 = b2 * v - a2 * y;
      v = y;
    }
  }
}

double RmsDB(const std::vector<double>& x, size_t from, size_t count)
{
  double sum = 0.0;
  for (size_t i = from; i < from + count; ++i)
    sum += x[i] * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(count));
}

struct SMaterial
{
  bool mHighPass;
  int mOrder;
  double mCornerHz;
};

std::string Describe(const SMaterial& m, double fs)
{
  std::ostringstream s;
  s << (m.mHighPass ? "high-pass " : "low-pass ") << m.mOrder << " at " << m.mCornerHz << " Hz, " << fs << " Hz";
  return s.str();
}

// Orders 4 to 24 and corners from 20 Hz to 12 kHz; the high-passes are the
// material the first bands' extrapolation meets, the low-passes the last.
const SMaterial kMaterials[] = {
  {true, 4, 20.0},     {true, 8, 30.0},     {true, 12, 40.0},    {true, 24, 20.0},   {true, 16, 60.0},
  {true, 24, 120.0},   {true, 6, 300.0},    {false, 4, 12000.0}, {false, 8, 8000.0}, {false, 24, 12000.0},
  {false, 16, 5000.0}, {false, 24, 2000.0},
};

// Captured from one stretch of the material, then another stretch processed
// in both AD modes: every sample finite, and the processed stretch no more
// than a few dB louder than its input, latency taken into account.
void CheckMaterial(SPlug& plug, const SMaterial& m, double fs, uint32_t seed)
{
  SCOPED_TRACE(Describe(m, fs));
  std::vector<double> captured = PinkNoise(kCaptureSamples, seed);
  Butterworth(captured, m.mHighPass, m.mOrder, m.mCornerHz, fs);
  std::vector<double> material = PinkNoise(kProcessSamples, seed + 1);
  Butterworth(material, m.mHighPass, m.mOrder, m.mCornerHz, fs);

  plug.FromUI(kParamADMode, kADModeAnalog);
  plug.FromHost(kParamActivityState, kActivityCapture);
  Process(*plug, SStereo(captured, captured), kBlock);
  plug.FromHost(kParamActivityState, kActivityProcessing);
  ASSERT_TRUE(VA::CaptureValid(*plug));

  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    SCOPED_TRACE(ad == kADModeAnalog ? "Analoge" : "Digital");
    plug.FromUI(kParamADMode, ad);
    plug.WaitIdle();
    const size_t latency = static_cast<size_t>(VA::Latency(*plug));
    const SStereo out = Process(*plug, SStereo(material, material), kBlock);
    for (size_t i = 0; i < out.Size(); ++i)
      ASSERT_TRUE(std::isfinite(out.mL[i]) && std::isfinite(out.mR[i])) << i;
    const size_t from = kProcessSamples - kMeasuredSamples;
    const double louder = RmsDB(out.mL, from, kMeasuredSamples) - RmsDB(material, from - latency, kMeasuredSamples);
    EXPECT_LT(louder, kMaxLouderDB);
  }
}

class Velmora3MatchLevel : public ::testing::TestWithParam<double>
{
};

TEST_P(Velmora3MatchLevel, CapturedMaterialIsNotMadeLouder)
{
  const double fs = GetParam();
  SPlug plug;
  plug.Prepare(fs, kBlock);
  plug.FromHost(kParamMix, 100.0);
  plug.FromHost(kParamGain, 0.0);
  uint32_t seed = 1;
  for (const SMaterial& m : kMaterials)
  {
    CheckMaterial(plug, m, fs, seed);
    seed += 2;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Velmora3MatchLevel, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });
} // namespace
