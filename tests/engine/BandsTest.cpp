/*
 * Checks the band helpers. GetNumBands counts log-spaced bands and GetBandFrequencies writes their
 * centres fLow·2^(j/k). BandsPerOctave maps octave codes to k, and SpectrumToBands and
 * SpectrumToDefinedBands average the magnitude bins that lie between neighbouring centres. The
 * fixture builds the fingerprint layout and a ramp spectrum whose bin b holds b, so each band
 * value reads as the mean bin index it covered.
 */
#include "engine/Bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct NumBandsCase
{
  int k;
  double fLow, fHigh;
  int expected;
};

TEST(GetNumBands, Table)
{
  // The table allows k bands per whole octave plus one. From 10 Hz, both 22050 and 20480 span 11
  // whole octaves, so k = 6 gives 67, while 20000 spans only 10 and gives 61. Less than one
  // octave, a zero k or fLow, a NaN, or a k whose count cannot fit in an int all expect 0.
  const NumBandsCase cases[] = {
    {6, 10.0, 22050.0, 67}, {6, 10.0, 20480.0, 67}, {6, 10.0, 20000.0, 61}, {1, 10.0, 20480.0, 12},
    {3, 10.0, 22050.0, 34}, {12, 10.0, 22050.0, 133}, {24, 10.0, 20480.0, 265}, {6, 10.0, 15.0, 0},
    {6, 10.0, 1.0, 0},      {0, 10.0, 20480.0, 0},    {6, 0.0, 20480.0, 0},     {6, 10.0, NAN, 0}, {2147483647, 10.0, 20480.0, 0},
  };
  for (const NumBandsCase& c : cases)
    EXPECT_EQ(GetNumBands(c.k, c.fLow, c.fHigh), c.expected) << c.k << " " << c.fLow << " " << c.fHigh;
}

TEST(GetBandFrequencies, CentresAreTenTimesPowersOfTwo)
{
  for (int k : {1, 3, 6, 12, 24})
  {
    const int n = GetNumBands(k, 10.0, 22050.0);
    ASSERT_EQ(n, 11 * k + 1);
    // One spare slot, preset to -1, catches any write past the n centres.
    std::vector<double> f(static_cast<size_t>(n) + 1, -1.0);
    GetBandFrequencies(f.data(), k, 10.0, 22050.0);
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(f[j], 10.0 * std::pow(2.0, static_cast<double>(j) / k), 1e-9 * f[j]) << k << " " << j;
    EXPECT_EQ(f[n], -1.0); // nothing written past the count
  }
  // With 15 Hz as the top, GetNumBands gives 0, yet the first centre is still written and nothing
  // after it.
  double one[2] = {-1.0, -1.0};
  GetBandFrequencies(one, 6, 10.0, 15.0);
  EXPECT_EQ(one[0], 10.0);
  EXPECT_EQ(one[1], -1.0);
}

TEST(BandsPerOctave, OctaveCodes)
{
  const int expected[] = {1, 1, 3, 6, 12, 24, 1, 1};
  for (int code = 0; code < 8; ++code)
    EXPECT_EQ(BandsPerOctave(code), expected[code]) << code;
  EXPECT_EQ(BandsPerOctave(-1), 1);
}

class SpectrumToBandsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mCentres.resize(kNumFingerprintBands);
    GetBandFrequencies(mCentres.data(), 6, kFingerprintLowHz, kFingerprintHighHz);
    mSpectrum.resize(kBins);
    for (int b = 0; b < kBins; ++b)
      mSpectrum[b] = b; // a band's value is then its mean bin index
  }
  static constexpr int kBins = 16384;
  std::vector<double> mCentres, mSpectrum;
};

TEST_F(SpectrumToBandsTest, MeanOfBinsBetweenTheNeighbouringCentres)
{
  std::vector<double> out(kNumFingerprintBands, -1.0);
  SpectrumToBands(mSpectrum.data(), kBins, mCentres.data(), kNumFingerprintBands, out.data(), 44100.0);
  EXPECT_EQ(out[0], 7.0);  // single bin at 10 Hz
  EXPECT_EQ(out[1], 8.0);  // mean of bins 7, 8, 9
  EXPECT_EQ(out[66], 15216.0); // single bin at 20480 Hz
  for (int i = 0; i < kNumFingerprintBands; ++i)
    EXPECT_GE(out[i], 7.0) << i;
}

TEST_F(SpectrumToBandsTest, BandsAboveHalfTheRateKeepTheirOldValues)
{
  std::vector<double> out(kNumFingerprintBands, -1.0);
  SpectrumToBands(mSpectrum.data(), kBins, mCentres.data(), kNumFingerprintBands, out.data(), 32000.0);
  // At 32 kHz, band 62's centre 10·2^(62/6) ≈ 12902 Hz lies below 16000 and is computed. Band 63's
  // centre, ≈ 16255 Hz, lies above, so bands 63 to 66 are never written.
  EXPECT_EQ(out[62], 13298.5); // mean of bins 11769 .. 14828
  for (int i = 63; i < kNumFingerprintBands; ++i)
    EXPECT_EQ(out[i], -1.0) << i;
}

TEST_F(SpectrumToBandsTest, DefinedBandsHoldTheNearestComputedBandBelow)
{
  std::vector<double> out(kNumFingerprintBands, NAN);
  ASSERT_TRUE(
    SpectrumToDefinedBands(mSpectrum.data(), kBins, mCentres.data(), kNumFingerprintBands, out.data(), 32000.0));
  EXPECT_EQ(out[62], 13298.5);
  for (int i = 63; i < kNumFingerprintBands; ++i)
    EXPECT_EQ(out[i], 13298.5) << i;

  // Where nothing is skipped the result is SpectrumToBands' own.
  std::vector<double> plain(kNumFingerprintBands, 0.0);
  SpectrumToBands(mSpectrum.data(), kBins, mCentres.data(), kNumFingerprintBands, plain.data(), 48000.0);
  ASSERT_TRUE(
    SpectrumToDefinedBands(mSpectrum.data(), kBins, mCentres.data(), kNumFingerprintBands, out.data(), 48000.0));
  EXPECT_EQ(out, plain);
}

TEST_F(SpectrumToBandsTest, NoComputedBandIsAFailureWithZeros)
{
  struct Case
  {
    int nBins;
    double fs;
  };
  // A rate of 20 Hz, zero or NaN leaves no band below half the rate, and one or zero bins leaves
  // nothing to average. Each case must return false and zero every output.
  const Case cases[] = {{kBins, 20.0}, {kBins, 0.0}, {kBins, NAN}, {1, 44100.0}, {0, 44100.0}};
  for (const Case& c : cases)
  {
    std::vector<double> out(kNumFingerprintBands, NAN);
    EXPECT_FALSE(
      SpectrumToDefinedBands(mSpectrum.data(), c.nBins, mCentres.data(), kNumFingerprintBands, out.data(), c.fs))
      << c.nBins << " " << c.fs;
    EXPECT_EQ(out, std::vector<double>(kNumFingerprintBands, 0.0));
  }
}

TEST(SpectrumToBands, CentresOutsideTheSpectrumStayInsideIt)
{
  // Centres below 0 Hz or bins past fs/2 by rounding must not index outside.
  const std::vector<double> spectrum = {1.0, 2.0, 3.0, 4.0};
  // At 48 kHz the four bins are 6000 Hz apart, so 24000 Hz maps to bin 4, one past the last, and
  // must be clamped to bin 3. The -5 Hz centre must be clamped to bin 0.
  const double centres[] = {-5.0, 0.0, 24000.0};
  double out[3] = {0.0, 0.0, 0.0};
  SpectrumToBands(spectrum.data(), 4, centres, 3, out, 48000.0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 2.5);
  EXPECT_EQ(out[2], 4.0);
}
} // namespace
