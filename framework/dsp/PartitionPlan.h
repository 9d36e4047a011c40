#pragma once
// The partition layout of the convolution engine, chosen once per impulse
// length and block size by a cost model.
//
// Level 0 starts at tap 0 and re-transforms its partly filled block on every
// call, so it answers partial blocks at once. Every later level l starts at
// tap mStart = mDelayBlocks * mBlock. With mDelayBlocks >= 2 its block is
// complete a whole block period before its first tap is due, and the work of
// that block is spread over the period. With mDelayBlocks = 1 (small levels
// only, see kSplitTransformSize) the products with older blocks are spread,
// and the newest block's transforms are done at the boundary where it
// completes. The levels tile [0, covered length).

#include <array>
#include <cstddef>

// A later level whose transform size N is at least this spreads each of its
// transforms over two steps (two N/2-point transforms and a pass combining
// them); a smaller one does each transform in one step, which costs less.
constexpr int kSplitTransformSize = 4096;

struct SPartitionLevel
{
  int mBlock = 0;       // samples per partition (power of two); FFT size 2 x this
  int mStart = 0;       // first tap of the level
  int mParts = 0;       // partitions
  int mDelayBlocks = 0; // mStart / mBlock
};

struct SPartitionPlan
{
  static constexpr int kMaxLevels = 8;
  std::array<SPartitionLevel, kMaxLevels> mLevels{};
  int mNumLevels = 0;
  double mCostPerSample = 0.0; // the model's estimate, arbitrary units

  int Covered() const noexcept
  {
    if (mNumLevels == 0)
      return 0;
    const SPartitionLevel& last = mLevels[static_cast<std::size_t>(mNumLevels - 1)];
    return last.mStart + last.mParts * last.mBlock;
  }
  int LargestBlock() const noexcept
  {
    return mNumLevels ? mLevels[static_cast<std::size_t>(mNumLevels - 1)].mBlock : 0;
  }
};

// Plans for an impulse of `length` taps (>= 1), a host block size hint
// (`blockHint` <= 0: unknown) and a largest FFT size `maxFFTSize` (<= 0: no
// limit beyond the engine's own). Set-up threads only (allocates scratch).
SPartitionPlan PlanPartitions(int length, int blockHint, int maxFFTSize);
