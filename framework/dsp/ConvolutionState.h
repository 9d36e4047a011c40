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

// Steps of WDL_ConvolutionEngine_Div::ForwardStep.
constexpr int kForwardSteps = 6;

// One partition level: its layout and the input side (input spectra, the
// first level's running sum), which any filter of the same kind shares. The
// filter side of a level lives in the partition sets (SLevelFilter).
//
// Spectra are kept per channel pair in split form, cap floats for the real
// parts followed by cap for the imaginary parts: a pair whose channels share
// one impulse is one complex transform of N points (left real, right
// imaginary); otherwise each channel has a real transform of N/2 + 1 bins, the
// second channel at offset cap / 2. FFTW works on interleaved arrays (its fast
// path); spectra are split right after the forward transform and joined right
// before the inverse, so the multiply-accumulate, which runs many times per
// transform, needs no shuffles.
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
  int mCur = 0;           // slot of the newest (first level: the current) input block
  bool mFDLValid = false; // mFDL holds the spectra of the input history
  bool mTailActive = false;
  // Later levels: the job's transforms are cut in half-size steps (large
  // levels); otherwise each is one step.
  bool mSplit = false;
  float* mFDL = nullptr;  // mDepth x pairs spectra of input blocks
  float* mTail = nullptr; // first level: pairs spectra of the older partitions' sum
  // Later levels: the job of input block mJob (kNoJob: none; a level
  // starting one block in has job -1 from time 0 on), spread over the
  // first level's block boundaries until block mJob + 1 completes: the
  // spectrum of block mJob and the output block mJob + 2 from the products
  // with the partitions and one inverse transform per pair.
  static constexpr int64_t kNoJob = INT64_MIN;
  int64_t mJob = kNoJob;
  int mJobStage = 0; // the step due next (the engine's EJobStage)
  int mJobPair = 0;
  int mJobTerm = 0;    // products done for the pair
  bool mJobRuns = false; // the filter in force has taps here
  double mJobDone = 0.0;  // estimated work done, in products of one partition's N bins
  double mJobTotal = 0.0; // and the whole job's
  SLevelWork mWork;       // what its jobs have done, for GetLevelWork
  float* mPartial = nullptr; // 2 x mCap floats: the products of the current pair so far
  float* mStage = nullptr;   // 2 x mSize floats: the current pair's input to the split transforms
  float* mHalves = nullptr;  // 2 x mSize floats: their output
  float* mTwiddle = nullptr; // e^(-2 pi i k / N), k < N/2: N/2 real parts, then N/2 imaginary parts
  fftwf_plan mHalfForward = nullptr; // complex, N/2 points
  fftwf_plan mHalfInverse = nullptr;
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

// What one filter puts into one level.
struct WDL_ConvolutionEngine_Div::SLevelFilter
{
  float* mH = nullptr; // mParts x pairs spectra of the impulse, scaled by 1/N
  std::vector<uint8_t> mPartActive;
  bool mActive = false; // some partition is not zero
};

// A partition set: everything that changes with the filter and nothing of the
// input. The engine has two, the one in force and a standby that a worker
// fills while the audio thread runs the other.
struct WDL_ConvolutionEngine_Div::SFilterSet
{
  std::vector<SLevelFilter> mLevels;
  // Per pair: both channels have one filter, so the pair runs as one complex
  // transform. The input spectra are kept in the form of the set in force.
  std::vector<uint8_t> mPacked;
  bool mDelayMode = true; // a single tap per channel: a delay line
  std::vector<int> mDelayTap; // per channel, delay-line mode
  std::vector<double> mDelayGain;
  int mMaxDelay = 0; // largest of mDelayTap
  int mLength = 0;   // taps of the impulse (0: silence)
};

// Time-domain data of one channel pair at a level's transform size: one
// interleaved complex array (packed pairs) or two real ones. 64-byte aligned.
struct WDL_ConvolutionEngine_Div::SPairBuffers
{
  float* mPacked = nullptr;
  float* mA = nullptr;
  float* mB = nullptr;
};

struct WDL_ConvolutionEngine_Div::SStorage
{
  std::vector<SLevel> mLevels;
  SFilterSet mSets[2];
  SFilterSet* mActive = &mSets[0];
  SFilterSet* mStandby = &mSets[1];
  // Partition spectra, input spectra and transform scratch exist (a delay
  // line without kept spectra needs none of them).
  bool mHasSpectra = false;
  // Every level's input spectra are kept current, whatever the filter.
  bool mKeepSpectra = false;
  std::unique_ptr<float[], CFFTWFree> mArena;
  int mPairs = 0;
  int mMaxSize = 0;
  // The smallest block of a later level starting one block in (0: none):
  // its boundaries are left to that level's transforms.
  int mQuietBlock = 0;
  // Audio-path scratch of one pair at the largest size.
  float* mTimeA = nullptr;
  float* mTimeB = nullptr;
  float* mOutA = nullptr;
  float* mOutB = nullptr;
  float* mAccRe = nullptr;
  float* mAccIm = nullptr;
  float* mComplexIn = nullptr; // interleaved, 2 x mMaxSize floats
  float* mComplexOut = nullptr;
  // Scratch of the filter preparation, which may run beside the audio path:
  // one real block and one interleaved spectrum at the largest size.
  float* mPrepTime = nullptr;
  float* mPrepOut = nullptr;
  // Output of the later levels, ahead of time: channels x mAccumSize, by time.
  float* mAccum = nullptr;
  int mAccumSize = 0;
  // Input history by time, double: channels x mHistorySize.
  std::vector<double> mHistory;
  int mHistorySize = 0;
  // Unconsumed output: channels x mOutCapacity, read from mOutRead.
  std::vector<double> mOut;
  int mOutCapacity = 0;
  std::vector<const double*> mTaps;                 // per channel, while preparing
  std::vector<const float*> mXRe, mXIm, mHRe, mHIm; // term lists of the multiply-accumulate

  // The audio path's transform scratch, shared by all levels within a step:
  // time-domain input of a forward transform, output of an inverse one.
  SPairBuffers ForwardScratch() const noexcept { return SPairBuffers{mComplexIn, mTimeA, mTimeB}; }
  SPairBuffers InverseScratch() const noexcept { return SPairBuffers{mComplexOut, mOutA, mOutB}; }
  float* Accum(int c) const noexcept { return mAccum + static_cast<size_t>(c) * static_cast<size_t>(mAccumSize); }
  double* History(int c) noexcept { return mHistory.data() + static_cast<size_t>(c) * static_cast<size_t>(mHistorySize); }
  double* Out(int c) noexcept { return mOut.data() + static_cast<size_t>(c) * static_cast<size_t>(mOutCapacity); }
};
