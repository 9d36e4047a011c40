/*
 * Checks the preferred-number grid and the band centres derived from it. FillPreferredNumberGrid
 * writes ascending values, 80 per decade over five decades. CountPreferredBandCentres and
 * GetPreferredBandCentres give centres by type. ReadPreferredNumberGrid reads an entry by row and
 * column or, for negative rows, answers a derived value. The last test ties the type 1 centres to
 * the fingerprint band layout from engine/Bands.
 */
#include "formats/aax/PreferredNumbers.h"

#include "engine/Bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(PreferredNumbers, GridHoldsR80OverFiveDecades)
{
  std::vector<double> grid(kPreferredGridSize);
  FillPreferredNumberGrid(grid.data());
  EXPECT_EQ(grid[0], 1.0);
  EXPECT_EQ(grid[1], 1.03);
  EXPECT_EQ(grid[4], 1.12);
  EXPECT_EQ(grid[79], 9.75);
  EXPECT_EQ(grid[80], 10.0);
  EXPECT_EQ(grid[399], 97500.0);
  for (int i = 1; i < kPreferredGridSize; ++i)
    ASSERT_LT(grid[static_cast<size_t>(i) - 1], grid[static_cast<size_t>(i)]) << i;
  // Each decade is the one below times ten; every fourth value is R20 and
  // every eighth R10 (ISO 3 tables).
  for (int i = 80; i < kPreferredGridSize; ++i)
    EXPECT_NEAR(grid[static_cast<size_t>(i)], 10.0 * grid[static_cast<size_t>(i) - 80], 1e-9 * grid[static_cast<size_t>(i)]);
  const double r10[] = {1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3, 8.0};
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(grid[static_cast<size_t>(8 * k)], r10[k]);
}

TEST(PreferredNumbers, CentreCountsByType)
{
  const struct
  {
    int type;
    int count;
  } cases[] = {{0, 34}, {1, 67}, {2, 134}, {3, 268}, {-1, 268}, {9, 268}};
  for (const auto& c : cases)
  {
    // The grid stays all zero here, so the counts cannot depend on its contents.
    std::vector<double> grid(kPreferredGridSize, 0.0);
    EXPECT_EQ(CountPreferredBandCentres(grid.data(), c.type), c.count) << c.type;
  }
}

TEST(PreferredNumbers, CentresOfTypesZeroAndOne)
{
  // Left unfilled on purpose: the centres below come out as nominal values without the grid
  // holding any.
  std::vector<double> grid(kPreferredGridSize);
  const int n1 = CountPreferredBandCentres(grid.data(), 1);
  std::vector<double> c1(static_cast<size_t>(n1));
  GetPreferredBandCentres(grid.data(), 1, c1.data());
  const double head[] = {10, 11.2, 12.5, 14, 16, 18, 20, 22.4, 25, 28, 31.5};
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(c1[static_cast<size_t>(i)], head[i]) << i;
  EXPECT_EQ(c1[static_cast<size_t>(n1 - 2)], 18000.0);
  // Both lists end at 22050 rather than continuing the series, after 18000 for type 1 and after
  // 12500, 16000 for type 0.
  EXPECT_EQ(c1.back(), 22050.0);

  const int n0 = CountPreferredBandCentres(grid.data(), 0);
  std::vector<double> c0(static_cast<size_t>(n0));
  GetPreferredBandCentres(grid.data(), 0, c0.data());
  const double head0[] = {10, 12.5, 16, 20, 25, 31.5, 40, 50, 63, 80, 100};
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(c0[static_cast<size_t>(i)], head0[i]) << i;
  EXPECT_EQ(c0[static_cast<size_t>(n0 - 3)], 12500.0);
  EXPECT_EQ(c0[static_cast<size_t>(n0 - 2)], 16000.0);
  EXPECT_EQ(c0.back(), 22050.0);
}

TEST(PreferredNumbers, ReadGrid)
{
  std::vector<double> grid(kPreferredGridSize);
  FillPreferredNumberGrid(grid.data());
  const struct
  {
    int row, column, type;
    double low, high;
    double expected;
  } cases[] = {
    {-2, 0, 1, 10.0, 0.0, 80.0},
    {-2, 0, 0, 1.0, 0.0, 0.0},
    {-1, 0, 0, 10.0, 22050.0, 34.0},
    {-1, 0, 1, 10.0, 22050.0, 67.0},
    {-1, 0, 3, 1.0, 1.5, 15.0},
    {0, 0, 1, 0, 0, 1.0},
    {2, 1, 1, 0, 0, 1.28},  // entry 9
    {20, 0, 1, 0, 0, 10.0}, // entry 80
    {49, 7, 0, 0, 0, 97500.0},
  };
  // Rows -1 and -2 answer derived values, not entries; for example, row -1 gives the centre counts
  // 34 and 67 between 10 and 22050. For other rows the entry index is row times 8 plus column for
  // type 0, and row times 4 plus column for type 1. So row 2, column 1 is entry 9; row 20 is entry
  // 80; row 49, column 7 of type 0 is entry 399.
  for (const auto& c : cases)
    EXPECT_EQ(ReadPreferredNumberGrid(grid.data(), c.row, c.column, c.type, c.low, c.high), c.expected)
      << c.row << " " << c.column << " " << c.type;
}

TEST(PreferredNumbers, PositionsOutsideTheGridAnswerNaN)
{
  // The extra element holds 123, so a read running one past the grid would return it instead of
  // NaN.
  std::vector<double> grid(kPreferredGridSize + 1, 0.0);
  FillPreferredNumberGrid(grid.data());
  grid[kPreferredGridSize] = 123.0; // one past the grid
  const struct
  {
    int row, column, type;
  } cases[] = {{50, 0, 0}, {100, 0, 1}, {399, 1, 3}, {-3, 0, 1}, {0, -1, 1}, {0, 400, 3}, {2147483647, 5, 0}};
  for (const auto& c : cases)
    EXPECT_TRUE(std::isnan(ReadPreferredNumberGrid(grid.data(), c.row, c.column, c.type, 0, 0)))
      << c.row << " " << c.column << " " << c.type;
}

TEST(PreferredNumbers, TypeOneCentresAreTheNominalFingerprintBands)
{
  // R20 steps by 10^(1/20), the sixth-octave layout by 2^(1/6): the nominal
  // centres stay within a few percent of the exact ones, band for band.
  std::vector<double> grid(kPreferredGridSize);
  const int n = CountPreferredBandCentres(grid.data(), 1);
  ASSERT_EQ(n, kNumFingerprintBands);
  ASSERT_EQ(GetNumBands(kFingerprintBandsPerOctave, kFingerprintLowHz, kFingerprintHighHz), n);
  std::vector<double> nominal(static_cast<size_t>(n));
  std::vector<double> exact(static_cast<size_t>(n));
  GetPreferredBandCentres(grid.data(), 1, nominal.data());
  GetBandFrequencies(exact.data(), kFingerprintBandsPerOctave, kFingerprintLowHz, kFingerprintHighHz);
  // The last centre is skipped because it is the fixed 22050 end point, not a series value.
  for (int i = 0; i + 1 < n; ++i)
    EXPECT_NEAR(nominal[static_cast<size_t>(i)] / exact[static_cast<size_t>(i)], 1.0, 0.04) << i;
}
