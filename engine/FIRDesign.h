#pragma once
// The correction-filter design: a correction curve in dB becomes the taps of
// a linear-phase ("Digital", zero phase before centring) or minimum-phase
// ("Analoge") FIR filter, and the helpers that centre, taper and copy filters.
//
// Threads: CFIRDesigner::Prepare allocates and plans (set-up threads); Design
// then allocates nothing and may run on the audio thread, one call at a time
// per designer. The free functions allocate nothing except ApplyFIRWindow.

#include <complex>
#include <memory>
#include <vector>

// Natural-order transforms of n complex values in place, n a power of two:
// FFTForward the unscaled DFT with e^(-2 pi i j k / n), FFTInverse its inverse
// with e^(+) and the factor 1/n. Other sizes leave the data as it is. Plans are
// made on first use of a size (set-up threads).
void FFTForward(std::complex<double>* data, int n);
void FFTInverse(std::complex<double>* data, int n);

// The curve (xs ascending, n >= 2) at x: the cubic Bezier segment between
// neighbouring knots; outside them the straight line through the first or
// last two knots, held within the range of the knots' values (the smallest
// and the largest ys); 0 for a NaN x.
double InterpolateCurve(const double* xs, const double* ys, int n, double x) noexcept;
double InterpolateCubic4(double x, double x0, double x1, double x2, double x3, double y0, double y1, double y2,
                         double y3) noexcept;

// Circular shift of x[0 .. n) to the right by k (any sign).
void RotateBuffer(double* x, int n, int k) noexcept;

// Tapers a filter with the sinc taper: type 0 minimum phase, 1 linear phase,
// 2 halves swapped, other types nothing. Allocates the window.
void ApplyFIRWindow(double* fir, int n, int type);

// Copies (equal lengths) or linearly resamples a filter, keeping its gain.
void ResampleLinear(const double* src, int srcLen, double srcRate, double* dst, int dstLen,
                    double dstRate) noexcept;

class CFIRDesigner
{
public:
  // Keeps scratch for filters of up to `count` taps and makes the plans.
  void Prepare(int count);

  // Writes `count` taps for the curve (bandFreqs ascending in Hz, bandDB in
  // dB, bands >= 2) at sample rate fs. Digital: a zero-phase response with its
  // peak at tap 0 (the caller centres it); Analoge: minimum phase. Without
  // enough prepared scratch or with fewer than 2 bands, a unit impulse.
  void Design(double* fir, int count, const double* bandFreqs, const double* bandDB, int bands, double fs,
              bool linear) noexcept;

  // Caps the vector width (in doubles: 2, 4 or 8) the curve sampling may use
  // where the processor has wider vectors. Every width gives the same taps;
  // this is for comparing them.
  void LimitVectorWidth(int doubles) noexcept;

private:
  struct SFFTWFree
  {
    void operator()(void* p) const noexcept;
  };

  // The curve in dB at bins 0 .. n/2.
  void SampleCurve(const double* bandFreqs, const double* bandDB, int bands, double df, int h) noexcept;

  int mSize = 0;                // the prepared transform length n
  int mMaxVectorWidth = 8;
  std::vector<double> mDB;      // n/2+1 levels in dB
  std::vector<std::complex<double>> mH; // n bins of the linear-phase design
  // The minimum-phase design's real transforms (fftw_malloc-aligned).
  std::unique_ptr<double[], SFFTWFree> mReal;                // n
  std::unique_ptr<std::complex<double>[], SFFTWFree> mBins;   // n/2+1
};
