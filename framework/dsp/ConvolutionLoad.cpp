// Set-up half of WDL_ConvolutionEngine_Div: partition plan, storage, impulse
// spectra and the hand-over of history when the impulse changes.
#include "framework/dsp/ConvolutionState.h"
#include "framework/dsp/Denormals.h"
#include "framework/dsp/FFTPlans.h"
#include "framework/dsp/ComplexMac.h"
#include "framework/dsp/PowerOfTwo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr int kMinHistory = 1 << 16; // samples of input kept per channel, at least
} // namespace

WDL_ConvolutionEngine_Div::~WDL_ConvolutionEngine_Div() { delete mStore; }

bool WDL_ConvolutionEngine_Div::Prepare(int length, int channels, int maxFFTSize, int knownBlockSize)
{
  const SPartitionPlan plan = PlanPartitions(length, knownBlockSize, maxFFTSize);
  if (plan.mNumLevels == 0)
    return false;
  std::unique_ptr<SStorage> store(new SStorage);
  SStorage& st = *store;
  const int pairs = channels / 2;
  st.mPairs = pairs;
  const int largest = plan.LargestBlock();

  size_t floats = 0;
  int maxParts = 1;
  st.mLevels.resize(static_cast<size_t>(plan.mNumLevels));
  for (int l = 0; l < plan.mNumLevels; ++l)
  {
    const SPartitionLevel& p = plan.mLevels[static_cast<size_t>(l)];
    SLevel& level = st.mLevels[static_cast<size_t>(l)];
    level.mBlock = p.mBlock;
    level.mSize = 2 * p.mBlock;
    level.mCap = level.mSize + 64;
    level.mStart = p.mStart;
    level.mParts = p.mParts;
    level.mDelayBlocks = p.mDelayBlocks;
    level.mDepth = l == 0 ? p.mParts : p.mParts + p.mDelayBlocks - 1;
    level.mPairs = pairs;
    level.mPartActive.assign(static_cast<size_t>(p.mParts), 0);
    level.mForward = GetFloatComplexPlan(level.mSize, false);
    level.mInverse = GetFloatComplexPlan(level.mSize, true);
    level.mRealForward = GetFloatRealForwardPlan(level.mSize);
    level.mRealInverse = GetFloatRealInversePlan(level.mSize);
    if (!level.mForward || !level.mInverse || !level.mRealForward || !level.mRealInverse)
      return false;
    const size_t spectra = static_cast<size_t>(level.mDepth + level.mParts + (l == 0 ? 1 : 0));
    floats += spectra * static_cast<size_t>(pairs) * 2 * static_cast<size_t>(level.mCap);
    maxParts = std::max(maxParts, p.mParts);
    st.mMaxSize = std::max(st.mMaxSize, level.mSize);
  }
  const size_t maxCap = static_cast<size_t>(st.mMaxSize) + 64;
  st.mAccumSize = 2 * largest;
  floats += 8 * static_cast<size_t>(st.mMaxSize) + 2 * maxCap
            + static_cast<size_t>(channels) * static_cast<size_t>(st.mAccumSize);

  st.mArena.reset(fftwf_alloc_real(floats));
  if (!st.mArena)
    return false;
  std::memset(st.mArena.get(), 0, floats * sizeof(float));
  float* cursor = st.mArena.get();
  auto take = [&cursor](size_t n) {
    float* p = cursor;
    cursor += n;
    return p;
  };
  for (int l = 0; l < plan.mNumLevels; ++l)
  {
    SLevel& level = st.mLevels[static_cast<size_t>(l)];
    const size_t spectrum = static_cast<size_t>(pairs) * 2 * static_cast<size_t>(level.mCap);
    level.mFDL = take(static_cast<size_t>(level.mDepth) * spectrum);
    level.mH = take(static_cast<size_t>(level.mParts) * spectrum);
    level.mTail = l == 0 ? take(spectrum) : nullptr;
  }
  st.mTimeA = take(static_cast<size_t>(st.mMaxSize));
  st.mTimeB = take(static_cast<size_t>(st.mMaxSize));
  st.mOutA = take(static_cast<size_t>(st.mMaxSize));
  st.mOutB = take(static_cast<size_t>(st.mMaxSize));
  st.mAccRe = take(maxCap);
  st.mAccIm = take(maxCap);
  st.mComplexIn = take(2 * static_cast<size_t>(st.mMaxSize));
  st.mComplexOut = take(2 * static_cast<size_t>(st.mMaxSize));
  st.mAccum = take(static_cast<size_t>(channels) * static_cast<size_t>(st.mAccumSize));

  // The history never shrinks and is never shorter than kMinHistory, so a
  // short or silent impulse in between does not make a later long one forget
  // its input.
  st.mHistorySize = std::max({NextPowerOfTwo(static_cast<int64_t>(length) + 4 * static_cast<int64_t>(largest)),
                              kMinHistory, mStore ? mStore->mHistorySize : 0});
  st.mHistory.assign(static_cast<size_t>(channels) * static_cast<size_t>(st.mHistorySize), 0.0);
  const int pending = mStore ? mOutWrite - mOutRead : 0;
  st.mOutCapacity = std::max(8192, 2 * std::max(knownBlockSize, largest)) + pending;
  st.mOut.assign(static_cast<size_t>(channels) * static_cast<size_t>(st.mOutCapacity), 0.0);
  st.mPacked.assign(static_cast<size_t>(pairs), 0);
  st.mDelayTap.assign(static_cast<size_t>(channels), 0);
  st.mDelayGain.assign(static_cast<size_t>(channels), 0.0);
  st.mTaps.assign(static_cast<size_t>(channels), nullptr);
  for (std::vector<const float*>* terms : {&st.mXRe, &st.mXIm, &st.mHRe, &st.mHIm})
    terms->assign(static_cast<size_t>(maxParts), nullptr);
  mOutPtrs.assign(static_cast<size_t>(channels), nullptr);

  // Hand over the input history and the unconsumed output.
  if (mStore)
  {
    const int shared = std::min(channels, mChannels);
    const int64_t keep = std::min<int64_t>({mTime, mStore->mHistorySize, st.mHistorySize});
    for (int c = 0; c < shared; ++c)
    {
      const double* from = mStore->History(c);
      double* to = st.History(c);
      for (int64_t t = mTime - keep; t < mTime; ++t)
        to[t & (st.mHistorySize - 1)] = from[t & (mStore->mHistorySize - 1)];
      std::copy(mStore->Out(c) + mOutRead, mStore->Out(c) + mOutWrite, st.Out(c));
    }
  }
  delete mStore;
  mStore = store.release();
  mOutWrite -= mOutRead;
  mOutRead = 0;
  mPlan = plan;
  mChannels = channels;
  mPlanLength = length;
  mPlanMaxFFT = maxFFTSize;
  mPlanBlock = knownBlockSize;
  return true;
}

int WDL_ConvolutionEngine_Div::SetImpulse(const WDL_ImpulseBuffer* impulse, int maxFFTSize, int knownBlockSize) noexcept
{
  CScopedFlushDenormals flush;
  const int impulseChannels = impulse ? impulse->GetNumChannels() : 0;
  const int length = impulseChannels > 0 ? impulse->GetLength() : 0;
  const int channels = (std::max(impulseChannels, 2) + 1) / 2 * 2;
  const int planLength = std::max(length, 1);
  if (!mStore || planLength != mPlanLength || channels != mChannels || maxFFTSize != mPlanMaxFFT
      || knownBlockSize != mPlanBlock)
  {
    bool prepared = false;
    try
    {
      prepared = Prepare(planLength, channels, maxFFTSize, knownBlockSize);
    }
    catch (const std::bad_alloc&)
    {
    }
    if (!prepared)
    {
      if (mStore)
        LoadSpectra(nullptr, 0);
      mLength = 0;
      return 0;
    }
  }
  for (int c = 0; c < mChannels; ++c)
    mStore->mTaps[static_cast<size_t>(c)] = length > 0 ? impulse->GetChannel(c % impulseChannels) : nullptr;
  LoadSpectra(length > 0 ? mStore->mTaps.data() : nullptr, length);
  mLength = length;
  return length;
}

void WDL_ConvolutionEngine_Div::LoadSpectra(const double* const* taps, int length) noexcept
{
  SStorage& st = *mStore;

  // A single non-zero tap per channel runs as a delay line.
  bool delayLine = true;
  for (int c = 0; c < mChannels && delayLine; ++c)
  {
    st.mDelayTap[static_cast<size_t>(c)] = 0;
    st.mDelayGain[static_cast<size_t>(c)] = 0.0;
    for (int i = 0; taps && i < length; ++i)
    {
      const double v = taps[c][i];
      if (v == 0.0)
        continue;
      if (st.mDelayGain[static_cast<size_t>(c)] != 0.0)
      {
        delayLine = false;
        break;
      }
      st.mDelayTap[static_cast<size_t>(c)] = i;
      st.mDelayGain[static_cast<size_t>(c)] = v;
    }
  }
  mDelayMode = delayLine;
  if (delayLine)
  {
    st.mMaxDelay = *std::max_element(st.mDelayTap.begin(), st.mDelayTap.end());
    for (SLevel& level : st.mLevels)
      level.mActive = level.mFDLValid = level.mTailActive = false;
    std::memset(st.mAccum, 0, sizeof(float) * static_cast<size_t>(mChannels) * static_cast<size_t>(st.mAccumSize));
    return;
  }

  for (int pair = 0; pair < st.mPairs; ++pair)
  {
    const double* a = taps[2 * pair];
    const double* b = taps[2 * pair + 1];
    const uint8_t packed = a == b || std::memcmp(a, b, sizeof(double) * static_cast<size_t>(length)) == 0;
    if (packed != st.mPacked[static_cast<size_t>(pair)])
    {
      st.mPacked[static_cast<size_t>(pair)] = packed;
      for (SLevel& level : st.mLevels)
        level.mFDLValid = false;
    }
  }

  for (SLevel& level : st.mLevels)
  {
    const int n = level.mSize;
    const double scale = 1.0 / n;
    level.mActive = false;
    for (int p = 0; p < level.mParts; ++p)
    {
      const int first = std::min(level.mStart + p * level.mBlock, length);
      const int count = std::min(level.mBlock, length - first);
      bool nonZero = false;
      for (int pair = 0; pair < st.mPairs; ++pair)
      {
        const bool packed = st.mPacked[static_cast<size_t>(pair)];
        const double* a = taps[2 * pair] + first;
        const double* b = taps[2 * pair + 1] + first;
        bool pairNonZero = false;
        for (int i = 0; i < count; ++i)
        {
          st.mTimeA[i] = static_cast<float>(a[i] * scale);
          st.mTimeB[i] = packed ? 0.0f : static_cast<float>(b[i] * scale);
          pairNonZero = pairNonZero || a[i] != 0.0 || (!packed && b[i] != 0.0);
        }
        float* re = level.Spectrum(level.mH, p, pair);
        std::memset(re, 0, sizeof(float) * 2 * static_cast<size_t>(level.mCap));
        if (!pairNonZero)
          continue;
        std::fill(st.mTimeA + count, st.mTimeA + n, 0.0f);
        std::fill(st.mTimeB + count, st.mTimeB + n, 0.0f);
        nonZero = true;
        ForwardPair(level, pair, re, re + level.mCap, false);
      }
      level.mPartActive[static_cast<size_t>(p)] = nonZero;
      level.mActive = level.mActive || nonZero;
    }
    if (!level.mActive)
      level.mFDLValid = false;
    else if (!level.mFDLValid)
      RebuildHistorySpectra(level);
  }
  RecomputePending();
}

void WDL_ConvolutionEngine_Div::RebuildHistorySpectra(SLevel& level) noexcept
{
  const bool first = &level == &mStore->mLevels.front();
  const int64_t block = level.mBlock;
  const int64_t current = mTime / block;
  for (int age = first ? 1 : 0; age < level.mDepth; ++age)
  {
    const int64_t index = first ? current - age : current - 1 - age;
    for (int pair = 0; pair < mStore->mPairs; ++pair)
    {
      float* re = level.Spectrum(level.mFDL, level.Slot(age), pair);
      TransformHistory(level, pair, (index - 1) * block, level.mSize, re, re + level.mCap);
    }
  }
  level.mFDLValid = true;
}

void WDL_ConvolutionEngine_Div::RecomputePending() noexcept
{
  SStorage& st = *mStore;
  std::memset(st.mAccum, 0, sizeof(float) * static_cast<size_t>(mChannels) * static_cast<size_t>(st.mAccumSize));
  for (size_t l = 0; l < st.mLevels.size(); ++l)
  {
    SLevel& level = st.mLevels[l];
    if (l == 0)
    {
      level.mTailActive = false;
      for (int pair = 0; level.mActive && pair < st.mPairs; ++pair)
      {
        const int terms = CollectTerms(level, pair, 1, level.mParts, 0);
        float* re = level.Spectrum(level.mTail, 0, pair);
        MacTerms(level, pair, re, re + level.mCap, nullptr, nullptr, terms);
        level.mTailActive = terms > 0;
      }
      continue;
    }
    const int64_t block = level.mBlock;
    if (!level.mActive || mTime < block)
      continue;
    const int phase = static_cast<int>(mTime % block);
    for (int pair = 0; pair < st.mPairs; ++pair)
    {
      const int terms = CollectTerms(level, pair, 0, level.mParts, level.mDelayBlocks - 1);
      if (terms == 0)
        continue;
      MacTerms(level, pair, st.mAccRe, st.mAccIm, nullptr, nullptr, terms);
      InverseToScratch(level, pair);
      for (int side = 0; side < 2; ++side)
      {
        int stride;
        const float* from = InverseOutput(pair, side, static_cast<int>(block) + phase, stride);
        float* to = st.Accum(2 * pair + side);
        for (int i = 0; i < block - phase; ++i)
          to[(mTime + i) & (st.mAccumSize - 1)] += from[i * stride];
      }
    }
  }
}

void WDL_ConvolutionEngine_Div::Reset() noexcept
{
  mTime = 0;
  mOutRead = mOutWrite = 0;
  if (!mStore)
    return;
  SStorage& st = *mStore;
  std::fill(st.mHistory.begin(), st.mHistory.end(), 0.0);
  std::memset(st.mAccum, 0, sizeof(float) * static_cast<size_t>(mChannels) * static_cast<size_t>(st.mAccumSize));
  for (SLevel& level : st.mLevels)
  {
    const size_t spectrum = static_cast<size_t>(st.mPairs) * 2 * static_cast<size_t>(level.mCap);
    std::memset(level.mFDL, 0, sizeof(float) * static_cast<size_t>(level.mDepth) * spectrum);
    if (level.mTail)
      std::memset(level.mTail, 0, sizeof(float) * spectrum);
    level.mCur = 0;
    level.mTailActive = false;
    level.mFDLValid = level.mActive;
  }
}
