#include "framework/dsp/PartitionPlan.h"

#include "framework/dsp/FFTWisdom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int kMinBlock = 32;
constexpr int kMaxBlock = 16384;
constexpr int kMaxInnerParts = 64; // partitions of a level that is not the last
constexpr int kAssumedHostBlock = 128;

// Per-operation costs in nanoseconds, measured on FFTW's single-precision
// transforms and our multiply-accumulate on this project's build machines.
// A forward and an inverse complex transform of 64, 128, ... 32768 points:
// from the built-in wisdom, and from estimate-mode plans when FFTW refused it.
constexpr std::array<double, 10> kPairCostWisdom = {83, 144, 286, 714, 1425, 3100, 8217, 20163, 43840, 99188};
constexpr std::array<double, 10> kPairCostEstimate = {88, 200, 463, 959, 2173, 3995, 11577, 45378, 107528, 224453};
constexpr double kCopyPerPoint = 0.10; // conversions and output adds, per point
constexpr double kMacPerBin = 0.144;   // one partition, per complex bin
constexpr double kMacPerTerm = 31.0;   // one partition, gathering and looping over it
constexpr double kPerBlock = 100.0;    // call and bookkeeping overhead
// A transform as the engine runs it (conversions, reordering the spectra to
// and from split form, the calls) costs this many times the figures above,
// fitted to whole-engine timings of several layouts.
constexpr double kTransformOverhead = 2.5;

// A level whose input and filter spectra outgrow the second-level cache
// streams them from memory at every block: about twice the multiply-add cost.
constexpr double kMacCacheBytes = 256.0 * 1024.0;
constexpr double kMacCacheBoundFactor = 2.0;

double TransformPair(int block, bool wisdom)
{
  size_t index = 0;
  while (index + 1 < kPairCostWisdom.size() && (64 << index) < 2 * block)
    ++index;
  const double pair = wisdom ? kPairCostWisdom[index] : kPairCostEstimate[index];
  return kTransformOverhead * (pair + kCopyPerPoint * 2.0 * block + kPerBlock);
}

// One partition of a level of `parts` partitions.
double Mac(int block, int parts)
{
  const double spectraBytes = 2.0 * sizeof(float) * 2.0 * (2.0 * block) * parts; // input and filter, re and im
  const double factor = spectraBytes > kMacCacheBytes ? kMacCacheBoundFactor : 1.0;
  return factor * kMacPerBin * 2.0 * block + kMacPerTerm;
}

// Cost per output sample of one level.
double LevelCost(int block, int parts, bool first, int hostBlock, bool wisdom)
{
  if (!first)
    return (TransformPair(block, wisdom) + parts * Mac(block, parts)) / block;
  // The first level re-transforms its block at every call that ends inside it.
  double perBlock;
  if (hostBlock >= block)
    perBlock = 1.0 + (hostBlock % block ? static_cast<double>(block) / hostBlock : 0.0);
  else
    perBlock = static_cast<double>(block) / hostBlock + (block % hostBlock ? 1.0 : 0.0);
  return (perBlock * (TransformPair(block, wisdom) + Mac(block, parts)) + (parts - 1) * Mac(block, parts)) / block;
}

// The estimated worst host block over the mean one. A first-level block
// boundary falls in one host block of every B0 / host block; it carries the
// later levels' share of that many host blocks and at worst the largest
// single step of their spread work: one transform, or where the level splits
// its transforms, a half transform or half a pass over its data, about
// kSplitStep of the forward and inverse transforms with their passes.
// The boundary of the largest level starting one block in carries instead
// the due work of every such level (a transform pair and one partition's
// product each): the spread work skips it.
constexpr double kPeakRatio = 2.0;
constexpr double kPeakPenalty = 0.1;
constexpr double kSplitStep = 0.15;

double PeakBlock(const SPartitionPlan& plan, int hostBlock, bool wisdom)
{
  const int firstBlock = plan.mLevels[0].mBlock;
  const double first = LevelCost(firstBlock, plan.mLevels[0].mParts, true, hostBlock, wisdom) * hostBlock;
  double later = 0.0, step = 0.0, due = 0.0;
  for (int l = 1; l < plan.mNumLevels; ++l)
  {
    const SPartitionLevel& level = plan.mLevels[static_cast<size_t>(l)];
    later += LevelCost(level.mBlock, level.mParts, false, hostBlock, wisdom) * std::max(firstBlock, hostBlock);
    if (level.mDelayBlocks == 1)
      due += TransformPair(level.mBlock, wisdom) + Mac(level.mBlock, level.mParts);
    else
      step = std::max(step, (2 * level.mBlock >= kSplitTransformSize ? kSplitStep : 0.5) * TransformPair(level.mBlock, wisdom));
  }
  return first + later + std::max(step, due);
}

struct SChoice
{
  double mCost = -1.0; // < 0: not computed
  int mNextLevel = -1; // index of the next block size, -1: this level is the last
  int mEnd = 0;
};

class CPlanner
{
public:
  // Levels of block up to kMinBlock << maxBlockIndex; a later level may start
  // one block in up to block kMinBlock << maxOneBlockInIndex (-1: none may).
  CPlanner(int length, int hostBlock, int maxBlockIndex, int maxOneBlockInIndex, bool wisdom)
    : mLength(length), mHostBlock(hostBlock), mMaxBlockIndex(maxBlockIndex),
      mMaxOneBlockInIndex(maxOneBlockInIndex), mWisdom(wisdom),
      mStride(length / kMinBlock + 2),
      mMemo(static_cast<size_t>(maxBlockIndex + 1) * static_cast<size_t>(mStride))
  {
  }

  // Best cost to cover [start, length) with a level of block kMinBlock << index at start.
  double Best(int index, int start)
  {
    SChoice& memo = Memo(index, start);
    if (memo.mCost >= 0.0)
      return memo.mCost;
    const int block = kMinBlock << index;
    const bool first = start == 0;
    const int lastParts = (mLength - start + block - 1) / block;
    SChoice best;
    best.mCost = LevelCost(block, lastParts, first, mHostBlock, mWisdom);
    for (int next = index + 1; next <= mMaxBlockIndex; ++next)
    {
      const int nextBlock = kMinBlock << next;
      // A later level starts one of its blocks in or more. From two on, a
      // block period passes between its input block's completion and its
      // output, over which its work is spread; at one, the newest block's
      // transforms fall on the boundary where it completes.
      int end = (start / nextBlock + 1) * nextBlock;
      // One block in only while the newest block's transforms, which fall on
      // a single boundary, are small enough not to be split, and within the
      // planner's bound.
      if (end == nextBlock && (2 * nextBlock >= kSplitTransformSize || next > mMaxOneBlockInIndex))
        end += nextBlock;
      for (; end < mLength && (end - start) / block <= kMaxInnerParts; end += nextBlock)
      {
        const double cost = LevelCost(block, (end - start) / block, first, mHostBlock, mWisdom) + Best(next, end);
        if (cost < best.mCost)
          best = SChoice{cost, next, end};
      }
    }
    Memo(index, start) = best;
    return best.mCost;
  }

  SPartitionPlan Build(int firstIndex)
  {
    SPartitionPlan plan;
    plan.mCostPerSample = Best(firstIndex, 0);
    int index = firstIndex;
    int start = 0;
    while (plan.mNumLevels < SPartitionPlan::kMaxLevels)
    {
      const SChoice& choice = Memo(index, start);
      const int block = kMinBlock << index;
      SPartitionLevel& level = plan.mLevels[static_cast<size_t>(plan.mNumLevels++)];
      level.mBlock = block;
      level.mStart = start;
      level.mDelayBlocks = start / block;
      const bool last = choice.mNextLevel < 0 || plan.mNumLevels == SPartitionPlan::kMaxLevels;
      level.mParts = last ? (mLength - start + block - 1) / block : (choice.mEnd - start) / block;
      if (last)
        break;
      index = choice.mNextLevel;
      start = choice.mEnd;
    }
    return plan;
  }

private:
  SChoice& Memo(int index, int start)
  {
    return mMemo[static_cast<size_t>(index) * static_cast<size_t>(mStride) + static_cast<size_t>(start / kMinBlock)];
  }

  int mLength;
  int mHostBlock;
  int mMaxBlockIndex;
  int mMaxOneBlockInIndex;
  bool mWisdom;
  int mStride;
  std::vector<SChoice> mMemo;
};
} // namespace

SPartitionPlan PlanPartitions(int length, int blockHint, int maxFFTSize)
{
  length = std::max(length, 1);
  const int hostBlock = blockHint > 0 ? blockHint : kAssumedHostBlock;
  int maxBlock = kMaxBlock;
  if (maxFFTSize > 0)
    maxBlock = std::clamp(maxFFTSize / 2, kMinBlock, kMaxBlock);
  int maxIndex = 0;
  while ((kMinBlock << (maxIndex + 1)) <= maxBlock)
    ++maxIndex;

  // The later levels' work is spread over the first level's block
  // boundaries in steps, the largest of which is a transform (or a part of
  // one) of the largest level, or the due work of the levels starting one
  // block in. Larger levels are cheaper on average but make those steps,
  // and so the worst host block, dearer. Each plan's estimated worst host
  // block over its mean beyond kPeakRatio costs it kPeakPenalty of its cost
  // per unit; the plan cheapest so counted is taken.
  const bool wisdom = BuiltInWisdomAccepted();
  SPartitionPlan best;
  double bestScore = std::numeric_limits<double>::infinity();
  for (int cap = maxIndex; cap >= 0; --cap)
  {
    for (int oneCap = cap; oneCap >= -1; --oneCap)
    {
      CPlanner planner(length, hostBlock, cap, oneCap, wisdom);
      for (int index = 0; index <= cap; ++index)
      {
        const double cost = planner.Best(index, 0);
        if (cost >= bestScore)
          continue;
        const SPartitionPlan plan = planner.Build(index);
        const double ratio = PeakBlock(plan, hostBlock, wisdom) / (plan.mCostPerSample * hostBlock);
        const double score = cost * (1.0 + kPeakPenalty * std::max(0.0, ratio - kPeakRatio));
        if (score < bestScore)
        {
          bestScore = score;
          best = plan;
        }
      }
    }
  }
  return best;
}
