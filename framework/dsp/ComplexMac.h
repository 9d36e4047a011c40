#pragma once
// The convolution engine's inner loop: a sum of complex products over split
// real/imaginary arrays. Audio thread; no allocation, no lock.
//
// Three paths compute it: portable C++ (the only one off x86-64), SSE (every
// x86-64 CPU) and AVX2 with FMA. The first call picks the fastest this CPU
// runs; tests and benchmarks may force one. The paths round differently (FMA
// fuses), each within a few float ulps of the exact sum.

// acc = base + sum over t of x[t] * h[t], bin by bin, for bins 0 .. bins-1
// (any count >= 0); a null base counts as zero and base may be acc itself.
// Every array starts 64-byte aligned (the vector paths do not depend on it).
void ComplexMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                 const float* const* xRe, const float* const* xIm, const float* const* hRe,
                 const float* const* hIm, int terms, int bins) noexcept;

// The same for a spectrum of two real signals packed as one complex signal,
// against the spectrum h of one real impulse, which is conjugate-symmetric:
// only its bins 0 .. half-1 are stored and read. x and acc hold bins 0 .. N/2
// at [0, half) and bins N-1 .. N/2+1 reversed at [half + 1, 2 half); the upper
// half multiplies by conj(h): for k in [0, bins),
//   acc[k] = base[k] + sum x[t][k] h[t][k],
//   acc[half + k] = base[half + k] + sum x[t][half + k] conj(h[t][k]).
// Any half >= 0; bins < 0 means half, and bins is capped at half. The rest of
// acc is left as it was: a spectrum padded past bin N/2 passes bins = N/2 + 1
// (or more) and skips the padding.
void ComplexMacPacked(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                       const float* const* xRe, const float* const* xIm, const float* const* hRe,
                       const float* const* hIm, int terms, int half, int bins = -1) noexcept;

enum class EComplexMacPath
{
  kScalar, // portable C++; the compiler may still vectorise it for the build's base CPU
  kSSE,    // x86-64 only
  kAVX2    // x86-64 with AVX2 and FMA
};

// Forces the path every later call takes; false, and nothing changed, when
// this build or CPU lacks it. Any thread; a call already running finishes on
// the path it started with.
bool SetComplexMacPath(EComplexMacPath path) noexcept;

// The path calls take now (choosing it, on first use, as the first call does).
// Any thread.
EComplexMacPath GetComplexMacPath() noexcept;
