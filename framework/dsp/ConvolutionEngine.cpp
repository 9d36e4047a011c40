// Audio half of WDL_ConvolutionEngine_Div: feeding, the partition levels and
// the output store.
//
// Timing: all levels count blocks from the same sample 0. The first level
// (block B0, taps from 0) transforms its current, partly filled block again at
// every call, so its output is exact up to the newest sample. A later level
// with block B and first tap m x B (m >= 2) has a whole block period of
// slack: when input block j completes at time (j + 1) B, output block j + 2
// is not due before (j + 2) B and needs input blocks up to j + 2 - m <= j
// only. That block's work (the forward transform of block j, the products
// with the partitions, the inverse transform) is a job cut into steps and
// spread over the first level's block boundaries of that period, so no
// boundary pays for a long level's work all at once. A level with m = 1 (a
// small one) spreads the products with the blocks already in over the period
// and does the rest (the transforms of block j + 1, its product, the inverse)
// when block j + 1 completes, at (j + 2) B.
#include "framework/dsp/ConvolutionState.h"
#include "framework/dsp/Denormals.h"
#include "framework/dsp/ComplexMac.h"
#include "framework/dsp/Intrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

void WDL_ConvolutionEngine_Div::Add(const double* const* buffers, int n, int channels) noexcept
{
  mFedChannels = channels;
  if (n <= 0 || !mStore)
    return;
  CScopedFlushDenormals flush;
  const int firstBlock = mStore->mLevels.front().mBlock;
  const SFilterSet& set = *mStore->mActive;
  int done = 0;
  while (done < n)
  {
    const int room = MakeOutputRoom(n - done);
    const int end = done + std::min(n - done, room);
    while (done < end)
    {
      // A delay line takes any length whose writes cannot overtake the reads
      // of the same call; the partitions (and kept spectra) go block by block.
      int count = end - done;
      if (set.mDelayMode)
        count = std::min(count, mStore->mHistorySize - set.mMaxDelay);
      if (!set.mDelayMode || mStore->mKeepSpectra)
        count = std::min(count, firstBlock - static_cast<int>(mTime & (firstBlock - 1)));
      ProcessChunk(buffers, channels, done, count);
      done += count;
    }
  }
}

namespace
{
// Copies count values between a linear array and a power-of-two ring at
// position `at` (any integer), in at most two pieces.
void ToRing(double* ring, int size, int64_t at, const double* from, int count) noexcept
{
  const int start = static_cast<int>(at & (size - 1));
  const int first = std::min(count, size - start);
  if (from)
  {
    std::memcpy(ring + start, from, sizeof(double) * static_cast<size_t>(first));
    std::memcpy(ring, from + first, sizeof(double) * static_cast<size_t>(count - first));
  }
  else
  {
    std::memset(ring + start, 0, sizeof(double) * static_cast<size_t>(first));
    std::memset(ring, 0, sizeof(double) * static_cast<size_t>(count - first));
  }
}

// Input on its way to single precision. The caller keeps input within
// single precision's range with headroom for the filter's gain (the plug-in's
// audio path bounds it at its entry); a per-sample clamp here would cost the
// conversion loops their vector form.
inline float ToSingle(double x) noexcept
{
  return static_cast<float>(x);
}

#ifndef __has_feature
#define __has_feature(x) 0
#endif
// The later levels' passes over a pair's data, also built for AVX2 (chosen at
// run time) so that they vectorise.
#if VELMORA_X86_SIMD && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer) && \
    !defined(__SANITIZE_THREAD__) && !__has_feature(thread_sanitizer)
#define VELMORA_PASS_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VELMORA_PASS_CLONES
#endif

// count samples of two channels to single precision, even samples (as
// complex values a + ib) to `even`, odd ones to `odd`. count is even.
VELMORA_PASS_CLONES
void ConvertSplit(const double* __restrict a, const double* __restrict b, int count, float* __restrict even,
                  float* __restrict odd) noexcept
{
  for (int i = 0; i < count / 2; ++i)
  {
    even[2 * i] = ToSingle(a[2 * i]);
    even[2 * i + 1] = ToSingle(b[2 * i]);
    odd[2 * i] = ToSingle(a[2 * i + 1]);
    odd[2 * i + 1] = ToSingle(b[2 * i + 1]);
  }
}

// count samples of two channels to single precision, interleaved as complex
// values a + ib.
VELMORA_PASS_CLONES
void ConvertInterleaved(const double* __restrict a, const double* __restrict b, int count,
                        float* __restrict to) noexcept
{
  for (int i = 0; i < count; ++i)
  {
    to[2 * i] = ToSingle(a[i]);
    to[2 * i + 1] = ToSingle(b[i]);
  }
}

// Output samples N/2 .. N/2 + count - 1 of an N-point inverse transform from
// the N/2-point ones of the even (a) and odd (b) bins: a[i] - conj(w^i) b[i],
// whose real part is added to `left` and imaginary part to `right`.
VELMORA_PASS_CLONES
void AddSecondHalf(const float* __restrict a, const float* __restrict b, const float* __restrict wr,
                   const float* __restrict wi, float* __restrict left, float* __restrict right, int count) noexcept
{
  for (int i = 0; i < count; ++i)
  {
    left[i] += a[2 * i] - (b[2 * i] * wr[i] + b[2 * i + 1] * wi[i]);
    right[i] += a[2 * i + 1] - (b[2 * i + 1] * wr[i] - b[2 * i] * wi[i]);
  }
}

// The last radix-2 pass of an N-point transform from the N/2-point ones of
// the even (e) and odd (o) samples, interleaved: X[k] = E[k] + w^k O[k] to
// xr, xi [k] and X[k + N/2] = E[k] - w^k O[k] to [half + N/2 - k] (k >= 1) or
// [N/2] (k = 0); for k in [begin, end).
VELMORA_PASS_CLONES
void CombineHalves(const float* __restrict e, const float* __restrict o, const float* __restrict wr,
                   const float* __restrict wi, float* __restrict xr, float* __restrict xi, int n, int half,
                   int begin, int end) noexcept
{
  if (begin == 0)
  {
    xr[0] = e[0] + o[0];
    xi[0] = e[1] + o[1];
    xr[n / 2] = e[0] - o[0];
    xi[n / 2] = e[1] - o[1];
    begin = 1;
  }
  float* __restrict ur = xr + half + n / 2;
  float* __restrict ui = xi + half + n / 2;
  for (int k = begin; k < end; ++k)
  {
    const float tr = o[2 * k] * wr[k] - o[2 * k + 1] * wi[k];
    const float ti = o[2 * k] * wi[k] + o[2 * k + 1] * wr[k];
    xr[k] = e[2 * k] + tr;
    xi[k] = e[2 * k + 1] + ti;
    ur[-k] = e[2 * k] - tr;
    ui[-k] = e[2 * k + 1] - ti;
  }
}

int64_t FloorDiv(int64_t a, int64_t b) noexcept
{
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void FromRing(double* to, const double* ring, int size, int64_t at, int count) noexcept
{
  const int start = static_cast<int>(at & (size - 1));
  const int first = std::min(count, size - start);
  std::memcpy(to, ring + start, sizeof(double) * static_cast<size_t>(first));
  std::memcpy(to + first, ring, sizeof(double) * static_cast<size_t>(count - first));
}
} // namespace

int WDL_ConvolutionEngine_Div::MakeOutputRoom(int want) noexcept
{
  SStorage& st = *mStore;
  if (mOutWrite + want <= st.mOutCapacity)
    return want;
  const int pending = mOutWrite - mOutRead;
  if (mOutRead > 0)
  {
    for (int c = 0; c < mChannels; ++c)
      std::memmove(st.Out(c), st.Out(c) + mOutRead, sizeof(double) * static_cast<size_t>(pending));
    mOutRead = 0;
    mOutWrite = pending;
    if (mOutWrite + want <= st.mOutCapacity)
      return want;
  }
  try
  {
    const int capacity = std::max(2 * st.mOutCapacity, pending + want);
    std::vector<double> out(static_cast<size_t>(mChannels) * static_cast<size_t>(capacity));
    for (int c = 0; c < mChannels; ++c)
      std::copy(st.Out(c), st.Out(c) + pending, out.data() + static_cast<size_t>(c) * static_cast<size_t>(capacity));
    st.mOut.swap(out);
    st.mOutCapacity = capacity;
    return want;
  }
  catch (const std::bad_alloc&)
  {
  }
  // No memory: the oldest unread output is dropped.
  if (mOutWrite == st.mOutCapacity)
    mOutRead = mOutWrite = 0;
  return st.mOutCapacity - mOutWrite;
}

void WDL_ConvolutionEngine_Div::ProcessChunk(const double* const* buffers, int channels, int offset, int count) noexcept
{
  SStorage& st = *mStore;
  for (int c = 0; c < mChannels; ++c)
  {
    const double* src = buffers && c < channels ? buffers[c] : nullptr;
    ToRing(st.History(c), st.mHistorySize, mTime, src ? src + offset : nullptr, count);
    mOutPtrs[static_cast<size_t>(c)] = st.Out(c) + mOutWrite;
  }
  double* const* out = mOutPtrs.data();
  const SFilterSet& set = *st.mActive;
  const SLevel& first = st.mLevels.front();

  if (set.mDelayMode)
  {
    for (int c = 0; c < mChannels; ++c)
    {
      const double gain = set.mDelayGain[static_cast<size_t>(c)];
      const int64_t from = mTime - set.mDelayTap[static_cast<size_t>(c)];
      const double* history = st.History(c);
      FromRing(out[c], history, st.mHistorySize, from, count);
      if (gain != 1.0)
        for (int i = 0; i < count; ++i)
          out[c][i] *= gain;
    }
    mTime += count;
    mOutWrite += count;
    if (st.mKeepSpectra && (mTime & (first.mBlock - 1)) == 0)
      CompleteBlocks();
    return;
  }

  const int phase = static_cast<int>(mTime & (first.mBlock - 1));
  if (set.mLevels.front().mActive)
  {
    RunFirstLevel(phase, count, out);
  }
  else
  {
    for (int c = 0; c < mChannels; ++c)
    {
      float* accum = st.Accum(c) + (mTime & (st.mAccumSize - 1));
      for (int i = 0; i < count; ++i)
        out[c][i] = accum[i];
      std::memset(accum, 0, sizeof(float) * static_cast<size_t>(count));
    }
  }
  mTime += count;
  mOutWrite += count;
  if ((mTime & (first.mBlock - 1)) == 0)
    CompleteBlocks();
}

void WDL_ConvolutionEngine_Div::RunFirstLevel(int phase, int count, double* const* out) noexcept
{
  SStorage& st = *mStore;
  SLevel& level = st.mLevels.front();
  const SLevelFilter& filter = st.mActive->mLevels.front();
  const int block = level.mBlock;
  const int64_t blockStart = mTime - phase;
  for (int pair = 0; pair < st.mPairs; ++pair)
  {
    float* re = level.Spectrum(level.mFDL, level.mCur, pair);
    TransformHistory(level, pair, blockStart - block, block + phase + count, re, re + level.mCap);
    int terms = 0;
    if (filter.mPartActive[0])
    {
      st.mXRe[0] = re;
      st.mXIm[0] = re + level.mCap;
      st.mHRe[0] = level.Spectrum(filter.mH, 0, pair);
      st.mHIm[0] = st.mHRe[0] + level.mCap;
      terms = 1;
    }
    const float* tail = level.mTailActive ? level.Spectrum(level.mTail, 0, pair) : nullptr;
    MacTerms(level, pair, st.mAccRe, st.mAccIm, tail, tail ? tail + level.mCap : nullptr, terms);
    InverseToScratch(level, pair, st.mAccRe, st.mAccIm, st.InverseScratch());
    for (int side = 0; side < 2; ++side)
    {
      const int c = 2 * pair + side;
      int stride;
      const float* part = InverseOutput(pair, side, block + phase, stride, st.InverseScratch());
      float* accum = st.Accum(c) + (mTime & (st.mAccumSize - 1));
      for (int i = 0; i < count; ++i)
        out[c][i] = static_cast<double>(part[i * stride]) + accum[i];
      std::memset(accum, 0, sizeof(float) * static_cast<size_t>(count));
    }
  }
}

void WDL_ConvolutionEngine_Div::CompleteBlocks() noexcept
{
  SStorage& st = *mStore;
  const SFilterSet& set = *st.mActive;
  const int firstBlock = st.mLevels.front().mBlock;
  // A boundary where a level starting one block in does its transforms is
  // left to it: the spread work goes to the other boundaries.
  const int64_t quietBlock = st.mQuietBlock;
  const bool quiet = quietBlock > 0 && mTime % quietBlock == 0;
  for (size_t l = 0; l < st.mLevels.size(); ++l)
  {
    SLevel& level = st.mLevels[l];
    const SLevelFilter& filter = set.mLevels[l];
    const int block = level.mBlock;
    const bool runs = !set.mDelayMode && filter.mActive;
    if (!runs && !st.mKeepSpectra)
      continue;
    if (l == 0)
    {
      // A running first level transformed its newest block in the call that
      // completed it; otherwise that is done here, for a later filter.
      if (!runs)
        for (int pair = 0; pair < st.mPairs; ++pair)
        {
          float* re = level.Spectrum(level.mFDL, level.mCur, pair);
          TransformHistory(level, pair, mTime - 2 * block, 2 * block, re, re + level.mCap);
        }
      level.mCur = (level.mCur + 1) % level.mDepth;
      // Only the sum over its older partitions is due.
      level.mTailActive = false;
      for (int pair = 0; runs && pair < st.mPairs; ++pair)
      {
        const int terms = CollectTerms(level, filter, pair, 1, level.mParts, 0);
        float* re = level.Spectrum(level.mTail, 0, pair);
        MacTerms(level, pair, re, re + level.mCap, nullptr, nullptr, terms);
        level.mTailActive = terms > 0;
      }
      continue;
    }
    if ((mTime & (block - 1)) == 0)
    {
      // The previous job is due now (it is normally done already).
      AdvanceJob(level, l, std::numeric_limits<double>::infinity());
      level.mCur = (level.mCur + 1) % level.mDepth;
      StartJob(level, l);
    }
    if (level.mJob == SLevel::kNoJob || quiet)
      continue;
    // Even progress over the job's boundaries that are not quiet: after the
    // k-th of m, k / m of the work.
    const int64_t start = (level.mJob + 1) * block;
    const int64_t last = start + block - firstBlock;
    const auto quietUpTo = [&](int64_t t) {
      return quietBlock > 0 ? FloorDiv(t, quietBlock) - FloorDiv(start - 1, quietBlock) : 0;
    };
    const int64_t done = (mTime - start) / firstBlock + 1 - quietUpTo(mTime);
    const int64_t open = std::max<int64_t>(1, block / firstBlock - quietUpTo(last));
    // A job behind its schedule (restarted by an install) catches up at
    // twice its share per call at most.
    const double share = level.mJobTotal / static_cast<double>(open);
    const double target = level.mJobTotal * static_cast<double>(done) / static_cast<double>(open);
    AdvanceJob(level, l, std::min(target, level.mJobDone + 2.0 * share));
  }
}

namespace
{
// Estimated work of a job's steps, in units of one product of a partition
// with an input block (the multiply-accumulate over the pair's bins), from
// timings of the engine at transform sizes of 1024 to 8192: the passes over
// the pair's data cost about as much, as they stream as many bytes; a half
// transform of a split level about 0.2 log2 N; a whole transform with its
// conversion or output at a level too small to split about 0.8 log2 N.
double Log2(int n) noexcept
{
  int log2 = 0;
  while ((1 << log2) < n)
    ++log2;
  return log2;
}
constexpr double kConvertHalfUnits = 1.8; // half the samples, reordered for the half transforms
constexpr double kCombineHalfUnits = 1.4; // half the bins
constexpr double kGatherUnits = 1.9;
constexpr double kOutputUnits = 1.2;
constexpr double kCallUnits = 0.4; // a call of the multiply-accumulate reads and writes the partial sum
constexpr int kMinTerms = 2;

enum EJobStage
{
  kJobOlderProducts,
  // The forward steps, in ForwardStep's order.
  kJobConvertA,
  kJobConvertB,
  kJobForwardA,
  kJobForwardB,
  kJobCombineA,
  kJobCombineB,
  kJobNewestProduct,
  kJobGather,
  kJobInverseA,
  kJobInverseB,
  kJobOutput,
  kJobDone
};

// The estimated cost of a level's step.
double StepUnits(int stage, bool split, int n) noexcept
{
  const double half = 0.2 * Log2(n);
  switch (stage)
  {
    case kJobConvertA:
      return split ? kConvertHalfUnits : 0.8 * Log2(n);
    case kJobConvertB:
      return split ? kConvertHalfUnits : 0.0;
    case kJobForwardA:
    case kJobForwardB:
    case kJobInverseA:
    case kJobInverseB:
      return split ? half : 0.0;
    case kJobCombineA:
    case kJobCombineB:
      return split ? kCombineHalfUnits : 0.0;
    case kJobNewestProduct:
      return 1.0 + kCallUnits;
    case kJobGather:
      return split ? kGatherUnits : 0.75 * Log2(n);
    case kJobOutput:
      return split ? kOutputUnits : 0.0;
    default:
      return 0.0;
  }
}
} // namespace

void WDL_ConvolutionEngine_Div::StartJob(SLevel& level, size_t index) noexcept
{
  SStorage& st = *mStore;
  const SFilterSet& set = *st.mActive;
  const SLevelFilter& filter = set.mLevels[index];
  level.mJobRuns = !set.mDelayMode && filter.mActive;
  level.mJob = SLevel::kNoJob;
  // A level starting one block in has a job from time 0 on: the one due
  // when block 0 completes, which transforms it and outputs block 1.
  if ((!level.mJobRuns && !st.mKeepSpectra) || (mTime < level.mBlock && level.mDelayBlocks != 1))
    return;
  // The newest complete block; after an install, the one in flight again.
  level.mJob = mTime / level.mBlock - 1;
  level.mJobPair = 0;
  level.mJobTerm = 0;
  level.mJobDone = 0.0;
  int terms = 0;
  for (int p = 0; level.mJobRuns && p < level.mParts; ++p)
    terms += filter.mPartActive[static_cast<size_t>(p)] ? 1 : 0;
  if (terms == 0)
    level.mJobRuns = false;
  level.mJobStage = level.mJobRuns ? kJobOlderProducts : kJobConvertA;
  const int newest = level.mJobRuns && level.mDelayBlocks <= 2 && filter.mPartActive[0] ? 1 : 0;
  const double older = level.mJobRuns ? (terms - newest) * (1.0 + kCallUnits / kMinTerms) : 0.0;
  if (level.mDelayBlocks == 1)
  {
    // Only the products with blocks already in can run ahead; the rest waits
    // for the next block and is done when it completes.
    level.mJobTotal = st.mPairs * older;
    level.mWork.mJobUnits = level.mJobTotal;
    return;
  }
  double steps = 0.0;
  for (int stage = kJobConvertA; stage <= kJobCombineB; ++stage)
    steps += StepUnits(stage, level.mSplit, level.mSize);
  for (int stage = kJobNewestProduct; level.mJobRuns && stage <= kJobOutput; ++stage)
    steps += StepUnits(stage, level.mSplit, level.mSize);
  level.mJobTotal = st.mPairs * (older + steps);
  level.mWork.mJobUnits = level.mJobTotal;
}

// A job's transforms are cut in two: a packed pair's N-point complex
// transform into two N/2-point ones on its even and odd samples (forward) or
// bins (inverse) and a pass that combines them; a pair of real signals into
// one real transform per channel.
void WDL_ConvolutionEngine_Div::AdvanceJob(SLevel& level, size_t index, double target) noexcept
{
  if (level.mJob == SLevel::kNoJob)
    return;
  SStorage& st = *mStore;
  const SLevelFilter& filter = st.mActive->mLevels[index];
  const int block = level.mBlock;
  const int n = level.mSize;
  // Per pair: the products with older input blocks, the forward transform of
  // the newest block, its product (when the level starts at 2 B or B,
  // partition 0 takes it), the inverse transform, the output. The forward
  // transform comes late, so that levels whose jobs start at the same
  // boundary do not all transform there. The newest block is block mJob, or
  // at a level starting at B, block mJob + 1: everything from its transform
  // on then waits until that block completes, when the job is due.
  const bool newest = level.mDelayBlocks <= 2 && filter.mPartActive[0];
  const int ahead = level.mDelayBlocks == 1 ? 1 : 0;
  // Steps run while the work done is behind the target; past the first step
  // of a call, a step that would carry it beyond the target waits for the
  // next call, so no call does much more than its share. A due job finishes.
  const bool due = std::isinf(target);
  const double doneBefore = level.mJobDone;
  int steps = 0;
  while (level.mJobStage != kJobDone && level.mJobDone < target)
  {
    const int pair = level.mJobPair;
    if (ahead && level.mJobStage == kJobConvertA && !due)
      break;
    const double cost = level.mJobStage == kJobOlderProducts ? kMinTerms + kCallUnits
                                                             : StepUnits(level.mJobStage, level.mSplit, n);
    if (steps > 0 && !due && level.mJobDone + cost > target)
      break;
    ++steps;
    switch (level.mJobStage)
    {
      case kJobOlderProducts:
        if (OlderProductsStep(level, filter, pair, newest ? 1 : 0, due, target))
          level.mJobStage = kJobConvertA;
        break;
      case kJobConvertA:
      case kJobConvertB:
      case kJobForwardA:
      case kJobForwardB:
      case kJobCombineA:
      case kJobCombineB:
        ForwardStep(level, pair, (level.mJob + ahead - 1) * block, level.Spectrum(level.mFDL, level.Slot(-ahead), pair),
                    level.mJobStage - kJobConvertA);
        level.mJobDone += cost;
        // A level too small to split does the whole transform in the first step.
        if (level.mJobStage != kJobCombineB && level.mSplit)
        {
          ++level.mJobStage;
          break;
        }
        if (level.mJobRuns)
          level.mJobStage = kJobNewestProduct;
        else
          level.mJobStage = ++level.mJobPair == st.mPairs ? kJobDone : kJobConvertA;
        break;
      case kJobNewestProduct:
        if (newest)
          NewestProductStep(level, filter, pair);
        level.mJobDone += cost;
        level.mJobStage = kJobGather;
        break;
      case kJobGather:
      case kJobInverseA:
      case kJobInverseB:
      case kJobOutput:
        InverseStep(level, pair, level.mJobStage - kJobGather);
        level.mJobDone += cost;
        // A level too small to split does the inverse and the output in the first step.
        if (level.mJobStage != kJobOutput && level.mSplit)
        {
          ++level.mJobStage;
          break;
        }
        level.mJobTerm = 0;
        level.mJobStage = ++level.mJobPair == st.mPairs ? kJobDone : kJobOlderProducts;
        break;
    }
  }
  SLevelWork& work = level.mWork;
  (due ? work.mDueSteps : work.mSpreadSteps) += steps;
  (due ? work.mDueUnits : work.mSpreadUnits) += level.mJobDone - doneBefore;
}

// Output block mJob + 2 takes input block mJob + 2 - m - p with partition p;
// the terms come in the order of p. Block mJob is at age 0, so block
// mJob + 1 (m = 1, p = 0) is at age -1. Term 0 is left to the newest
// product when `firstOld` is 1. Returns true when no older term is left.
bool WDL_ConvolutionEngine_Div::OlderProductsStep(SLevel& level, const SLevelFilter& filter, int pair, int firstOld,
                                                  bool due, double target) noexcept
{
  float* re = level.mPartial;
  float* im = level.mPartial + level.mCap;
  const int terms = CollectTerms(level, filter, pair, 0, level.mParts, level.mDelayBlocks - 2);
  const int left = terms - firstOld - level.mJobTerm;
  if (left > 0)
  {
    // A few terms at least: each call reads and writes the partial sum.
    const double want = due ? left : std::floor((target - level.mJobDone) / (1.0 + kCallUnits / kMinTerms));
    const int count = std::min(left, std::max(kMinTerms, static_cast<int>(want)));
    const bool fresh = level.mJobTerm == 0;
    MacTerms(level, pair, re, im, fresh ? nullptr : re, fresh ? nullptr : im, count, firstOld + level.mJobTerm);
    level.mJobTerm += count;
    level.mJobDone += count * (1.0 + kCallUnits / kMinTerms);
  }
  return level.mJobTerm == terms - firstOld;
}

// The product of the newest block with partition 0, added to the older ones.
void WDL_ConvolutionEngine_Div::NewestProductStep(SLevel& level, const SLevelFilter& filter, int pair) noexcept
{
  float* re = level.mPartial;
  float* im = level.mPartial + level.mCap;
  CollectTerms(level, filter, pair, 0, 1, level.mDelayBlocks - 2);
  const bool fresh = level.mJobTerm == 0;
  MacTerms(level, pair, re, im, fresh ? nullptr : re, fresh ? nullptr : im, 1, 0);
}

// Step 0 gathers the partial sum's bins for the half transforms, steps 1 and
// 2 transform the halves back, step 3 adds the second half of the result to
// output block mJob + 2 (a level whose transforms are not split does it all
// in step 0).
void WDL_ConvolutionEngine_Div::InverseStep(SLevel& level, int pair, int step) noexcept
{
  SStorage& st = *mStore;
  const int block = level.mBlock;
  const int n = level.mSize;
  const int half = level.mCap / 2;
  const bool packed = st.mActive->mPacked[static_cast<size_t>(pair)];
  const float* re = level.mPartial;
  const float* im = level.mPartial + level.mCap;
  float* stage = level.mStage;
  float* halves = level.mHalves;
  const float* w = level.mTwiddle;
  const int64_t at = (level.mJob + 2) * block;
  if (!level.mSplit)
  {
    if (step != 0)
      return;
    // One inverse transform, and its second half is the output.
    InverseToScratch(level, pair, re, im, st.InverseScratch());
    for (int side = 0; side < 2; ++side)
    {
      int stride;
      const float* from = InverseOutput(pair, side, block, stride, st.InverseScratch());
      float* to = st.Accum(2 * pair + side) + (at & (st.mAccumSize - 1));
      for (int i = 0; i < block; ++i)
        to[i] += from[i * stride];
    }
    return;
  }
  if (step == 0)
  {
    if (!packed)
      return;
    // Even bins to the first half, odd ones to the second; bin k > N/2
    // is stored at half + N - k.
    float* __restrict even = stage;
    float* __restrict odd = stage + n;
    const int q = n / 4;
    for (int j = 0; j <= q; ++j)
    {
      even[2 * j] = re[2 * j];
      even[2 * j + 1] = im[2 * j];
    }
    for (int j = q + 1; j < 2 * q; ++j)
    {
      even[2 * j] = re[half + n - 2 * j];
      even[2 * j + 1] = im[half + n - 2 * j];
    }
    for (int j = 0; j < q; ++j)
    {
      odd[2 * j] = re[2 * j + 1];
      odd[2 * j + 1] = im[2 * j + 1];
    }
    for (int j = q; j < 2 * q; ++j)
    {
      odd[2 * j] = re[half + n - 2 * j - 1];
      odd[2 * j + 1] = im[half + n - 2 * j - 1];
    }
    return;
  }
  if (step < 3)
  {
    const int side = step - 1;
    if (!packed)
    {
      float* in = st.mComplexIn;
      const float* r = re + side * half;
      const float* i = im + side * half;
      for (int k = 0; k <= n / 2; ++k)
      {
        in[2 * k] = r[k];
        in[2 * k + 1] = i[k];
      }
      fftwf_execute_dft_c2r(level.mRealInverse, reinterpret_cast<fftwf_complex*>(in), halves + side * n);
      return;
    }
    fftwf_execute_dft(level.mHalfInverse, reinterpret_cast<fftwf_complex*>(stage + side * n),
                      reinterpret_cast<fftwf_complex*>(halves + side * n));
    return;
  }
  float* left = st.Accum(2 * pair) + (at & (st.mAccumSize - 1));
  float* right = st.Accum(2 * pair + 1) + (at & (st.mAccumSize - 1));
  if (packed)
  {
    AddSecondHalf(halves, halves + n, w, w + n / 2, left, right, block);
    return;
  }
  for (int i = 0; i < block; ++i)
  {
    left[i] += halves[block + i];
    right[i] += halves[n + block + i];
  }
}

// Steps 0 and 1 bring the first and second B of the 2 B samples from `from`
// on to single precision, steps 2 and 3 transform their halves, steps 4 and 5
// leave the spectrum in x, half of the bins each (a level whose transforms
// are not split does it all in step 0). The later
// levels' input spectra all come from here, whether a job or an install
// makes them, so they are the same bit for bit either way.
void WDL_ConvolutionEngine_Div::ForwardStep(SLevel& level, int pair, int64_t from, float* x, int step) noexcept
{
  SStorage& st = *mStore;
  const int n = level.mSize;
  const int half = level.mCap / 2;
  const bool packed = st.mActive->mPacked[static_cast<size_t>(pair)];
  float* stage = level.mStage;
  float* halves = level.mHalves;
  const float* w = level.mTwiddle;
  if (!level.mSplit)
  {
    if (step == 0)
      TransformHistory(level, pair, from, n, x, x + level.mCap);
    return;
  }
  if (step < 2)
  {
    // Samples [lo, lo + B) of the window. It and its halves start at
    // multiples of B, so the ring splits them (if at all) at an even offset.
    const int size = st.mHistorySize;
    const double* a = st.History(2 * pair);
    const double* b = st.History(2 * pair + 1);
    const int lo = step * level.mBlock;
    const int count = level.mBlock;
    const int start = static_cast<int>((from + lo) & (size - 1));
    const int first = std::min(count, size - start);
    for (int piece = 0; piece < 2; ++piece)
    {
      const int length = piece ? count - first : first;
      const int at = lo + (piece ? first : 0);
      const double* __restrict pa = a + (piece ? 0 : start);
      const double* __restrict pb = b + (piece ? 0 : start);
      if (packed)
      {
        // Even samples to the first half, odd ones to the second.
        ConvertSplit(pa, pb, length, stage + at, stage + n + at);
      }
      else
      {
        for (int i = 0; i < length; ++i)
        {
          stage[at + i] = ToSingle(pa[i]);
          stage[n + at + i] = ToSingle(pb[i]);
        }
      }
    }
    return;
  }
  if (step < 4)
  {
    const int side = step - 2;
    if (packed)
    {
      fftwf_execute_dft(level.mHalfForward, reinterpret_cast<fftwf_complex*>(stage + side * n),
                        reinterpret_cast<fftwf_complex*>(halves + side * n));
      return;
    }
    fftwf_execute_dft_r2c(level.mRealForward, stage + side * n, reinterpret_cast<fftwf_complex*>(st.mComplexOut));
    const float* out = st.mComplexOut;
    float* r = x + side * half;
    float* i = x + level.mCap + side * half;
    for (int k = 0; k <= n / 2; ++k)
    {
      r[k] = out[2 * k];
      i[k] = out[2 * k + 1];
    }
    return;
  }
  if (!packed)
    return;
  // X[k] = E[k] + w^k O[k], X[k + N/2] = E[k] - w^k O[k]; stored as bins
  // 0 .. N/2 and bins N-1 .. N/2+1 from offset half + 1.
  float* __restrict xr = x;
  float* __restrict xi = x + level.mCap;
  const float* __restrict e = halves;
  const float* __restrict o = halves + n;
  const float* __restrict wr = w;
  const float* __restrict wi = w + n / 2;
  if (step == 4)
  {
    CombineHalves(e, o, wr, wi, xr, xi, n, half, 0, n / 4);
    return;
  }
  CombineHalves(e, o, wr, wi, xr, xi, n, half, n / 4, n / 2);
  xr[half] = xi[half] = xr[half + n / 2] = xi[half + n / 2] = 0.0f;
}

void WDL_ConvolutionEngine_Div::TransformHistory(SLevel& level, int pair, int64_t from, int filled, float* re,
                                                 float* im) noexcept
{
  SStorage& st = *mStore;
  ConvertHistory(level, pair, from, filled, st.ForwardScratch());
  ForwardPair(level, pair, re, im, st.ForwardScratch());
}

void WDL_ConvolutionEngine_Div::ConvertHistory(const SLevel& level, int pair, int64_t from, int filled,
                                               const SPairBuffers& to) noexcept
{
  SStorage& st = *mStore;
  const int n = level.mSize;
  const int size = st.mHistorySize;
  const double* a = st.History(2 * pair);
  const double* b = st.History(2 * pair + 1);
  const bool packed = st.mActive->mPacked[static_cast<size_t>(pair)];
  // The ring holds [from, from + filled) in at most two pieces.
  const int start = static_cast<int>(from & (size - 1));
  const int first = std::min(filled, size - start);
  for (int piece = 0; piece < 2; ++piece)
  {
    const int count = piece ? filled - first : first;
    const int at = piece ? first : 0;
    const double* pa = a + (piece ? 0 : start);
    const double* pb = b + (piece ? 0 : start);
    if (packed)
    {
      ConvertInterleaved(pa, pb, count, to.mPacked + 2 * at);
    }
    else
    {
      for (int i = 0; i < count; ++i)
      {
        to.mA[at + i] = ToSingle(pa[i]);
        to.mB[at + i] = ToSingle(pb[i]);
      }
    }
  }
  if (packed)
  {
    std::fill(to.mPacked + 2 * filled, to.mPacked + 2 * n, 0.0f);
  }
  else
  {
    std::fill(to.mA + filled, to.mA + n, 0.0f);
    std::fill(to.mB + filled, to.mB + n, 0.0f);
  }
}

void WDL_ConvolutionEngine_Div::ForwardPair(const SLevel& level, int pair, float* re, float* im,
                                            const SPairBuffers& from) noexcept
{
  SStorage& st = *mStore;
  const int n = level.mSize;
  const float* out = st.mComplexOut;
  auto* cout = reinterpret_cast<fftwf_complex*>(st.mComplexOut);
  if (st.mActive->mPacked[static_cast<size_t>(pair)])
  {
    fftwf_execute_dft(level.mForward, reinterpret_cast<fftwf_complex*>(from.mPacked), cout);
    // Bins 0 .. N/2 first, then bins N-1 .. N/2+1 from offset half + 1.
    const int half = level.mCap / 2;
    for (int k = 0; k <= n / 2; ++k)
    {
      re[k] = out[2 * k];
      im[k] = out[2 * k + 1];
    }
    re[half] = im[half] = re[half + n / 2] = im[half + n / 2] = 0.0f;
    for (int k = 1; k < n / 2; ++k)
    {
      re[half + k] = out[2 * (n - k)];
      im[half + k] = out[2 * (n - k) + 1];
    }
    return;
  }
  const int half = level.mCap / 2;
  for (int side = 0; side < 2; ++side)
  {
    fftwf_execute_dft_r2c(level.mRealForward, side ? from.mB : from.mA, cout);
    float* r = re + side * half;
    float* i = im + side * half;
    for (int k = 0; k <= n / 2; ++k)
    {
      r[k] = out[2 * k];
      i[k] = out[2 * k + 1];
    }
  }
}

void WDL_ConvolutionEngine_Div::InverseToScratch(const SLevel& level, int pair, const float* re, const float* im,
                                                 const SPairBuffers& to) noexcept
{
  SStorage& st = *mStore;
  const int n = level.mSize;
  float* in = st.mComplexIn;
  auto* cin = reinterpret_cast<fftwf_complex*>(in);
  if (st.mActive->mPacked[static_cast<size_t>(pair)])
  {
    // Left comes back as the real part, right as the imaginary part. Only
    // the second half of the transform is output.
    const int half = level.mCap / 2;
    for (int k = 0; k <= n / 2; ++k)
    {
      in[2 * k] = re[k];
      in[2 * k + 1] = im[k];
    }
    for (int k = 1; k < n / 2; ++k)
    {
      in[2 * (n - k)] = re[half + k];
      in[2 * (n - k) + 1] = im[half + k];
    }
    fftwf_execute_dft(level.mInverse, cin, reinterpret_cast<fftwf_complex*>(to.mPacked));
    return;
  }
  const int half = level.mCap / 2;
  for (int side = 0; side < 2; ++side)
  {
    const float* r = re + side * half;
    const float* i = im + side * half;
    for (int k = 0; k <= n / 2; ++k)
    {
      in[2 * k] = r[k];
      in[2 * k + 1] = i[k];
    }
    fftwf_execute_dft_c2r(level.mRealInverse, cin, side ? to.mB : to.mA);
  }
}

const float* WDL_ConvolutionEngine_Div::InverseOutput(int pair, int side, int offset, int& stride,
                                                     const SPairBuffers& from) const noexcept
{
  const SStorage& st = *mStore;
  if (st.mActive->mPacked[static_cast<size_t>(pair)])
  {
    stride = 2;
    return from.mPacked + 2 * offset + side;
  }
  stride = 1;
  return (side ? from.mB : from.mA) + offset;
}

void WDL_ConvolutionEngine_Div::MacTerms(const SLevel& level, int pair, float* accRe, float* accIm,
                                         const float* baseRe, const float* baseIm, int terms, int firstTerm) noexcept
{
  SStorage& st = *mStore;
  const float* const* xRe = st.mXRe.data() + firstTerm;
  const float* const* xIm = st.mXIm.data() + firstTerm;
  const float* const* hRe = st.mHRe.data() + firstTerm;
  const float* const* hIm = st.mHIm.data() + firstTerm;
  if (st.mActive->mPacked[static_cast<size_t>(pair)])
  {
    // Bins 0 .. N/2 and their upper partners, rounded up to whole vectors:
    // the rest of the half is padding that nothing reads.
    const int bins = std::min(level.mCap / 2, (level.mSize / 2 + 1 + 7) & ~7);
    ComplexMacPacked(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, level.mCap / 2, bins);
  }
  else
    ComplexMac(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, level.mCap);
}

int WDL_ConvolutionEngine_Div::CollectTerms(const SLevel& level, const SLevelFilter& filter, int pair,
                                            int firstPart, int lastPart, int age) noexcept
{
  SStorage& st = *mStore;
  int terms = 0;
  for (int p = firstPart; p < lastPart; ++p)
  {
    if (!filter.mPartActive[static_cast<size_t>(p)])
      continue;
    float* x = level.Spectrum(level.mFDL, level.Slot(age + p), pair);
    float* h = level.Spectrum(filter.mH, p, pair);
    st.mXRe[static_cast<size_t>(terms)] = x;
    st.mXIm[static_cast<size_t>(terms)] = x + level.mCap;
    st.mHRe[static_cast<size_t>(terms)] = h;
    st.mHIm[static_cast<size_t>(terms)] = h + level.mCap;
    ++terms;
  }
  return terms;
}

WDL_ConvolutionEngine_Div::SLevelWork WDL_ConvolutionEngine_Div::GetLevelWork(int level) const noexcept
{
  if (!mStore || level < 1 || level >= static_cast<int>(mStore->mLevels.size()))
    return {};
  return mStore->mLevels[static_cast<size_t>(level)].mWork;
}

int WDL_ConvolutionEngine_Div::Avail(int want) const noexcept
{
  return std::max(0, std::min(mOutWrite - mOutRead, want));
}

double** WDL_ConvolutionEngine_Div::Get() noexcept
{
  if (!mStore)
    return mOutPtrs.data();
  for (int c = 0; c < mChannels; ++c)
    mOutPtrs[static_cast<size_t>(c)] = mStore->Out(c) + mOutRead;
  return mOutPtrs.data();
}

void WDL_ConvolutionEngine_Div::Advance(int k) noexcept
{
  mOutRead += std::clamp(k, 0, mOutWrite - mOutRead);
  if (mOutRead == mOutWrite)
    mOutRead = mOutWrite = 0;
}
