#include "framework/dsp/FFTWisdom.h"
#include "framework/dsp/PartitionPlan.h"

#include <gtest/gtest.h>

namespace
{
// A plan missing from the built-in wisdom still works, through an estimate,
// but runs up to twice as slow: the wisdom must match the transforms made.
TEST(FFTWisdom, CoversEveryTransformOfTheConvolution)
{
  if (!__builtin_cpu_supports("avx"))
    GTEST_SKIP() << "the built-in wisdom was measured with AVX transforms";
  ASSERT_TRUE(BuiltInWisdomAccepted());
  for (int n = kWisdomMinSize; n <= kWisdomMaxSize; n *= 2)
    for (bool inverse : {false, true})
      for (bool real : {false, true})
        EXPECT_TRUE(FloatPlanFromWisdom(n, inverse, real)) << n << " points, inverse " << inverse << ", real " << real;
  EXPECT_FALSE(FloatPlanFromWisdom(3 * 1024, false, false));
}

TEST(FFTWisdom, PartitionsUseOnlyTransformSizesItCovers)
{
  for (int length : {1, 100, 32768, 65536})
    for (int hint : {0, 1, 32, 48, 64, 128, 256, 441, 512, 1024, 2048, 4096, 8192, 16384, 32768})
      for (int maxFFT : {-1, 65536, 1024})
      {
        const SPartitionPlan plan = PlanPartitions(length, hint, maxFFT);
        for (int l = 0; l < plan.mNumLevels; ++l)
        {
          const int size = 2 * plan.mLevels[static_cast<size_t>(l)].mBlock;
          EXPECT_GE(size, kWisdomMinSize) << length << " " << hint << " " << maxFFT;
          EXPECT_LE(size, kWisdomMaxSize) << length << " " << hint << " " << maxFFT;
        }
      }
}
} // namespace
