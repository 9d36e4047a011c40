#include "ConvolutionOracle.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Drives the engine as the plug-in's audio path does and collects the output.
class CDriver
{
public:
  explicit CDriver(WDL_ConvolutionEngine_Div& engine) : mEngine(engine) {}

  void Run(const SStereo& input, int from, int n)
  {
    const double* in[2] = {input.mL.data() + from, input.mR.data() + from};
    mEngine.Add(in, n, 2);
    ASSERT_EQ(mEngine.Avail(n), n);
    double** out = mEngine.Get();
    for (int i = 0; i < n; ++i)
    {
      mOut.mL.push_back(out[0][i]);
      mOut.mR.push_back(out[1][i]);
    }
    mEngine.Advance(n);
  }

  SStereo mOut;

private:
  WDL_ConvolutionEngine_Div& mEngine;
};

// Norm-wise relative error over the checked samples: RMS of the error over
// RMS of the reference. The engine computes in single precision. The largest
// single error is held to a few times that, so a local fault cannot hide.
double RelativeError(const SStereo& out, const SStereo& x, const Signal& hl, const Signal& hr,
                     const std::vector<int64_t>& times)
{
  double worst = 0.0, error = 0.0, energy = 0.0;
  for (int c = 0; c < 2; ++c)
    for (int64_t t : times)
    {
      const double ref = Direct(c ? hr : hl, x[c], t);
      const double e = out[c][static_cast<size_t>(t)] - ref;
      worst = std::max(worst, std::fabs(e));
      error += e * e;
      energy += ref * ref;
    }
  const double rms = std::sqrt(energy / (2.0 * static_cast<double>(times.size())));
  EXPECT_LT(worst / rms, 1e-5) << "largest error " << worst;
  return std::sqrt(error / energy);
}

std::vector<int64_t> CheckTimes(int64_t total, int dense, unsigned seed)
{
  std::vector<int64_t> times;
  for (int64_t t = 0; t < std::min<int64_t>(dense, total); ++t)
    times.push_back(t);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int64_t> pick(0, total - 1);
  for (int i = 0; i < 1500; ++i)
    times.push_back(pick(rng));
  return times;
}

struct SBlockCase
{
  const char* mName;
  std::vector<int> mSizes; // repeated; a negative entry -k means "random 0..k"
};

const SBlockCase kBlockCases[] = {
  {"ones", {1}},
  {"sevens", {7}},
  {"64", {64}},
  {"441", {441}},
  {"512", {512}},
  {"4096", {4096}},
  {"zeros and mixed", {0, 64, 0, 1, 441, 7, 512, 0, 4096, 3}},
  {"random up to 600", {-600}},
  {"random up to 5000", {-5000}},
  {"one off each block", {63, 65, 511, 513, 4095, 4097, 1, 127, 129}},
};

void PrintTo(const SBlockCase& c, std::ostream* os)
{
  *os << c.mName;
}

std::vector<int> Schedule(const SBlockCase& c, int total, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<int> sizes;
  int sum = 0;
  for (size_t i = 0; sum < total; ++i)
  {
    int n = c.mSizes[i % c.mSizes.size()];
    if (n < 0)
      n = std::uniform_int_distribution<int>(0, -n)(rng);
    n = std::min(n, total - sum);
    sizes.push_back(n);
    sum += n;
  }
  return sizes;
}

// The block hint shapes the plan. At 512 one later level follows the first
// and starts two of its blocks in (512 x 8, then 2048 x 14 from tap 4096): its
// whole job is spread. At 128 and 64 a second later level comes between,
// starting one block in, whose newest block is transformed where it completes
// (at 64: 64 x 4, 256 x 15 from tap 256, 2048 x 14 from tap 4096); both add
// into the same output blocks.
struct SHintCase
{
  int mHint;
  // What the plan must have for the case to mean what it says: its levels,
  // and how many later ones start one block in.
  int mLevels;
  int mOneBlockIn;
};

void PrintTo(const SHintCase& c, std::ostream* os)
{
  *os << "hint " << c.mHint;
}

const SHintCase kHintCases[] = {{512, 2, 0}, {128, 3, 1}, {64, 3, 1}};

class ConvolutionOracle : public ::testing::TestWithParam<std::tuple<SBlockCase, bool, SHintCase>>
{
};

TEST_P(ConvolutionOracle, MatchesDirectConvolution)
{
  const SBlockCase& blocks = std::get<0>(GetParam());
  const bool sameFilter = std::get<1>(GetParam());
  const SHintCase& hint = std::get<2>(GetParam());
  const int taps = 32768;
  const int total = 45000;
  const Signal hl = RandomImpulse(taps, 1);
  const Signal hr = sameFilter ? hl : RandomImpulse(taps, 2);
  const SStereo x{RandomSignal(total, 3), RandomSignal(total, 4)};

  WDL_ImpulseBuffer impulse;
  Load(impulse, hl, hr);
  WDL_ConvolutionEngine_Div engine;
  ASSERT_EQ(engine.SetImpulse(&impulse, 65536, hint.mHint), taps);
  const SPartitionPlan& plan = engine.GetPlan();
  ASSERT_EQ(plan.mNumLevels, hint.mLevels);
  int oneBlockIn = 0;
  for (int l = 1; l < plan.mNumLevels; ++l)
    oneBlockIn += plan.mLevels[static_cast<size_t>(l)].mDelayBlocks == 1 ? 1 : 0;
  ASSERT_EQ(oneBlockIn, hint.mOneBlockIn);
  EXPECT_EQ(engine.GetLatency(), 0);
  CDriver driver(engine);
  int at = 0;
  for (int n : Schedule(blocks, total, 5))
  {
    driver.Run(x, at, n);
    at += n;
  }
  ASSERT_EQ(driver.mOut.mL.size(), static_cast<size_t>(total));
  // Every sample up to past the first taps of the levels at hint 64 (up to
  // 4096), where each level in turn starts to contribute, then samples all
  // over.
  EXPECT_LT(RelativeError(driver.mOut, x, hl, hr, CheckTimes(total, 5000, 6)), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BlockPatterns, ConvolutionOracle,
                         ::testing::Combine(::testing::ValuesIn(kBlockCases), ::testing::Bool(),
                                            ::testing::ValuesIn(kHintCases)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).mName;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name + (std::get<1>(info.param) ? "_SameFilter" : "_TwoFilters") + "_Hint" +
                                  std::to_string(std::get<2>(info.param).mHint);
                         });

TEST(ConvolutionEngine, EveryBlockHintAndShortImpulses)
{
  // Short impulses are checked at every sample; the hint only shapes the plan.
  for (int taps : {1, 2, 31, 100, 3000})
    for (int hint : {0, 32, 441, 4096})
    {
      SCOPED_TRACE(testing::Message() << taps << " taps, hint " << hint);
      const Signal hl = RandomImpulse(taps, 7);
      const Signal hr = RandomImpulse(taps, 8);
      const int total = 9000;
      const SStereo x{RandomSignal(total, 9), RandomSignal(total, 10)};
      WDL_ImpulseBuffer impulse;
      Load(impulse, hl, hr);
      WDL_ConvolutionEngine_Div engine;
      engine.SetImpulse(&impulse, 65536, hint);
      CDriver driver(engine);
      int at = 0;
      for (int n : Schedule(kBlockCases[7], total, 11))
      {
        driver.Run(x, at, n);
        at += n;
      }
      std::vector<int64_t> all(total);
      for (int t = 0; t < total; ++t)
        all[static_cast<size_t>(t)] = t;
      EXPECT_LT(RelativeError(driver.mOut, x, hl, hr, all), 1e-6);
    }
}

// Four channels: the pair (0, 1) shares a filter and runs as one complex
// transform, the pair (2, 3) has two and runs as real ones, so the spread
// work of the later levels goes pair by pair in both forms within one job.
TEST(ConvolutionEngine, TwoPairsOfBothFormsMatchDirectConvolution)
{
  const int taps = 20000;
  const int total = 30000;
  const Signal h[4] = {RandomImpulse(taps, 21), RandomImpulse(taps, 21), RandomImpulse(taps, 22),
                       RandomImpulse(taps, 23)};
  Signal x[4];
  for (int c = 0; c < 4; ++c)
    x[c] = RandomSignal(total, 30 + static_cast<unsigned>(c));
  WDL_ImpulseBuffer impulse;
  impulse.SetNumChannels(4);
  ASSERT_EQ(impulse.SetLength(taps), taps);
  for (int c = 0; c < 4; ++c)
    std::copy(h[c].begin(), h[c].end(), impulse.GetChannel(c));
  for (int hint : {64, 256})
  {
    SCOPED_TRACE(testing::Message() << "hint " << hint);
    WDL_ConvolutionEngine_Div engine;
    ASSERT_EQ(engine.SetImpulse(&impulse, 65536, hint), taps);
    ASSERT_EQ(engine.GetNumChannels(), 4);
    ASSERT_GE(engine.GetPlan().mNumLevels, 2);
    Signal out[4];
    int at = 0;
    for (int n : Schedule(kBlockCases[7], total, 24))
    {
      const double* in[4] = {x[0].data() + at, x[1].data() + at, x[2].data() + at, x[3].data() + at};
      engine.Add(in, n, 4);
      ASSERT_EQ(engine.Avail(n), n);
      double** got = engine.Get();
      for (int c = 0; c < 4; ++c)
        out[c].insert(out[c].end(), got[c], got[c] + n);
      engine.Advance(n);
      at += n;
    }
    for (int pair = 0; pair < 2; ++pair)
    {
      const SStereo pairOut{out[2 * pair], out[2 * pair + 1]};
      const SStereo pairIn{x[2 * pair], x[2 * pair + 1]};
      EXPECT_LT(RelativeError(pairOut, pairIn, h[2 * pair], h[2 * pair + 1], CheckTimes(total, 3000, 25)), 1e-6)
        << "pair " << pair;
    }
  }
}

TEST(ConvolutionEngine, UnitImpulseIsAnExactDelay)
{
  for (int tap : {0, 1, 16383})
  {
    Signal h(32768, 0.0);
    h[static_cast<size_t>(tap)] = 1.0;
    WDL_ImpulseBuffer impulse;
    Load(impulse, h, h);
    WDL_ConvolutionEngine_Div engine;
    engine.SetImpulse(&impulse, 65536, 64);
    const int total = 40000;
    const SStereo x{RandomSignal(total, 12), RandomSignal(total, 13)};
    CDriver driver(engine);
    for (int at = 0; at < total; at += 441)
      driver.Run(x, at, std::min(441, total - at));
    for (int c = 0; c < 2; ++c)
      for (int t = 0; t < total; ++t)
        ASSERT_EQ(driver.mOut[c][static_cast<size_t>(t)], t >= tap ? x[c][static_cast<size_t>(t - tap)] : 0.0)
          << "tap " << tap << " channel " << c << " t " << t;
  }
}

TEST(ConvolutionEngine, DelayLineTakesBlocksLongerThanItsHistory)
{
  Signal h(32768, 0.0);
  h[16383] = -0.5;
  WDL_ImpulseBuffer impulse;
  Load(impulse, h, h);
  WDL_ConvolutionEngine_Div engine;
  engine.SetImpulse(&impulse, 65536, 64);
  const int total = 200000;
  const SStereo x{RandomSignal(total, 14), RandomSignal(total, 15)};
  CDriver driver(engine);
  driver.Run(x, 0, total);
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < total; ++t)
      ASSERT_EQ(driver.mOut[c][static_cast<size_t>(t)], t >= 16383 ? -0.5 * x[c][static_cast<size_t>(t - 16383)] : 0.0)
        << c << " " << t;
}

// A filter swap at an arbitrary sample continues on the same history: from
// that sample on the output is the new filter applied to all input so far.
TEST(ConvolutionEngine, MidStreamSetImpulseKeepsTheHistory)
{
  const int taps = 32768;
  const Signal a = RandomImpulse(taps, 20);
  const Signal b = RandomImpulse(taps, 21);
  const Signal c = RandomImpulse(taps, 22);
  Signal delay(taps, 0.0);
  delay[16383] = 0.5;
  // Each step: the filters of both channels and how many samples to run.
  struct SStep
  {
    const Signal* mLeft;
    const Signal* mRight;
    int mRun;
  };
  const SStep steps[] = {
    {&a, &a, 20011}, {&b, &b, 9000}, {&b, &c, 7000}, {&delay, &delay, 6000}, {&c, &c, 12000}, {&a, &a, 5000},
  };
  int total = 0;
  for (const SStep& s : steps)
    total += s.mRun;
  const SStereo x{RandomSignal(total, 23), RandomSignal(total, 24)};

  WDL_ImpulseBuffer impulse;
  WDL_ConvolutionEngine_Div engine;
  CDriver driver(engine);
  int at = 0;
  for (const SStep& s : steps)
  {
    Load(impulse, *s.mLeft, *s.mRight);
    engine.SetImpulse(&impulse, 65536, 256);
    const int start = at;
    for (int n : Schedule(kBlockCases[7], s.mRun, static_cast<unsigned>(at)))
    {
      driver.Run(x, at, n);
      at += n;
    }
    std::vector<int64_t> times;
    for (int t = start; t < at; t += (t - start < 600 ? 1 : 13))
      times.push_back(t);
    EXPECT_LT(RelativeError(driver.mOut, x, *s.mLeft, *s.mRight, times), 1e-6) << "step starting at " << start;
  }
}

// A silent or short impulse in between re-plans the engine; the history it
// keeps must still serve a long impulse loaded after it.
TEST(ConvolutionEngine, HistorySurvivesAShortImpulseInBetween)
{
  const Signal h = RandomImpulse(3000, 70);
  const int total = 12000, swap = 5000;
  const SStereo x{RandomSignal(total, 71), RandomSignal(total, 72)};
  WDL_ImpulseBuffer impulse, empty;
  Load(impulse, h, h);
  WDL_ConvolutionEngine_Div engine;
  engine.SetImpulse(&impulse, 65536, 256);
  CDriver driver(engine);
  for (int at = 0; at < swap; at += 250)
    driver.Run(x, at, 250);
  engine.SetImpulse(&empty, 64, 0);
  engine.SetImpulse(&impulse, 65536, 256);
  for (int at = swap; at < total; at += 250)
    driver.Run(x, at, 250);
  std::vector<int64_t> times;
  for (int t = swap; t < total; t += 3)
    times.push_back(t);
  EXPECT_LT(RelativeError(driver.mOut, x, h, h, times), 1e-6);
}

TEST(ConvolutionEngine, ResetClearsHistoryAndPendingOutput)
{
  const Signal h = RandomImpulse(4096, 30);
  WDL_ImpulseBuffer impulse;
  Load(impulse, h, h);
  WDL_ConvolutionEngine_Div engine;
  engine.SetImpulse(&impulse, 65536, 128);
  const SStereo noise{RandomSignal(5000, 31), RandomSignal(5000, 32)};
  const double* in[2] = {noise.mL.data(), noise.mR.data()};
  engine.Add(in, 5000, 2);
  engine.Reset();
  EXPECT_EQ(engine.Avail(100), 0);

  const SStereo x{RandomSignal(6000, 33), RandomSignal(6000, 34)};
  CDriver driver(engine);
  for (int at = 0; at < 6000; at += 100)
    driver.Run(x, at, 100);
  EXPECT_LT(RelativeError(driver.mOut, x, h, h, CheckTimes(6000, 6000, 35)), 1e-6);
}

// The plug-in's pre-roll adds a filter length of silence that is never read;
// the output then stays in input order behind that backlog.
TEST(ConvolutionEngine, UnreadOutputStaysInOrder)
{
  const Signal h = RandomImpulse(32768, 40);
  WDL_ImpulseBuffer impulse;
  Load(impulse, h, h);
  WDL_ConvolutionEngine_Div engine;
  engine.SetImpulse(&impulse, 65536, 64);
  const int preRoll = 32768, total = 40000;
  SStereo x{Signal(preRoll, 0.0), Signal(preRoll, 0.0)};
  const Signal l = RandomSignal(total, 41), r = RandomSignal(total, 42);
  x.mL.insert(x.mL.end(), l.begin(), l.end());
  x.mR.insert(x.mR.end(), r.begin(), r.end());
  const double* in[2] = {x.mL.data(), x.mR.data()};
  engine.Add(in, preRoll, 2);
  EXPECT_EQ(engine.Avail(preRoll * 2), preRoll);

  SStereo out;
  for (int at = preRoll; at < preRoll + total; at += 64)
  {
    const double* block[2] = {x.mL.data() + at, x.mR.data() + at};
    engine.Add(block, 64, 2);
    ASSERT_EQ(engine.Avail(64), 64);
    double** o = engine.Get();
    out.mL.insert(out.mL.end(), o[0], o[0] + 64);
    out.mR.insert(out.mR.end(), o[1], o[1] + 64);
    engine.Advance(64);
  }
  EXPECT_EQ(engine.Avail(preRoll * 2), preRoll);
  // out[t] is engine output number t, i.e. input time t.
  EXPECT_LT(RelativeError(out, x, h, h, CheckTimes(total, 100, 43)), 1e-6);
}

TEST(ConvolutionEngine, SilenceAndMissingChannels)
{
  WDL_ConvolutionEngine_Div engine;
  WDL_ImpulseBuffer empty;
  EXPECT_EQ(engine.SetImpulse(&empty, 65536, 64), 0);
  const Signal x = RandomSignal(300, 50);
  const double* in[1] = {x.data()};
  engine.Add(in, 300, 1);
  EXPECT_EQ(engine.GetFedChannels(), 1);
  ASSERT_EQ(engine.Avail(1000), 300);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(engine.Get()[c][i], 0.0);
  engine.Advance(1000);
  EXPECT_EQ(engine.Avail(1000), 0);

  // One input channel on a stereo engine: the other reads as silence.
  const Signal h = RandomImpulse(1000, 51);
  WDL_ImpulseBuffer impulse;
  Load(impulse, h, h);
  engine.SetImpulse(&impulse, 65536, 64);
  engine.Add(in, 300, 1);
  ASSERT_EQ(engine.Avail(300), 300);
  // Left and right share one complex transform: rounding-level crosstalk only
  // (the left output is of order 1).
  for (int i = 0; i < 300; ++i)
    ASSERT_NEAR(engine.Get()[1][i], 0.0, 1e-5);
  engine.Add(nullptr, 0, 2);
  EXPECT_EQ(engine.Avail(1000), 300);
  engine.SetFedChannels(-1);
  EXPECT_EQ(engine.GetFedChannels(), -1);
}

TEST(ConvolutionEngine, SameSizeReloadAndAudioPathAllocateNothing)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  const Signal a = RandomImpulse(32768, 60), b = RandomImpulse(32768, 61);
  Signal delay(32768, 0.0);
  delay[16383] = 1.0;
  WDL_ImpulseBuffer ia, ib, id;
  Load(ia, a, a);
  Load(ib, b, a);
  Load(id, delay, delay);
  WDL_ConvolutionEngine_Div engine;
  engine.SetImpulse(&ia, 65536, 441);
  const SStereo x{RandomSignal(441, 62), RandomSignal(441, 63)};
  const double* in[2] = {x.mL.data(), x.mR.data()};
  engine.Add(in, 441, 2);
  engine.Advance(441);

  const long before = AllocationCount();
  for (const WDL_ImpulseBuffer* impulse : {&ib, &id, &ia})
  {
    engine.SetImpulse(impulse, 65536, 441);
    for (int i = 0; i < 20; ++i)
    {
      engine.Add(in, 441, 2);
      engine.Avail(441);
      engine.Get();
      engine.Advance(441);
    }
  }
  EXPECT_EQ(AllocationCount(), before);
}
} // namespace
