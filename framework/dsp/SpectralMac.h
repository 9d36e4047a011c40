#pragma once
// The convolution engine's inner loop: a sum of complex products over split
// real/imaginary arrays. Audio thread; no allocation.

// acc = base + sum over t of x[t] * h[t], bin by bin, for `bins` bins (a
// multiple of 16); a null base counts as zero and base may be acc itself.
// Every array is 64-byte aligned.
void SpectralMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                 const float* const* xRe, const float* const* xIm, const float* const* hRe,
                 const float* const* hIm, int terms, int bins) noexcept;
