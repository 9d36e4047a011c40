#include "Velmora3Fixture.h"

#include <cmath>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <utility>

namespace
{
constexpr int kDigitalDelay = 16383;

SStereo Impulses(size_t n)
{
  SStereo s(n);
  s.mL[0] = 0.5;
  s.mR[0] = -0.25;
  s.mL[n / 2] = 0.75;
  return s;
}

// Signal delayed by d samples (zeros in front).
std::vector<double> Delayed(const std::vector<double>& x, size_t d)
{
  std::vector<double> y(x.size(), 0.0);
  for (size_t i = d; i < x.size(); ++i)
    y[i] = x[i - d];
  return y;
}

void ExpectSame(const std::vector<double>& got, const std::vector<double>& want, double tol = 0.0)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
  {
    if (tol == 0.0)
      ASSERT_EQ(got[i], want[i]) << "sample " << i;
    else
      ASSERT_NEAR(got[i], want[i], tol) << "sample " << i;
  }
}

// Completes the fade-in of "Processing" on silence.
void FinishFade(SPlug& plug)
{
  SStereo silence(static_cast<size_t>(VA::FadeInSamples(*plug)));
  Process(*plug, silence, 512);
  ASSERT_EQ(VA::FadeInCount(*plug), VA::FadeInSamples(*plug));
}

struct SPathCase
{
  const char* mName;
  std::function<void(SPlug&)> mRun;
};

void PrintTo(const SPathCase& c, std::ostream* os)
{
  *os << c.mName;
}

class AudioPath : public testing::TestWithParam<SPathCase>
{
};

TEST_P(AudioPath, Case)
{
  SPlug plug;
  plug.Prepare(48000.0, 512);
  GetParam().mRun(plug);
}

const SPathCase kCases[] = {
  {"CaptureIsBitExactAndFrameTimed",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityCapture);
     const SStereo in(Noise(16383, 0.9, 1), Noise(16383, 0.9, 2));
     const SStereo out = Process(*plug, in, 333);
     ExpectSame(out.mL, in.mL);
     ExpectSame(out.mR, in.mR);
     EXPECT_FALSE(VA::CaptureValid(*plug));
     EXPECT_EQ(VA::PeakMax(*plug), 0.0);
     Process(*plug, SStereo(Noise(1, 0.5, 3), Noise(1, 0.5, 4)), 1);
     EXPECT_TRUE(VA::CaptureValid(*plug));
   }},
  {"IdleDigitalDelaysExactlyWhateverGainAndMix",
   [](SPlug& plug) {
     plug.FromUI(kParamADMode, kADModeDigital);
     plug.FromHost(kParamGain, -12.0);
     plug.FromHost(kParamMix, 30.0);
     const SStereo in = Impulses(40000);
     const SStereo out = Process(*plug, in, 512);
     ExpectSame(out.mL, Delayed(in.mL, kDigitalDelay));
     ExpectSame(out.mR, Delayed(in.mR, kDigitalDelay));
   }},
  {"IdleAnalogeIsTheInput",
   [](SPlug& plug) {
     plug.FromHost(kParamGain, 12.0);
     const SStereo in(Noise(5000, 1.0, 5), Noise(5000, 1.0, 6));
     const SStereo out = Process(*plug, in, 100);
     ExpectSame(out.mL, in.mL);
     ExpectSame(out.mR, in.mR);
   }},
  {"NeutralProcessingEqualsIdle",
   [](SPlug& plug) {
     plug.FromUI(kParamADMode, kADModeDigital);
     plug.FromHost(kParamActivityState, kActivityProcessing);
     FinishFade(plug);
     const SStereo in(Noise(20000, 1.0, 7), Noise(20000, 1.0, 8));
     const SStereo out = Process(*plug, in, 256);
     // The fade's silence is still in the delay line: compare after it.
     const std::vector<double> want = Delayed(in.mL, kDigitalDelay);
     ExpectSame(out.mL, want, 1e-12);
   }},
  {"GainConstants",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityProcessing);
     FinishFade(plug);
     for (const auto& [db, b] : {std::pair{-24.0, 0.06309573444801932}, std::pair{24.0, 15.848931924611136}})
     {
       plug.FromHost(kParamGain, db);
       const SStereo out = Process(*plug, SStereo({0.05}, {-0.05}), 1);
       EXPECT_DOUBLE_EQ(out.mL[0], 0.05 * b);
       EXPECT_DOUBLE_EQ(out.mR[0], -0.05 * b);
     }
   }},
  // 20 log10 2 dB doubles the amplitude: the conversion is 10^(dB / 20).
  {"GainOfSixDBDoublesTheAmplitude",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityProcessing);
     FinishFade(plug);
     plug.FromHost(kParamGain, 6.0205999132796239);
     const SStereo in({0.3, -0.125, 1e-3}, {-0.4, 0.01, 0.49});
     const SStereo out = Process(*plug, in, 3);
     for (size_t i = 0; i < in.Size(); ++i)
     {
       EXPECT_NEAR(out.mL[i] / in.mL[i], 2.0, 2e-12) << i;
       EXPECT_NEAR(out.mR[i] / in.mR[i], 2.0, 2e-12) << i;
     }
   }},
  {"MixZeroIsTheDryPathAndStillMeasured",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityProcessing);
     plug.FromHost(kParamMix, 0.0);
     plug.FromHost(kParamGain, 24.0);
     FinishFade(plug);
     const SStereo out = Process(*plug, SStereo({0.5, -2.0}, {0.25, 0.0}), 2);
     EXPECT_EQ(out.mL[0], 0.5);
     EXPECT_EQ(out.mL[1], -1.0);
     EXPECT_EQ(VA::PeakMax(*plug), 2.0);
   }},
  {"ClipAndPeak",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityProcessing);
     FinishFade(plug);
     const SStereo out = Process(*plug, SStereo({1.5, -3.0, 0.5}, {0.0, 0.0, 0.0}), 3);
     EXPECT_EQ(out.mL[0], 1.0);
     EXPECT_EQ(out.mL[1], -1.0);
     EXPECT_EQ(out.mL[2], 0.5);
     EXPECT_EQ(VA::PeakMax(*plug), 3.0);
   }},
  {"FadeInAt48k",
   [](SPlug& plug) {
     ASSERT_EQ(VA::FadeInSamples(*plug), 12000);
     plug.FromHost(kParamActivityState, kActivityProcessing);
     const SStereo out = Process(*plug, SStereo(std::vector<double>(12001, 1.0), std::vector<double>(12001, 1.0)), 700);
     EXPECT_DOUBLE_EQ(out.mL[0], 1.0 / (12000.0 * 12000.0));
     EXPECT_DOUBLE_EQ(out.mL[5999], 0.25);
     EXPECT_DOUBLE_EQ(out.mL[11999], 1.0);
     EXPECT_DOUBLE_EQ(out.mL[12000], 1.0);
   }},
  {"FadeInAt44k1",
   [](SPlug& plug) {
     plug.Prepare(44100.0, 512);
     ASSERT_EQ(VA::FadeInSamples(*plug), 11025);
     plug.FromHost(kParamActivityState, kActivityProcessing);
     const SStereo out = Process(*plug, SStereo(std::vector<double>(11026, 0.5), std::vector<double>(11026, 0.5)), 64);
     EXPECT_DOUBLE_EQ(out.mL[0], 0.5 / (11025.0 * 11025.0));
     EXPECT_DOUBLE_EQ(out.mL[5512], 0.5 * std::pow(5513.0 / 11025.0, 2.0));
     EXPECT_DOUBLE_EQ(out.mL[11024], 0.5);
     EXPECT_DOUBLE_EQ(out.mL[11025], 0.5);
   }},
  // Every faded sample k of len gets exactly (k / len)^2: the quotient, not
  // k times a rounded reciprocal (the exponent is kept from folding so that
  // both sides raise with the same library call).
  {"FadeInGainsAreExact",
   [](SPlug& plug) {
     volatile double exponent = 2.0;
     // A quarter of a second, truncated.
     for (const auto& [fs, len] : {std::pair{44100.0, 11025}, std::pair{48000.0, 12000}})
     {
       plug.Prepare(fs, 512);
       plug.FromHost(kParamActivityState, kActivityProcessing);
       plug.FromHost(kParamMix, 0.0); // the dry path: the input itself
       ASSERT_EQ(VA::FadeInSamples(*plug), len);
       const SStereo out = Process(*plug, SStereo(std::vector<double>(static_cast<size_t>(len) + 1, 1.0),
                                                  std::vector<double>(static_cast<size_t>(len) + 1, 1.0)),
                                   512);
       for (int k = 1; k <= len; ++k)
       {
         const double g = std::pow(static_cast<double>(k) / static_cast<double>(len), exponent);
         ASSERT_EQ(out.mL[static_cast<size_t>(k - 1)], g) << fs << " k " << k;
         ASSERT_EQ(out.mR[static_cast<size_t>(k - 1)], g) << fs << " k " << k;
       }
       EXPECT_EQ(out.mL[static_cast<size_t>(len)], 1.0);
       plug.FromHost(kParamActivityState, kActivityIdle);
     }
   }},
  {"FadeWaitsForProcessing",
   [](SPlug& plug) {
     Process(*plug, SStereo(30000), 512); // "Idle": the fade does not advance
     EXPECT_EQ(VA::FadeInCount(*plug), 0);
   }},
  {"DisplayFlagCarriesOver4096",
   [](SPlug& plug) {
     ASSERT_EQ(VA::MeterIntervalSamples(*plug), 1200);
     Process(*plug, SStereo(4096), 4096);
     EXPECT_TRUE(VA::TakeMeterUpdate(*plug));
     EXPECT_EQ(VA::MeterSampleCount(*plug), 496);
   }},
  {"DisplayFlagWith64SampleBlocks",
   [](SPlug& plug) {
     for (int block = 1; block <= 18; ++block)
     {
       Process(*plug, SStereo(64), 64);
       ASSERT_FALSE(VA::TakeMeterUpdate(*plug)) << block;
     }
     Process(*plug, SStereo(64), 64);
     EXPECT_TRUE(VA::TakeMeterUpdate(*plug));
     EXPECT_EQ(VA::MeterSampleCount(*plug), 16);
   }},
  {"ResetWithNothingChangedChangesNothing",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityProcessing);
     Process(*plug, SStereo(1000), 100);
     plug.Prepare(48000.0, 512);
     EXPECT_EQ(VA::FadeInCount(*plug), 1000);
     plug.Prepare(48000.0, 256); // a new block size alone rebuilds
     EXPECT_EQ(VA::FadeInCount(*plug), 0);
   }},
  // A rate the DSP cannot be built for keeps the DSP as it is.
  {"UnusableSampleRatesAreIgnored",
   [](SPlug& plug) {
     plug.FromHost(kParamActivityState, kActivityProcessing);
     Process(*plug, SStereo(1000), 100);
     for (double fs : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
     {
       plug.Prepare(fs, 128);
       EXPECT_EQ(VA::SampleRate(*plug), 48000.0);
       EXPECT_EQ(VA::MeterIntervalSamples(*plug), 1200);
       EXPECT_EQ(VA::FadeInCount(*plug), 1000);
     }
     const SStereo out = Process(*plug, SStereo({0.5}, {0.5}), 1);
     EXPECT_TRUE(std::isfinite(out.mL[0]));
   }},
  // Very low rates still give intervals of at least one sample.
  {"TinySampleRateKeepsIntervalsPositive",
   [](SPlug& plug) {
     plug.Prepare(2.0, 16);
     EXPECT_EQ(VA::MeterIntervalSamples(*plug), 1);
     EXPECT_EQ(VA::FadeInSamples(*plug), 1);
     plug.FromHost(kParamActivityState, kActivityProcessing);
     const SStereo out = Process(*plug, SStereo({0.5, 0.5}, {0.5, 0.5}), 2);
     EXPECT_EQ(out.mL[0], 0.5);
     EXPECT_TRUE(VA::TakeMeterUpdate(*plug));
   }},
};

INSTANTIATE_TEST_SUITE_P(Velmora3, AudioPath, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SPathCase>& info) { return info.param.mName; });

// In Pro Tools a pending latency is reported at the start of the next block,
// before that block is processed, and the idle tick leaves it alone.
TEST(Velmora3Latency, ProToolsReportsAtTheNextBlock)
{
  SPlug plug(kAPIAAX, 2);
  plug.Prepare(48000.0, 512);
  plug.mHost.Clear();
  plug.FromUI(kParamADMode, kADModeDigital);
  EXPECT_TRUE(plug.mHost.LatencyReports().empty());
  PumpIdle(*plug, 3);
  EXPECT_TRUE(plug.mHost.LatencyReports().empty());
  Process(*plug, SStereo(64), 64);
  EXPECT_EQ(plug.mHost.LatencyReports(), std::vector<int>{kDigitalDelay});
  EXPECT_EQ(plug->GetLatency(), kDigitalDelay);
}

// The first preparation after construction always rebuilds (block size 0 at
// construction) and reports a changed latency at once once the host is known.
TEST(Velmora3Latency, ResetReportsChangedLatencyAtOnce)
{
  SPlug plug(kAPIVST3, 1);
  plug.FromUI(kParamADMode, kADModeDigital); // Reaper: waits for the idle tick
  EXPECT_TRUE(plug.mHost.LatencyReports().empty());
  plug.Prepare(96000.0, 1024);
  EXPECT_EQ(plug.mHost.LatencyReports(), std::vector<int>{kDigitalDelay});

  SPlug unknown(kAPIVST3);
  unknown.FromUI(kParamADMode, kADModeDigital);
  unknown.Prepare(96000.0, 1024);
  EXPECT_TRUE(unknown.mHost.LatencyReports().empty()); // host not yet identified
}
} // namespace

namespace
{
// A host may answer a latency change by waiting for its audio thread; the
// plug-in must not hold its lock while it reports one.
class CWaitingHost : public TestHost
{
public:
  Velmora3* mPlug = nullptr;
  bool mAudioRan = false;

  void InformHostOfLatencyChange(int latencySamples) override
  {
    TestHost::InformHostOfLatencyChange(latencySamples);
    std::vector<double> buf(64, 0.0);
    auto block = std::async(std::launch::async, [&] {
      double* ch[2] = {buf.data(), buf.data()};
      mPlug->ProcessBlock(ch, ch, 32);
    });
    mAudioRan = block.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
};

TEST(Velmora3Latency, ReportedWithoutHoldingTheLock)
{
  CTempDataFolder folder;
  for (int host : {1, 2, 7})
  {
    Velmora3 plug(kAPIVST3);
    CWaitingHost waiting;
    waiting.mPlug = &plug;
    plug.SetHostAdapter(&waiting);
    plug.SetHostId(host, 0);
    plug.SetSampleRate(48000.0);
    plug.SetBlockSize(64);
    plug.GetParam(kParamADMode)->Set(kADModeDigital);
    plug.OnParamChange(kParamADMode, kUI, -1); // FL Studio: reported here
    plug.SetSampleRate(44100.0);
    plug.OnReset(); // the others: reported by the rebuild
    std::vector<double> buf(64, 0.0);
    double* ch[2] = {buf.data(), buf.data()};
    plug.ProcessBlock(ch, ch, 32); // Pro Tools: reported by the block
    EXPECT_FALSE(waiting.LatencyReports().empty()) << host;
    EXPECT_TRUE(waiting.mAudioRan) << host;
    plug.SetHostAdapter(nullptr);
  }
}
} // namespace

namespace
{
// Hosts may hand the same buffers for input and output: every state gives
// what it gives with separate buffers.
TEST(Velmora3AudioPathInPlace, SameResultAsSeparateBuffers)
{
  for (int state : {kActivityCapture, kActivityIdle, kActivityProcessing})
  {
    SPlug a, b;
    for (SPlug* p : {&a, &b})
    {
      p->Prepare(48000.0, 256);
      p->FromUI(kParamADMode, kADModeDigital);
      p->FromHost(kParamMix, 70.0);
      p->FromHost(kParamActivityState, state);
    }
    const SStereo in(Noise(40000, 0.9, 61), Noise(40000, 0.9, 62));
    const SStereo want = Process(*a, in, 256);
    SStereo io = in;
    for (size_t pos = 0; pos < io.Size(); pos += 256)
    {
      const int n = static_cast<int>(std::min<size_t>(256, io.Size() - pos));
      double* ch[2] = {io.mL.data() + pos, io.mR.data() + pos};
      b->ProcessBlock(ch, ch, n);
    }
    EXPECT_EQ(io.mL, want.mL) << state;
    EXPECT_EQ(io.mR, want.mR) << state;
  }
}
} // namespace
