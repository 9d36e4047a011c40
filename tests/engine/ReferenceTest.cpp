/*
 * Checks the four built-in reference curves and the curve container. Each reference holds five
 * rows of band centres and magnitudes, at 1, 3, 6, 12 and 24 bands per octave. The tests check
 * that each row's centres follow 10·2^(j/k) rounded to one decimal and that the six-per-octave
 * magnitudes match stored sums. They also check that the other rows are derived from that row, and
 * how a mode number picks a reference.
 */
#include "engine/Bands.h"
#include "engine/Curve.h"
#include "engine/Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// The checksum test indexes this array by r against its expected table, so the order must stay 0,
// 1, 2, 3.
const SEPCREFDATA2* const kRefs[] = {&kBuiltinReference0, &kBuiltinReference1, &kBuiltinReference2,
                                     &kBuiltinReference3};

// kCount is the row's compile-time length and must equal GetNumBands for density k. Each centre is
// 10·2^(j/k) printed with one decimal and parsed back: k = 3, j = 1 gives 12.599…, then "12.6",
// then 12.6. EXPECT_EQ therefore requires the table to hold exactly that rounded double.
template <int kCount>
void CheckRowLayout(const SEPCREFROW<kCount>& row, int index, int k)
{
  SCOPED_TRACE(k);
  EXPECT_EQ(row.mIndex, index);
  EXPECT_EQ(row.mCount, kCount);
  EXPECT_EQ(kCount, GetNumBands(k, kFingerprintLowHz, kFingerprintHighHz));
  for (int j = 0; j < kCount; ++j)
  {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 10.0 * std::pow(2.0, static_cast<double>(j) / k));
    EXPECT_EQ(row.mFreq[j], std::stod(text)) << j;
    EXPECT_GT(row.mMag[j], 0.0) << j;
    // Six decimals exactly.
    EXPECT_NEAR(row.mMag[j] * 1e6, std::round(row.mMag[j] * 1e6), 1e-6) << j;
  }
}

TEST(BuiltinReference, LayoutAndCentres)
{
  for (const SEPCREFDATA2* ref : kRefs)
  {
    EXPECT_EQ(ref->mHeader, 3);
    CheckRowLayout(ref->mRow0, 0, 1);
    CheckRowLayout(ref->mRow1, 1, 3);
    CheckRowLayout(ref->mRow2, 2, 6);
    CheckRowLayout(ref->mRow3, 3, 12);
    CheckRowLayout(ref->mRow4, 4, 24);
  }
}

TEST(BuiltinReference, SixPerOctaveMagnitudesChecksum)
{
  // Sums and index-weighted sums of the published 67-band magnitudes: they catch
  // a wrong value as well as two values swapped.
  struct Sums
  {
    double sum, weighted;
  };
  const Sums expected[] = {
    {1.022076, 26.877938}, {1.122321, 27.235593}, {1.125657, 27.542280}, {1.441571, 27.684577}};
  for (int r = 0; r < 4; ++r)
  {
    double sum = 0.0, weighted = 0.0;
    // Weighting by j makes swapping two unequal values a and b at j1 and j2 change the weighted
    // sum by (j1−j2)(b−a), while the plain sum stays the same.
    for (int j = 0; j < 67; ++j)
    {
      sum += kRefs[r]->mRow2.mMag[j];
      weighted += j * kRefs[r]->mRow2.mMag[j];
    }
    EXPECT_NEAR(sum, expected[r].sum, 5e-7) << r;
    EXPECT_NEAR(weighted, expected[r].weighted, 5e-7) << r;
  }
  // These spot checks compare single stored entries exactly, at the first, a middle and the last
  // positions.
  EXPECT_EQ(kBuiltinReference0.mRow2.mMag[0], 0.000032);
  EXPECT_EQ(kBuiltinReference1.mRow2.mMag[17], 0.089760);
  EXPECT_EQ(kBuiltinReference2.mRow2.mMag[40], 0.012520);
  EXPECT_EQ(kBuiltinReference3.mRow2.mMag[66], 0.000119);
}

TEST(BuiltinReference, OtherDensitiesFollowTheSixPerOctaveRow)
{
  for (const SEPCREFDATA2* ref : kRefs)
  {
    const double* six = ref->mRow2.mMag;
    // Row 0 takes every sixth six-per-octave value, so its 12 values end at index 66. Row 1 takes
    // every second, so its 34 values also end at 66.
    for (int j = 0; j < 12; ++j)
      EXPECT_EQ(ref->mRow0.mMag[j], six[6 * j]);
    for (int j = 0; j < 34; ++j)
      EXPECT_EQ(ref->mRow1.mMag[j], six[2 * j]);
    // Row 3 has 133 = 2·66+1 values. Even indices copy the six-per-octave row, and odd ones are
    // the geometric mean of the two neighbours. The 6e-7 tolerance covers the six-decimal rounding
    // of the stored values.
    for (int j = 0; j < 133; ++j)
    {
      if (j % 2 == 0)
        EXPECT_EQ(ref->mRow3.mMag[j], six[j / 2]);
      else
        EXPECT_NEAR(ref->mRow3.mMag[j], std::sqrt(six[j / 2] * six[j / 2 + 1]), 6e-7);
    }
    // Only row 4's even entries are checked, each against row 3 at j/2; 265 = 2·132+1.
    for (int j = 0; j < 265; j += 2)
      EXPECT_EQ(ref->mRow4.mMag[j], ref->mRow3.mMag[j / 2]);
  }
}

TEST(BuiltinReference, ModeSelection)
{
  const struct
  {
    int mode;
    const SEPCREFDATA2* ref;
  } cases[] = {{0, &kBuiltinReference0}, {1, &kBuiltinReference1}, {2, &kBuiltinReference2},
               {3, &kBuiltinReference3}, {kRefModeCustom, &kBuiltinReference0}, {5, &kBuiltinReference0},
               {-1, &kBuiltinReference0}};
  // Mode 4 (kRefModeCustom), 5 and −1 all fall back to reference 0.
  for (const auto& c : cases)
    EXPECT_EQ(&BuiltinReferenceForMode(c.mode), c.ref) << c.mode;
}

TEST(SCurve, Resize)
{
  SCurve curve;
  SCurve::Resize(&curve, 67);
  ASSERT_EQ(curve.mCount, 67);
  curve.mMag[3] = 1.5;
  curve.mFreq[3] = 20.0;
  // Resizing to 0 leaves the count and contents alone. Resizing to 67 again, even at the current
  // size, zeroes both vectors.
  SCurve::Resize(&curve, 0);
  EXPECT_EQ(curve.mCount, 67);
  EXPECT_EQ(curve.mMag[3], 1.5);
  SCurve::Resize(&curve, 67);
  EXPECT_EQ(curve.mMag, std::vector<double>(67, 0.0));
  EXPECT_EQ(curve.mFreq, std::vector<double>(67, 0.0));
}
} // namespace
