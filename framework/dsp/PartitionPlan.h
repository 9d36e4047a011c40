#pragma once
// The partition layout of the convolution engine, chosen once per impulse
// length and block size by a cost model.
//
// Level 0 starts at tap 0 and re-transforms its partly filled block on every
// call, so it answers partial blocks at once. Every later level l starts at
// tap mStart = mDelayBlocks * mBlock (mDelayBlocks >= 2), so its block is
// complete a whole block period before its first tap is due, and the work of
// that block can be spread over the period; the levels tile [0, covered
// length).

#include <array>
#include <cstddef>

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
