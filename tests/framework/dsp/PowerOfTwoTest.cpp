/*
 * Pins down the integer helpers of PowerOfTwo.h with one table running from negative inputs to
 * 2^40. Further checks cover the optional upper limit of NextPowerOfTwo and the use of both
 * helpers in constant expressions.
 */
#include "framework/dsp/PowerOfTwo.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
TEST(PowerOfTwo, Table)
{
  struct
  {
    // int64_t, so inputs past 2^31 such as 2^40 reach the helpers; note that 1 counts as no power
    // of two here.
    int64_t mN;
    bool mIsPowerOfTwo;
    int mCeilLog2;
    int mLog2OfPowerOfTwo;
    int mNext;
  } cases[] = {
    {-8, false, 0, -1, 1},
    {0, false, 0, -1, 1},
    {1, false, 0, -1, 1},
    {2, true, 1, 1, 2},
    {3, false, 2, -1, 4},
    {4, true, 2, 2, 4},
    {6, false, 3, -1, 8},
    {1000, false, 10, -1, 1024},
    {1024, true, 10, 10, 1024},
    {1025, false, 11, -1, 2048},
    {(int64_t{1} << 30) - 1, false, 30, -1, 1 << 30},
    {int64_t{1} << 30, true, 30, 30, 1 << 30},
    {(int64_t{1} << 30) + 1, false, 31, -1, 1 << 30}, // held at the default limit
    {int64_t{1} << 40, true, 40, 40, 1 << 30},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.mN);
    EXPECT_EQ(IsPowerOfTwo(c.mN), c.mIsPowerOfTwo);
    EXPECT_EQ(CeilLog2(c.mN), c.mCeilLog2);
    EXPECT_EQ(Log2OfPowerOfTwo(c.mN), c.mLog2OfPowerOfTwo);
    EXPECT_EQ(NextPowerOfTwo(c.mN), c.mNext);
  }
}

TEST(PowerOfTwo, NextIsHeldAtTheLimit)
{
  EXPECT_EQ(NextPowerOfTwo(5000, 4096), 4096);
  EXPECT_EQ(NextPowerOfTwo(4096, 4096), 4096);
  // With a limit, an input above half the limit rounds up to the limit itself: 3000 goes to 4096
  // while 2000 stays at 2048.
  EXPECT_EQ(NextPowerOfTwo(3000, 4096), 4096);
  EXPECT_EQ(NextPowerOfTwo(2000, 4096), 2048);
  static_assert(NextPowerOfTwo(3) == 4 && Log2OfPowerOfTwo(8) == 3);
}
} // namespace
