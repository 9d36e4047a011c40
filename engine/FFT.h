#pragma once
// Complex FFT of the analyser: X[k] = sum_j x[j] e^(+2 pi i j k / nn), unscaled,
// in place, natural order. Data is interleaved: element k holds its real part
// at data[2k] and its imaginary part at data[2k + 1].

#include <cstdint>
#include <vector>

// Transforms nn interleaved complex values in place; nn must be a power of two
// (any other nn, and nn < 2, leaves the data as it is). Allocates nothing and
// generates its twiddle factors as it goes: safe on the audio thread.
void FFTComplexInPlace(double* data, int nn) noexcept;

// The same transform with its bit-reversal swaps and twiddle factors
// precomputed for one size: the fast form the analyser uses per frame.
class CComplexFFT
{
public:
  // Set-up: allocates. Returns false (and becomes empty) unless nn is a power
  // of two. Uses AVX2/FMA where the processor has them, unless allowAvx is
  // false (the SSE2 path then runs everywhere; results agree to rounding).
  bool Init(int nn, bool allowAvx = true);
  int Size() const noexcept { return mSize; }

  // Transforms Size() interleaved complex values in place. Allocates nothing:
  // audio thread.
  void Transform(double* data) const noexcept;

  // Transform for data whose element k already sits at BitReversal()[k]: lets
  // a caller that writes the input anyway place it there and skip the
  // permutation pass. Audio thread.
  void TransformPermuted(double* data) const noexcept;

  // data = the transform of the products x[i] * w[i] (i < 2 Size(), read as
  // Size() complex elements): the window and the bit-reversal permutation
  // folded into one cache-friendly pass. data must not overlap x or w. Audio
  // thread.
  void TransformProduct(double* data, const double* x, const double* w) const noexcept;

  // Size() indices: the bit reversal of k over log2(Size()) bits.
  const uint32_t* BitReversal() const noexcept { return mReverse.data(); }

private:
  void RunStages(double* data, bool firstStageDone) const noexcept;

  int mSize = 0;
  std::vector<uint32_t> mReverse; // bit reversal of each index
  std::vector<uint32_t> mSwaps;  // pairs of element indices exchanged by the bit reversal
  std::vector<double> mTwiddles; // per radix-4 stage and j: W1, W2 as (re, re, -im, im)
  std::vector<double> mTwiddlesAvx; // the same per pair j, j + 1: W1 re, W1 im, W2 re, W2 im of both
  bool mUseAvx = false;
};
