#pragma once
// Two alternative ways of turning a magnitude spectrum into band values,
// carried by the AAX deliverable only (the system's own mapping is
// SpectrumToBands in engine/Bands.h).
//
// The spectrum has nbins magnitudes from 0 Hz to fs / 2, so the bin width is
// w = (fs / 2) / (nbins - 1); band edges are count ascending frequencies in
// Hz. Pure apart from the output arrays: any thread; nothing allocates.

// Mean of values[first .. last], both included; NaN for an empty range.
double MeanOfBins(const double* values, int first, int last) noexcept;

// An exponential fit of values[first .. last] over frequency (bin i at
// i * w): a least-squares line through the logarithms. Values at or below
// kMinAmplitude (6.309e-8) count as kMinAmplitude, so silent bins give a
// finite fit. Writes the fitted values at the first and the last bin; returns
// the last.
double LogRegressionOfBins(const double* values, int first, int last, double w, double* startValue,
                           double* endValue) noexcept;

// Band i (0 .. count - 2) takes the bin at its lower edge; the last band
// also writes bands[count - 1] from the bin at its upper edge. Bands whose
// upper edge lies above fs / 2 keep their value. Bins are never read past
// nbins - 1.
void MapSpectrumToBandsByPick(const double* spectrum, int nbins, const double* edges, int count, double* bands,
                              double fs) noexcept;
// As by pick, but bands 1 .. count - 2 below 16 kHz take the start value of
// the exponential fit over their bins.
void MapSpectrumToBandsByRegression(const double* spectrum, int nbins, const double* edges, int count,
                                    double* bands, double fs) noexcept;
