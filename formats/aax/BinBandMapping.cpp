/*
 * Turns a linear spectrum of nbins bins covering 0 .. fs/2 into one value per band between the
 * given edges. MapBands converts each pair of edges to a bin range and hands the range to a
 * strategy. One strategy picks the bin at the lower edge; the other fits a log-linear regression
 * over the band's bins.
 */
#include "formats/aax/BinBandMapping.h"

#include "engine/Levels.h"

#include <algorithm>
#include <cmath>

double MeanOfBins(const double* values, int first, int last) noexcept
{
  double sum = 0.0;
  int n = 0;
  for (int i = first; i <= last; ++i, ++n)
    sum += values[i];
  return sum / static_cast<double>(n);
}

double LogRegressionOfBins(const double* values, int first, int last, double w, double* startValue,
                           double* endValue) noexcept
{
  const double m = static_cast<double>(last - first + 1);
  // Values are floored at kMinAmplitude so that empty bins give a finite logarithm.
  auto y = [&](int i) { return std::log(std::max(values[i], kMinAmplitude)); };
  double meanX = 0.0;
  double meanY = 0.0;
  for (int i = first; i <= last; ++i)
  {
    meanX += i * w;
    meanY += y(i);
  }
  meanX /= m;
  meanY /= m;
  double sxy = 0.0;
  double sxx = 0.0;
  for (int i = first; i <= last; ++i)
  {
    const double dx = i * w - meanX;
    sxy += (y(i) - meanY) * dx;
    sxx += dx * dx;
  }
  // One bin (no spread in x) fits a flat line through it.
  const double slope = sxx > 0.0 ? (sxy / m) / (sxx / m) : 0.0;
  const double intercept = meanY - slope * meanX;
  const double start = std::exp(intercept + slope * first * w);
  const double end = std::exp(intercept + slope * last * w);
  if (startValue)
    *startValue = start;
  if (endValue)
    *endValue = end;
  return end;
}

namespace
{
template <class BandValue>
void MapBands(const double* spectrum, int nbins, const double* edges, int count, double* bands, double fs,
              BandValue bandValue) noexcept
{
  if (!spectrum || !edges || !bands || nbins < 2 || count < 2)
    return;
  // The bin spacing in Hz. For fs = 48000 and nbins = 4097, w = 24000/4096 ≈ 5.86.
  const double w = (fs / 2.0) / (nbins - 1);
  const int lastBin = nbins - 1;
  for (int i = 0; i <= count - 2; ++i)
  {
    // A band whose upper edge lies above fs/2 is skipped and keeps its old value.
    if (edges[i + 1] > fs / 2.0)
      continue;
    // Edges are truncated to bins. With w ≈ 5.86, the edges 100 and 103 Hz both give bin 17, so
    // highBin becomes 18.
    int lowBin = static_cast<int>(edges[i] / w);
    int highBin = static_cast<int>(edges[i + 1] / w);
    if (highBin == lowBin)
      ++highBin;
    // Both edges in the last bin would ask for the bin after it.
    lowBin = std::clamp(lowBin, 0, lastBin);
    highBin = std::clamp(highBin, 0, lastBin);
    bands[i] = bandValue(i, lowBin, highBin, w);
    // The last band also fills bands[count-1] from its high bin. With count = 2 that entry is not
    // written.
    if (i == count - 2 && i != 0)
      bands[i + 1] = spectrum[highBin];
  }
}
} // namespace

void MapSpectrumToBandsByPick(const double* spectrum, int nbins, const double* edges, int count, double* bands,
                              double fs) noexcept
{
  MapBands(spectrum, nbins, edges, count, bands, fs, [&](int, int lowBin, int, double) { return spectrum[lowBin]; });
}

void MapSpectrumToBandsByRegression(const double* spectrum, int nbins, const double* edges, int count,
                                    double* bands, double fs) noexcept
{
  MapBands(spectrum, nbins, edges, count, bands, fs, [&](int i, int lowBin, int highBin, double w) {
    // The first band, and bands starting at 16 kHz or above, use the bin at the lower edge. Every
    // other band uses the fitted curve's value at lowBin.
    if (i == 0 || edges[i] >= 16000.0)
      return spectrum[lowBin];
    double start = 0.0;
    LogRegressionOfBins(spectrum, lowBin, highBin, w, &start, nullptr);
    return start;
  });
}
