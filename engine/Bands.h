#pragma once
// Fractional-octave band layout and the mapping of a magnitude spectrum onto
// bands. Pure functions apart from their output arrays: any thread; none of
// them allocates.

inline constexpr double kFingerprintLowHz = 10.0;
inline constexpr double kFingerprintHighHz = 22050.0;
inline constexpr int kFingerprintBandsPerOctave = 6;
inline constexpr int kNumFingerprintBands = 67;

// Bands per octave k of an analyser octave code: 2 -> 3, 3 -> 6, 4 -> 12,
// 5 -> 24, any other code -> 1.
int BandsPerOctave(int octaveCode) noexcept;

// Number of bands of k per octave from fLow up to fHigh (11k + 1 for 10 Hz up
// to 20480 or 22050 Hz); 0 when not even one whole octave fits or the
// arguments make no sense (k outside 1..1000, fLow not above 0).
int GetNumBands(int k, double fLow, double fHigh) noexcept;

// Writes the band centres fLow * 2^(j/k) into out, which must hold at least
// GetNumBands(k, fLow, fHigh) values and never fewer than 1 (with no whole
// octave, out[0] = fLow is all that is written).
void GetBandFrequencies(double* out, int k, double fLow, double fHigh) noexcept;

// Maps a linear magnitude spectrum of nBins bins spanning 0 .. fs/2 onto
// nBands bands with the given ascending centres. A band is the mean of the
// bins from its lower neighbour's centre to its upper neighbour's centre; the
// first and the last band take the single bin at their own centre.
//
// A band whose upper neighbour (for the last band: its own centre) lies above
// fs/2 is skipped and out[i] keeps whatever it held before. Callers that do not
// pre-fill out use SpectrumToDefinedBands instead.
void SpectrumToBands(const double* spectrum, int nBins, const double* centres, int nBands, double* out,
                     double fs) noexcept;

// SpectrumToBands for callers whose out array holds nothing defined (the end of
// a capture, the audio-file analysis, the reference export). Every band is
// given a value: a band that SpectrumToBands skips takes the value of the
// nearest computed band below it (above it, if none lies below). Returns false
// when not one band could be computed (fs/2 below the second centre, or no
// bins); out is then all zeros and the caller must treat the analysis as
// failed.
[[nodiscard]] bool SpectrumToDefinedBands(const double* spectrum, int nBins, const double* centres, int nBands,
                                          double* out, double fs) noexcept;
