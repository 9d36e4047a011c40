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
  // of two.
  bool Init(int nn);
  int Size() const noexcept { return mSize; }

  // Transforms Size() interleaved complex values in place. Allocates nothing:
  // audio thread.
  void Transform(double* data) const noexcept;

private:
  int mSize = 0;
  std::vector<uint32_t> mSwaps;  // pairs of element indices exchanged by the bit reversal
  std::vector<double> mTwiddles; // per radix-4 stage and j: W1, W2 as (re, re, -im, im)
};
