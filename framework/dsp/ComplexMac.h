#pragma once
// The convolution engine's inner loop: a sum of complex products over split
// real/imaginary arrays. Audio thread; no allocation.

// acc = base + sum over t of x[t] * h[t], bin by bin, for `bins` bins (a
// multiple of 16); a null base counts as zero and base may be acc itself.
// Every array is 64-byte aligned.
void ComplexMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                 const float* const* xRe, const float* const* xIm, const float* const* hRe,
                 const float* const* hIm, int terms, int bins) noexcept;

// The same for a spectrum of two real signals packed as one complex signal,
// against the spectrum h of one real impulse, which is conjugate-symmetric:
// only its bins 0 .. half-1 are stored and read. x and acc hold bins 0 .. N/2
// at [0, half) and bins N-1 .. N/2+1 reversed at [half + 1, 2 half); the upper
// half multiplies by conj(h). `half` is a multiple of 16.
void ComplexMacPacked(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                       const float* const* xRe, const float* const* xIm, const float* const* hRe,
                       const float* const* hIm, int terms, int half) noexcept;
