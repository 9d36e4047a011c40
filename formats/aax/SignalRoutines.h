#pragma once
// Small signal routines carried by the AAX deliverable only. Buffers are
// arrays of doubles. Pure apart from their output buffers: any thread; none
// of them allocates.

// Copies `frames` samples of each channel whose source and destination both
// exist, from the start of the source to the destination at `offset`.
void CopyChannelBuffers(const double* const* sources, double* const* destinations, int frames, int channels,
                        int offset) noexcept;
void CopyChannelBuffer(const double* source, double* destination, int frames, int offset) noexcept;

// sin(x) / x, and 1 when |x| < 1e-14.
double Sinc(double x) noexcept;

// n doubles from source[sourceStart] as (magnitude, phase) pairs become
// (re, im) pairs at destination[destinationStart]. Within one buffer a
// conversion shifted towards higher positions runs from the last pair, so
// every pair is read before it is overwritten.
void PolarToRect(const double* source, int sourceStart, double* destination, int destinationStart, int n) noexcept;
// (re, im) pairs become (magnitude, phase) pairs; the same ordering rule.
void RectToPolar(const double* source, int sourceStart, double* destination, int destinationStart, int n) noexcept;

// ln(a) / ln(b).
double LogBase(double a, double b) noexcept;

// Removes the 2 pi jumps from n phases in radians, in place; fewer than two
// values stay as they are.
void UnwrapPhase(double* phases, int n) noexcept;

struct SPoint3
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The point at t of the cubic Bezier curve p0 .. p3.
SPoint3 CubicBezierPoint(const SPoint3& p0, const SPoint3& p1, const SPoint3& p2, const SPoint3& p3,
                         double t) noexcept;
