#pragma once
// Window functions of the analyser and the FIR taper.
// Set-up only: these allocate and must not run on the audio thread.

#include <vector>

enum EWindowType : int
{
  kWindowHamming = 0,
  kWindowBlackman = 1,
  kWindowKaiser4 = 2,
  kWindowKaiser5 = 3,
  kWindowKaiser6 = 4,
  kWindowKaiser8 = 5,
  kWindowRectangular = 6,
  kWindowHann = 7,
  kWindowBartlett = 8,
  kWindowBlackmanHarris4 = 9,
  kWindowFlatTop = 10,
  kWindowHannSquared = 11,
  kWindowSincTaper = 12,
  kWindowBlackmanHarris7 = 13,
};

// n values of the window `type` (any code outside 0..13 is Hamming); with
// `normalise` they are scaled to sum to 1. n = 1 gives {1}, n < 1 nothing.
std::vector<double> MakeWindow(int n, int type, bool normalise);

// Fills w[0..n-1] with the Kaiser-type window of the given alpha (t spans
// about -1/2..+1/2, not -1..+1) and returns w. n = 1 gives w[0] = 1.
double* MakeKaiserWindow(double* w, int n, double alpha, bool normalise);
