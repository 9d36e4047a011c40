/*
 * Checks AmpToDB and DBToAmp. AmpToDB ignores the sign, and magnitudes at or below about 6.309e-8,
 * zero and NaN all give kMinDB. DBToAmp gives 0 for any level at or below -144 dB.
 */
#include "engine/Levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(Levels, AmpToDBTable)
{
  struct Case
  {
    double x, dB, tolerance;
  };
  const Case cases[] = {
    {1.0, 0.0, 0.0},          {-1.0, 0.0, 0.0},        {2.0, 6.020599913279624, 1e-12},
    {0.1, -20.0, 1e-12},      {6.31e-8, -144.0, 2e-3}, {6.309e-8, kMinDB, 0.0},
    {1e-9, kMinDB, 0.0},      {0.0, kMinDB, 0.0},      {NAN, kMinDB, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AmpToDB(c.x), c.dB, c.tolerance) << c.x;
  // 6.31e-8 sits just above the floor, while 6.309e-8 already falls to kMinDB.
  EXPECT_GT(AmpToDB(6.31e-8), kMinDB);
}

TEST(Levels, DBToAmpAndBack)
{
  EXPECT_EQ(DBToAmp(-144.0), 0.0);
  EXPECT_EQ(DBToAmp(-200.0), 0.0);
  EXPECT_GT(DBToAmp(-143.9), 0.0);
  EXPECT_NEAR(DBToAmp(6.020599913279624), 2.0, 1e-12);
  for (double d : {-120.0, -6.0, 0.0, 3.5, 24.0})
    EXPECT_NEAR(AmpToDB(DBToAmp(d)), d, 1e-12) << d;
}
} // namespace
