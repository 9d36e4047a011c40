#pragma once
// The correction curve: reference minus fingerprint in dB, band by band,
// shifted so that its extremes inside a normalisation window lie
// symmetrically around 0 dB. Pure; any thread.

#include "engine/Curve.h"

// Each band's difference is limited to +-kMaxCorrectionDB before the shift.
// Legitimate differences reach about +-152 dB (a full-scale band facing a band
// at the -144 dB floor); curve files and states may hold absurd finite
// magnitudes (1e100 is 2000 dB), whose gains would overflow the filter design
// and make every output sample NaN.
inline constexpr double kMaxCorrectionDB = 160.0;

// Writes correction->mMag[0 .. count - 1]. The reference and the fingerprint
// are paired by band index; the reference's frequency decides whether a band
// lies in lowHz .. min(fs / 2, highHz) (else it is 0 dB before the shift) and
// whether it takes part in the normalisation (normLowHz .. normHighHz, both
// ends included). Without any band in the normalisation window no shift is
// applied. count is limited to the bands both curves hold.
void ComputeCorrectionCurve(int count, const double* refMag, const double* refFreq, double lowHz,
                            double highHz, double normLowHz, double normHighHz, const SCurve* capture,
                            SCurve* correction, double fs) noexcept;
