#pragma once
// Process-wide FFTW plans, one per kind and power-of-two size.
//
// FFTW's planner is not thread-safe and hosts set up several plug-in instances
// at once, so every plan is made under one process-wide lock, in estimate mode
// (microseconds, no measuring), and then shared by every engine. Looking up a
// plan that exists takes no lock, so a set-up that finds its plans made is
// real-time safe. Executing a plan is thread-safe.
//
// The single-precision plans use split real/imaginary arrays, which must be
// aligned like fftwf_malloc memory (offsets in multiples of 16 floats keep
// that). The double plans take any alignment.

#include <fftw3.h>

// Complex DFT of n points on split arrays, forward sign e^(-). Executed with
// the real and imaginary arrays swapped (input and output alike) it is the
// unscaled inverse. Returns nullptr if n is not a power of two >= 2.
fftwf_plan GetSplitComplexPlan(int n);

// Real-input DFT of n points into n/2+1 split bins.
fftwf_plan GetSplitRealForwardPlan(int n);

// n/2+1 split bins into n reals (unscaled; overwrites its input).
fftwf_plan GetSplitRealInversePlan(int n);

// In-place complex DFT of n points on interleaved doubles in natural order;
// inverse selects the e^(+) sign. Unscaled.
fftw_plan GetComplexPlan(int n, bool inverse);
