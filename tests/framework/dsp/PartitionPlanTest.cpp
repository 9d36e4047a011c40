/*
 * Checks PlanPartitions over a grid of impulse lengths, block-size hints and FFT limits. Levels
 * must tile the impulse from tap 0 with growing power-of-two blocks, and each level must start a
 * whole number of its own blocks in. The plan must end less than one block past the last tap.
 */
#include "framework/dsp/PartitionPlan.h"

#include <gtest/gtest.h>

namespace
{
TEST(PartitionPlan, LevelsTileTheImpulseAndEachBlockIsReadyInTime)
{
  for (int length : {1, 31, 32, 1000, 32768, 100000})
    for (int hint : {0, 1, 32, 64, 441, 512, 4096, 8192})
      for (int maxFFT : {-1, 256, 65536})
      {
        SCOPED_TRACE(testing::Message() << length << " taps, hint " << hint << ", max FFT " << maxFFT);
        const SPartitionPlan plan = PlanPartitions(length, hint, maxFFT);
        ASSERT_GE(plan.mNumLevels, 1);
        EXPECT_GE(plan.Covered(), length);
        int start = 0, block = 0;
        for (int l = 0; l < plan.mNumLevels; ++l)
        {
          const SPartitionLevel& level = plan.mLevels[static_cast<size_t>(l)];
          EXPECT_EQ(level.mStart, start);
          EXPECT_GT(level.mBlock, block);
          // Clearing the lowest set bit leaves zero only for a power of two, e.g. 64 & 63 == 0.
          // Zero would also pass, but the check above keeps every block above the previous one,
          // starting from 0.
          EXPECT_EQ(level.mBlock & (level.mBlock - 1), 0);
          EXPECT_GE(level.mParts, 1);
          // A level's first partition begins exactly mDelayBlocks of its own blocks after tap 0,
          // e.g. 2 blocks of 128 start at 256.
          EXPECT_EQ(level.mStart, level.mDelayBlocks * level.mBlock);
          if (l > 0)
          {
            // One block in leaves no period to spread the newest block's
            // transforms over: only levels small enough to do them at once.
            EXPECT_GE(level.mDelayBlocks, 1);
            if (level.mDelayBlocks == 1)
            {
              EXPECT_LT(2 * level.mBlock, kSplitTransformSize);
            }
          }
          if (maxFFT > 0)
          {
            // The transform is twice the block, and the limit is never taken below 64, so a max
            // FFT of 256 allows blocks up to 128.
            EXPECT_LE(2 * level.mBlock, std::max(maxFFT, 64));
          }
          start += level.mParts * level.mBlock;
          block = level.mBlock;
        }
        // Nothing beyond the last partition that holds taps.
        const SPartitionLevel& last = plan.mLevels[static_cast<size_t>(plan.mNumLevels - 1)];
        EXPECT_LT(plan.Covered() - last.mBlock, length);
      }
}

TEST(PartitionPlan, LongImpulsesAtSmallBlocksUseSeveralSizes)
{
  const SPartitionPlan plan = PlanPartitions(32768, 64, 65536);
  EXPECT_GE(plan.mNumLevels, 2);
  EXPECT_LE(plan.mLevels[0].mBlock, 64);
}
} // namespace
