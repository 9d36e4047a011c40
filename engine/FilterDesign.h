#pragma once
// Correction-filter design: a correction curve in dB becomes FIR taps, either
// zero-phase ("Digital", centred by the caller with RotateBuffer) or minimum
// phase from the real cepstrum ("Analoge"), plus the helpers that centre,
// taper and copy filters.
//
// Entry point for the plug-in: CFIRDesigner::DesignFIR. Velmora3::DesignFIR
// (fir, count, correction, linear) forwards to
//   mDesigner.DesignFIR(fir, count, correction, linear, mSampleRate)
// with a CFIRDesigner member prepared at DSP set-up (Prepare(mFIRLength)), so
// a design on the audio thread allocates nothing and takes no lock.

#include "engine/Curve.h"

#include <complex>
#include <vector>

// Value at x of the smooth curve through (xs[i], ys[i]), xs ascending: outside
// the knots the straight line through the two outermost points, inside the
// Bezier segment of InterpolateCubic4; a knot shared by two segments belongs
// to the later one. NaN x gives 0; n == 1 gives ys[0], n <= 0 gives 0.
double InterpolateCurve(const double* xs, const double* ys, int n, double x);

// The cubic Bezier segment from (x1, y1) to (x2, y2) whose control points
// follow the neighbours (x0, y0) and (x3, y3); the curve parameter for x is
// found by at most ten bisection steps to within 0.01 in x.
double InterpolateCubic4(double x, double x0, double x1, double x2, double x3, double y0, double y1,
                         double y2, double y3);

// In-place DFT of n points (a power of two), natural order: forward unscaled
// with e^(-), inverse with e^(+) and 1/n, so FFTInverse(FFTForward(x)) == x.
// The first call for a size makes its plan (allocates, takes the process-wide
// planner lock); later calls of that size do neither. Other n: no change.
void FFTForward(std::complex<double>* data, int n);
void FFTInverse(std::complex<double>* data, int n);

// Circular shift to the right by k (any sign); no allocation.
void RotateBuffer(double* x, int n, int k);

// Tapers with the sinc window: type 0 minimum phase (second half of a 2n
// window), 1 linear phase (n window), 2 the n window's halves swapped; other
// types change nothing. Allocates the window: set-up threads only.
void ApplyFIRWindow(double* fir, int n, int type);

// dstLen values of src resampled linearly from srcRate to dstRate, scaled by
// srcRate / dstRate to keep the gain; equal lengths copy. Rates that are not
// positive and finite give silence.
void ResampleLinear(const double* src, int srcLen, double srcRate, double* dst, int dstLen, double dstRate);

class CFIRDesigner
{
public:
  // Scratch and transform plans for filters of up to `count` taps. Set-up.
  void Prepare(int count);

  // Writes count taps designed from `correction` (bands in Hz ascending,
  // values in dB) at sampleRate into fir; fir's previous content plays no
  // part. Allocates only if count exceeds what Prepare covered.
  void DesignFIR(double* fir, int count, const SCurve* correction, bool linear, double sampleRate);

private:
  std::vector<std::complex<double>> mSpectrum;
  std::vector<std::complex<double>> mCepstrum;
};
