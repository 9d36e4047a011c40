#include "formats/aax/BinBandMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(BinBandMapping, MeanOfBins)
{
  const double v[] = {1.0, 2.0, 3.0, 10.0};
  EXPECT_DOUBLE_EQ(MeanOfBins(v, 0, 2), 2.0);
  EXPECT_DOUBLE_EQ(MeanOfBins(v, 3, 3), 10.0);
  EXPECT_TRUE(std::isnan(MeanOfBins(v, 2, 1)));
}

TEST(BinBandMapping, LogRegressionOfAnExponentialIsExact)
{
  // values[i] = 3 e^(-0.002 f) at f = i * w: the fit passes through them.
  const double w = 25.0;
  std::vector<double> v(20);
  for (int i = 0; i < 20; ++i)
    v[static_cast<size_t>(i)] = 3.0 * std::exp(-0.002 * i * w);
  double start = 0.0, end = 0.0;
  const double r = LogRegressionOfBins(v.data(), 4, 12, w, &start, &end);
  EXPECT_NEAR(start, v[4], 1e-12);
  EXPECT_NEAR(end, v[12], 1e-12);
  EXPECT_EQ(r, end);
}

TEST(BinBandMapping, LogRegressionOfSilentBinsIsTheFloor)
{
  const std::vector<double> v(8, 0.0);
  double start = -1.0, end = -1.0;
  LogRegressionOfBins(v.data(), 2, 6, 10.0, &start, &end);
  EXPECT_NEAR(start, 6.309e-8, 1e-20);
  EXPECT_NEAR(end, 6.309e-8, 1e-20);
  // One silent bin among loud ones still gives a finite fit.
  std::vector<double> w = {1.0, 1.0, 0.0, 1.0};
  LogRegressionOfBins(w.data(), 0, 3, 10.0, &start, &end);
  EXPECT_TRUE(std::isfinite(start));
  EXPECT_TRUE(std::isfinite(end));
}

TEST(BinBandMapping, PickTakesTheLowerEdgeBinAndLeavesBandsAboveNyquist)
{
  // fs 16, 9 bins: w = 1 Hz, bin i holds 100 + i.
  std::vector<double> spectrum(9);
  for (int i = 0; i < 9; ++i)
    spectrum[static_cast<size_t>(i)] = 100.0 + i;
  const double edges[] = {1.0, 2.5, 4.0, 7.9, 9.0};
  std::vector<double> bands(5, -1.0);
  MapSpectrumToBandsByPick(spectrum.data(), 9, edges, 5, bands.data(), 16.0);
  // Bands 0..2 from their lower edges; band 3's upper edge (9 Hz) lies above
  // 8 Hz, so it and band 4 keep their values.
  EXPECT_EQ(bands, (std::vector<double>{101.0, 102.0, 104.0, -1.0, -1.0}));

  const double inside[] = {1.0, 2.5, 4.0, 7.5};
  std::vector<double> b2(4, -1.0);
  MapSpectrumToBandsByPick(spectrum.data(), 9, inside, 4, b2.data(), 16.0);
  // The last band also writes the band above it from its upper edge's bin.
  EXPECT_EQ(b2, (std::vector<double>{101.0, 102.0, 104.0, 107.0}));
}

TEST(BinBandMapping, BandsWhoseEdgesFallInTheLastBinNeverReadPastIt)
{
  // fs 48000, 5 bins: w = 6000. The element after the spectrum is NaN.
  std::vector<double> storage = {1.0, 2.0, 3.0, 4.0, 5.0, std::numeric_limits<double>::quiet_NaN()};
  const double edges[] = {6000.0, 24000.0, 24000.0};
  for (const bool regression : {false, true})
  {
    std::vector<double> bands(3, -1.0);
    if (regression)
      MapSpectrumToBandsByRegression(storage.data(), 5, edges, 3, bands.data(), 48000.0);
    else
      MapSpectrumToBandsByPick(storage.data(), 5, edges, 3, bands.data(), 48000.0);
    for (double b : bands)
      EXPECT_FALSE(std::isnan(b)) << regression;
    EXPECT_EQ(bands[0], 2.0);
    EXPECT_NEAR(bands[1], 5.0, 1e-12) << regression;
    EXPECT_EQ(bands[2], 5.0);
  }
}

TEST(BinBandMapping, RegressionUsesTheFitBelow16kHzAndTheBinAbove)
{
  // fs 64000, 33 bins: w = 1000. An exponential spectrum: the fit over a
  // band's bins starts exactly at its lower bin.
  std::vector<double> spectrum(33);
  for (int i = 0; i < 33; ++i)
    spectrum[static_cast<size_t>(i)] = std::exp(-0.1 * i) + (i == 20 ? 5.0 : 0.0);
  const double edges[] = {1000.0, 3000.0, 7000.0, 20000.0, 24000.0};
  std::vector<double> bands(5, -1.0);
  MapSpectrumToBandsByRegression(spectrum.data(), 33, edges, 5, bands.data(), 64000.0);
  EXPECT_EQ(bands[0], spectrum[1]);
  EXPECT_NEAR(bands[1], spectrum[3], 1e-12);
  // Band 2 (7 kHz .. 20 kHz) fits bins 7..20, bent by the peak at 20.
  double start = 0.0;
  LogRegressionOfBins(spectrum.data(), 7, 20, 1000.0, &start, nullptr);
  EXPECT_EQ(bands[2], start);
  // Band 3 starts at 20 kHz, above 16 kHz: its lower bin as it is.
  EXPECT_EQ(bands[3], spectrum[20]);
  EXPECT_EQ(bands[4], spectrum[24]);
}
