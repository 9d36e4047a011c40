#pragma once
// Internal state of WDL_ConvolutionEngine_Div, shared by its set-up and its
// processing sources. Not for use elsewhere.

#include "framework/dsp/ConvolutionEngine.h"

#include <fftw3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct CFFTWFree
{
  void operator()(float* p) const noexcept { fftwf_free(p); }
};

// One partition level. Spectra are kept per channel pair in split form, cap
// floats for the real parts followed by cap for the imaginary parts: a pair
// whose channels share one impulse is one complex transform of N points
// (left real, right imaginary); otherwise each channel has a real transform
// of N/2 + 1 bins, the second channel at offset cap / 2. FFTW works on
// interleaved arrays (its fast path); spectra are split right after the
// forward transform and joined right before the inverse, so the
// multiply-accumulate, which runs many times per transform, needs no shuffles.
struct WDL_ConvolutionEngine_Div::SLevel
{
  int mBlock = 0;       // partition length B
  int mSize = 0;        // transform size N = 2B
  int mCap = 0;         // floats per real or imaginary spectrum: N + 64
  int mStart = 0;       // first tap
  int mParts = 0;       // partitions
  int mDelayBlocks = 0; // mStart / B
  int mDepth = 0;       // spectra kept of past input blocks
  int mPairs = 0;
  int mCur = 0;         // slot of the newest (first level: the current) input block
  bool mActive = false; // some partition is not zero
  bool mFDLValid = false;
  bool mTailActive = false;
  float* mFDL = nullptr;  // mDepth x pairs spectra of input blocks
  float* mH = nullptr;    // mParts x pairs spectra of the impulse, scaled by 1/N
  float* mTail = nullptr; // first level: pairs spectra of the older partitions' sum
  std::vector<uint8_t> mPartActive;
  fftwf_plan mForward = nullptr; // complex, interleaved
  fftwf_plan mInverse = nullptr;
  fftwf_plan mRealForward = nullptr;
  fftwf_plan mRealInverse = nullptr;

  float* Spectrum(float* base, int slot, int pair) const noexcept
  {
    return base + (static_cast<size_t>(slot) * static_cast<size_t>(mPairs) + static_cast<size_t>(pair)) * 2
                    * static_cast<size_t>(mCap);
  }
  int Slot(int age) const noexcept { return ((mCur - age) % mDepth + mDepth) % mDepth; }
};

struct WDL_ConvolutionEngine_Div::SStorage
{
  std::vector<SLevel> mLevels;
  std::unique_ptr<float[], CFFTWFree> mArena;
  int mPairs = 0;
  int mMaxSize = 0;
  // Scratch of one pair at the largest size.
  float* mTimeA = nullptr;
  float* mTimeB = nullptr;
  float* mOutA = nullptr;
  float* mOutB = nullptr;
  float* mAccRe = nullptr;
  float* mAccIm = nullptr;
  float* mComplexIn = nullptr; // interleaved, 2 x mMaxSize floats
  float* mComplexOut = nullptr;
  // Output of the later levels, ahead of time: channels x mAccumSize, by time.
  float* mAccum = nullptr;
  int mAccumSize = 0;
  // Input history by time, double: channels x mHistorySize.
  std::vector<double> mHistory;
  int mHistorySize = 0;
  // Unconsumed output: channels x mOutCapacity, read from mOutRead.
  std::vector<double> mOut;
  int mOutCapacity = 0;
  std::vector<uint8_t> mPacked; // per pair
  std::vector<int> mDelayTap;   // per channel, delay-line mode
  std::vector<double> mDelayGain;
  int mMaxDelay = 0;                            // largest of mDelayTap
  std::vector<const double*> mTaps;             // per channel, while loading
  std::vector<const float*> mXRe, mXIm, mHRe, mHIm; // term lists of the multiply-accumulate

  float* Accum(int c) const noexcept { return mAccum + static_cast<size_t>(c) * static_cast<size_t>(mAccumSize); }
  double* History(int c) noexcept { return mHistory.data() + static_cast<size_t>(c) * static_cast<size_t>(mHistorySize); }
  double* Out(int c) noexcept { return mOut.data() + static_cast<size_t>(c) * static_cast<size_t>(mOutCapacity); }
};
