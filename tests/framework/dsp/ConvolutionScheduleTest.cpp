// The spread schedule of the later levels, read from the engine's work
// counters rather than from timings: where a level starting one block in
// transforms its newest block, no spread work lands; elsewhere each call does
// about its share of each job, also while a job restarted by an install
// catches up, and no job is left to the call where its output falls due.
#include "ConvolutionOracle.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int kTaps = 32768;

struct SScheduleCase
{
  int mHint;
  bool mTwoFilters; // the pair's channels have filters of their own (two real transforms)
  bool mInstall;    // another filter is installed in the middle of the longest level's block period
};

void PrintTo(const SScheduleCase& c, std::ostream* os)
{
  *os << "hint " << c.mHint << (c.mTwoFilters ? ", two filters" : ", one filter")
      << (c.mInstall ? ", an install" : "");
}

class ConvolutionSchedule : public ::testing::TestWithParam<SScheduleCase>
{
};

// The boundaries of the first level where a level starting one block in
// does its transforms: multiples of the smallest such level's block.
int QuietBlock(const SPartitionPlan& plan)
{
  int quiet = 0;
  for (int l = 1; l < plan.mNumLevels; ++l)
  {
    const SPartitionLevel& level = plan.mLevels[static_cast<size_t>(l)];
    if (level.mDelayBlocks == 1 && (quiet == 0 || level.mBlock < quiet))
      quiet = level.mBlock;
  }
  return quiet;
}

// Boundaries of the first level in the block period of a level (block
// `block`) that begins at t0, quiet ones left out: those the job started at
// t0 is spread over.
int OpenBoundaries(int64_t t0, int block, int first, int quiet)
{
  int open = 0;
  for (int64_t t = t0; t < t0 + block; t += first)
    open += t % quiet != 0 ? 1 : 0;
  return open;
}

void LoadFilters(WDL_ImpulseBuffer& impulse, bool twoFilters, unsigned seed)
{
  Load(impulse, RandomImpulse(kTaps, seed), RandomImpulse(kTaps, twoFilters ? seed + 1 : seed));
}

TEST_P(ConvolutionSchedule, QuietBoundariesAdvanceNoSpreadJobAndNoCallDoesMoreThanTwiceItsShare)
{
  const SScheduleCase c = GetParam();
  WDL_ImpulseBuffer impulse, next;
  LoadFilters(impulse, c.mTwoFilters, 60);
  LoadFilters(next, c.mTwoFilters, 70);
  WDL_ConvolutionEngine_Div engine;
  ASSERT_EQ(engine.SetImpulse(&impulse, 65536, c.mHint), kTaps);
  const SPartitionPlan& plan = engine.GetPlan();
  const int quiet = QuietBlock(plan);
  ASSERT_GT(quiet, 0) << "the case needs a level starting one block in";
  const int first = plan.mLevels[0].mBlock;
  const int largest = plan.LargestBlock();
  // Neither a quiet boundary nor a period's first: the longest level's job
  // restarts with most of its period's boundaries behind it.
  const int64_t install = c.mInstall ? 4 * largest + largest / 2 + first : -1;
  ASSERT_TRUE(install < 0 || install % quiet != 0);

  const int total = 8 * largest;
  const SStereo x{RandomSignal(total, 62), RandomSignal(total, 63)};
  std::vector<WDL_ConvolutionEngine_Div::SLevelWork> before(static_cast<size_t>(plan.mNumLevels));
  int quietBoundaries = 0;
  for (int at = 0; at < total; at += first)
  {
    if (at == install)
    {
      ASSERT_TRUE(engine.PrepareImpulse(&next));
      ASSERT_TRUE(engine.InstallPrepared());
    }
    for (int l = 1; l < plan.mNumLevels; ++l)
      before[static_cast<size_t>(l)] = engine.GetLevelWork(l);
    const double* in[2] = {x.mL.data() + at, x.mR.data() + at};
    engine.Add(in, first, 2);
    engine.Advance(engine.Avail(first));

    // The call ended at boundary t. Until every level has run a whole job,
    // the jobs are still starting.
    const int64_t t = at + first;
    if (t <= 2 * largest)
      continue;
    const bool isQuiet = t % quiet == 0;
    quietBoundaries += isQuiet ? 1 : 0;
    for (int l = 1; l < plan.mNumLevels; ++l)
    {
      const SPartitionLevel& level = plan.mLevels[static_cast<size_t>(l)];
      const WDL_ConvolutionEngine_Div::SLevelWork& was = before[static_cast<size_t>(l)];
      const WDL_ConvolutionEngine_Div::SLevelWork now = engine.GetLevelWork(l);
      SCOPED_TRACE(testing::Message() << "level " << l << " (block " << level.mBlock << ", "
                                      << level.mDelayBlocks << " blocks in), boundary " << t);
      ASSERT_GT(now.mJobUnits, 0.0);
      const double spread = now.mSpreadUnits - was.mSpreadUnits;
      const int64_t spreadSteps = now.mSpreadSteps - was.mSpreadSteps;
      if (isQuiet)
      {
        ASSERT_EQ(spreadSteps, 0);
      }
      // Twice the share at most, unless one step alone is more: a step is
      // never cut.
      const int64_t t0 = t / level.mBlock * level.mBlock;
      const double share = now.mJobUnits / OpenBoundaries(t0, level.mBlock, first, quiet);
      if (spread > 2.0 * share * (1.0 + 1e-12))
      {
        ASSERT_EQ(spreadSteps, 1) << spread << " units against a share of " << share;
      }
      // A level with a whole block period of slack has its job done before
      // the job falls due, unless an install restarted it within that
      // period. One starting one block in can transform its newest block
      // only when it completes: that part is always due.
      const bool restarted = t - level.mBlock <= install && install < t;
      if (level.mDelayBlocks >= 2 && !restarted)
      {
        ASSERT_EQ(now.mDueSteps, was.mDueSteps);
      }
    }
  }
  EXPECT_GT(quietBoundaries, 0);
}

INSTANTIATE_TEST_SUITE_P(HintsPairFormsAndInstalls, ConvolutionSchedule,
                         ::testing::Values(SScheduleCase{32, false, false}, SScheduleCase{64, false, false},
                                           SScheduleCase{64, true, false}, SScheduleCase{128, false, false},
                                           SScheduleCase{0, true, false}, SScheduleCase{64, false, true},
                                           SScheduleCase{32, true, true}),
                         [](const ::testing::TestParamInfo<SScheduleCase>& info) {
                           return "Hint" + std::to_string(info.param.mHint) +
                                  (info.param.mTwoFilters ? "TwoFilters" : "OneFilter") +
                                  (info.param.mInstall ? "Install" : "");
                         });
} // namespace
