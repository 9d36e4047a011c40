/*
 * Works out a fractional-octave band layout and maps a linear spectrum onto it. GetNumBands sizes
 * the layout through WholeOctaves, and GetBandFrequencies fills the centres using the same log
 * step. SpectrumToBands averages the bins between neighbouring centres and leaves out bands that
 * IsBandSkipped places above fs/2. SpectrumToDefinedBands zero-fills its output, runs that
 * mapping, then gives every skipped band a held computed value.
 */
#include "engine/Bands.h"

#include <algorithm>
#include <cmath>

namespace
{
// Whole octaves from fLow up to fHigh by the layout's own arithmetic (the + 1
// makes 10 .. 20480 Hz eleven whole octaves); 0 for nonsense arguments.
int WholeOctaves(int k, double fLow, double fHigh) noexcept
{
  // No layout has more than a few dozen bands per octave; the cap keeps
  // k * octaves + 1 far from overflow.
  if (k < 1 || k > 1000 || !(fLow > 0.0) || !std::isfinite(fLow) || !(fHigh + 1.0 > 0.0))
    return 0;
  const double l = std::log10(fLow);
  // The denominator rebuilds log10(2) from the per-band step, so octaves is log2((fHigh + 1) /
  // fLow). For 10 to 22050 Hz that is about 11.1, which becomes 11.
  const double octaves = (std::log10(fHigh + 1.0) - l) / (((std::log10(2.0 * fLow) - l) / k) * k);
  // Written as a negation so that a NaN result also returns 0.
  if (!(octaves >= 1.0))
    return 0;
  // More octaves than any audio range holds would overflow the band count.
  return static_cast<int>(std::min(octaves, 64.0));
}

bool IsBandSkipped(const double* centres, int nBands, int i, double fs) noexcept
{
  // The last band has no upper neighbour and tests its own centre; a NaN centre also counts as
  // skipped.
  const double upper = i + 1 < nBands ? centres[i + 1] : centres[i];
  return !(upper <= fs / 2.0);
}

int BinIndex(double f, double w, int nBins) noexcept
{
  const double b = f / w;
  if (!(b > 0.0))
    return 0;
  // Frequencies past the top bin clamp to the last bin, and non-positive or NaN ones go to bin 0.
  return b >= nBins - 1 ? nBins - 1 : static_cast<int>(b);
}
} // namespace

int BandsPerOctave(int octaveCode) noexcept
{
  switch (octaveCode)
  {
    case 2: return 3;
    case 3: return 6;
    case 4: return 12;
    case 5: return 24;
    default: return 1;
  }
}

int GetNumBands(int k, double fLow, double fHigh) noexcept
{
  const int octaves = WholeOctaves(k, fLow, fHigh);
  // For k = 6 from 10 to 22050 Hz this gives 6 * 11 + 1 = 67 bands, with both ends counted as
  // centres.
  return octaves == 0 ? 0 : k * octaves + 1;
}

void GetBandFrequencies(double* out, int k, double fLow, double fHigh) noexcept
{
  const int count = GetNumBands(k, fLow, fHigh);
  if (count == 0)
  {
    out[0] = fLow;
    return;
  }
  const double l = std::log10(fLow);
  const double step = (std::log10(2.0 * fLow) - l) / k;
  for (int j = 0; j < count; ++j)
    out[j] = std::pow(10.0, j * step + l);
}

void SpectrumToBands(const double* spectrum, int nBins, const double* centres, int nBands, double* out,
                     double fs) noexcept
{
  if (nBins < 2 || nBands < 1)
    return;
  // The bin spacing in Hz: fs = 48000 with 1025 bins gives 24000 / 1024 = 23.4375.
  const double w = (fs / 2.0) / (nBins - 1);
  for (int i = 0; i < nBands; ++i)
  {
    if (IsBandSkipped(centres, nBands, i, fs))
      continue;
    if (i == 0 || i == nBands - 1)
    {
      out[i] = spectrum[BinIndex(centres[i], w, nBins)];
      continue;
    }
    const int lo = BinIndex(centres[i - 1], w, nBins);
    const int hi = BinIndex(centres[i + 1], w, nBins);
    double sum = 0.0;
    // The range is inclusive, so neighbouring bands share their edge bins.
    for (int b = lo; b <= hi; ++b)
      sum += spectrum[b];
    out[i] = hi >= lo ? sum / (hi - lo + 1) : spectrum[lo];
  }
}

bool SpectrumToDefinedBands(const double* spectrum, int nBins, const double* centres, int nBands, double* out,
                            double fs) noexcept
{
  if (nBands < 1)
    return false;
  std::fill(out, out + nBands, 0.0);
  if (nBins < 2)
    return false;
  SpectrumToBands(spectrum, nBins, centres, nBands, out, fs);

  int firstComputed = -1;
  for (int i = 0; i < nBands && firstComputed < 0; ++i)
    if (!IsBandSkipped(centres, nBands, i, fs))
      firstComputed = i;
  if (firstComputed < 0)
    return false;

  // Skipped bands before firstComputed take its value; skipped bands after it take the last
  // computed value.
  double held = out[firstComputed];
  for (int i = 0; i < nBands; ++i)
  {
    if (IsBandSkipped(centres, nBands, i, fs))
      out[i] = held;
    else
      held = out[i];
  }
  return true;
}
