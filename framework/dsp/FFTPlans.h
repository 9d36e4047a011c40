#pragma once
// Process-wide FFTW plans, one per kind and power-of-two size.
//
// FFTW's planner is shared by the whole host process, other plug-ins
// included, and hosts set up several instances at once. So when the module
// loads, the cache makes FFTW's planner thread-safe for the process (both
// precisions) and imports the built-in wisdom (FFTWisdom.h), once; it makes
// every plan under one process-wide lock and without measuring: the
// single-precision ones from the built-in wisdom, the others, and any the
// wisdom lacks, in estimate mode. Every engine shares them. Looking up a plan
// that exists takes no lock, so a set-up that finds its plans made is
// real-time safe. Executing a plan is thread-safe.
//
// The single-precision plans are out of place on interleaved complex arrays
// aligned like fftwf_malloc memory (offsets in multiples of 16 floats keep
// that); the double complex plans take any alignment and run in place, the
// double real plans are out of place on fftw_malloc-aligned arrays.

#include <fftw3.h>

// Complex DFT of n points, unscaled; inverse selects the e^(+) sign.
// Returns nullptr if n is not a power of two >= 2.
fftwf_plan GetFloatComplexPlan(int n, bool inverse);

// Real-input DFT of n points into n/2+1 complex bins.
fftwf_plan GetFloatRealForwardPlan(int n);

// n/2+1 complex bins into n reals (unscaled; overwrites its input).
fftwf_plan GetFloatRealInversePlan(int n);

// Real-input DFT of n doubles into n/2+1 complex bins (e^(-), unscaled), out
// of place on arrays aligned like fftw_malloc memory.
fftw_plan GetRealForwardPlan(int n);

// n/2+1 Hermitian bins into n doubles (e^(+), unscaled; overwrites its input),
// out of place on arrays aligned like fftw_malloc memory.
fftw_plan GetRealInversePlan(int n);

// In-place complex DFT of n points on interleaved doubles in natural order;
// inverse selects the e^(+) sign. Unscaled.
fftw_plan GetComplexPlan(int n, bool inverse);
