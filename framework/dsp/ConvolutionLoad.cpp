// Set-up half of WDL_ConvolutionEngine_Div: partition plan, storage, the
// preparation of partition sets and their installation over the kept history.
#include "framework/dsp/ConvolutionState.h"
#include "framework/dsp/Denormals.h"
#include "framework/dsp/FFTPlans.h"
#include "framework/dsp/ComplexMac.h"
#include "framework/dsp/PowerOfTwo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Prepare takes the largest of this, the impulse length plus four of the largest blocks rounded up
// to a power of two, and the previous history size.
constexpr int kMinHistory = 1 << 16; // samples of input kept per channel, at least
} // namespace

WDL_ConvolutionEngine_Div::~WDL_ConvolutionEngine_Div() { delete mStore; }

// Builds the whole new storage behind a unique_ptr before touching the engine, so an early return
// or a bad_alloc leaves the old storage, time and output untouched. Only at the end is the kept
// history and unconsumed output copied over and the new storage swapped in. Without spectra it
// sets up no FFT plans and no float arena, only history, output and per-channel buffers, so such
// an engine can run only delay lines.
bool WDL_ConvolutionEngine_Div::Prepare(int length, int channels, int maxFFTSize, int knownBlockSize, bool spectra)
{
  const SPartitionPlan plan = PlanPartitions(length, knownBlockSize, maxFFTSize);
  // A plan with no levels means the request cannot be partitioned; SetImpulse then makes the
  // engine silent.
  if (plan.mNumLevels == 0)
    return false;
  std::unique_ptr<SStorage> store(new SStorage);
  SStorage& st = *store;
  // SetImpulse rounds channels up to an even count, so every channel falls in exactly one pair.
  const int pairs = channels / 2;
  st.mPairs = pairs;
  st.mHasSpectra = spectra;
  const int largest = plan.LargestBlock();

  // First pass: sums the arena size. The take() calls below must carve out exactly these pieces in
  // the same order, so a change to either loop must be mirrored in the other.
  size_t floats = 0;
  int maxParts = 1;
  st.mLevels.resize(static_cast<size_t>(plan.mNumLevels));
  for (SFilterSet& set : st.mSets)
  {
    set.mLevels.resize(static_cast<size_t>(plan.mNumLevels));
    set.mPacked.assign(static_cast<size_t>(pairs), 0);
    set.mDelayTap.assign(static_cast<size_t>(channels), 0);
    set.mDelayGain.assign(static_cast<size_t>(channels), 0.0);
  }
  for (int l = 0; l < plan.mNumLevels; ++l)
  {
    const SPartitionLevel& p = plan.mLevels[static_cast<size_t>(l)];
    SLevel& level = st.mLevels[static_cast<size_t>(l)];
    level.mBlock = p.mBlock;
    level.mSize = 2 * p.mBlock;
    // A spectrum row is cap floats of real part followed by cap of imaginary. With cap = size +
    // 64, half = cap / 2 exceeds N/2 + 1: block 256 gives N 512, cap 576 and half 288, so two real
    // spectra of bins 0..256 fit side by side and the packed layout's upper bins stay under 576.
    level.mCap = level.mSize + 64;
    level.mStart = p.mStart;
    level.mParts = p.mParts;
    level.mDelayBlocks = p.mDelayBlocks;
    // Later levels keep mDelayBlocks - 1 extra input spectra, since their products reach back that
    // many blocks; e.g. 4 partitions with a delay of 2 blocks give a depth of 5.
    level.mDepth = l == 0 ? p.mParts : p.mParts + p.mDelayBlocks - 1;
    level.mPairs = pairs;
    for (SFilterSet& set : st.mSets)
      set.mLevels[static_cast<size_t>(l)].mPartActive.assign(static_cast<size_t>(p.mParts), 0);
    maxParts = std::max(maxParts, p.mParts);
    st.mMaxSize = std::max(st.mMaxSize, level.mSize);
    // Without spectra only the sizes are recorded.
    if (!spectra)
      continue;
    level.mForward = GetFloatComplexPlan(level.mSize, false);
    level.mInverse = GetFloatComplexPlan(level.mSize, true);
    level.mRealForward = GetFloatRealForwardPlan(level.mSize);
    level.mRealInverse = GetFloatRealInversePlan(level.mSize);
    level.mSplit = l > 0 && level.mSize >= kSplitTransformSize;
    // Records the smallest block among later levels with a one-block delay; 0 means none seen yet.
    if (l > 0 && p.mDelayBlocks == 1 && (st.mQuietBlock == 0 || p.mBlock < st.mQuietBlock))
      st.mQuietBlock = p.mBlock;
    if (level.mSplit)
    {
      level.mHalfForward = GetFloatComplexPlan(p.mBlock, false);
      level.mHalfInverse = GetFloatComplexPlan(p.mBlock, true);
      if (!level.mHalfForward || !level.mHalfInverse)
        return false;
    }
    if (!level.mForward || !level.mInverse || !level.mRealForward || !level.mRealInverse)
      return false;
    // Input spectra, the first level's running sum and the impulse spectra of
    // both partition sets.
    const size_t count = static_cast<size_t>(level.mDepth + (l == 0 ? 1 : 0) + 2 * level.mParts);
    // Counts both filter sets, which assumes mSets holds exactly two, as the carving loop at the
    // take() calls does.
    floats += count * static_cast<size_t>(pairs) * 2 * static_cast<size_t>(level.mCap);
    if (l > 0)
      floats += 2 * static_cast<size_t>(level.mCap) + 5 * static_cast<size_t>(level.mSize); // the job's own
  }

  if (spectra)
  {
    const size_t maxCap = static_cast<size_t>(st.mMaxSize) + 64;
    st.mAccumSize = 2 * largest;
    floats += 11 * static_cast<size_t>(st.mMaxSize) + 2 * maxCap
              + static_cast<size_t>(channels) * static_cast<size_t>(st.mAccumSize);
    // One FFTW-allocated block holds every float buffer; a null result fails Prepare and leaves
    // the old storage in force.
    st.mArena.reset(fftwf_alloc_real(floats));
    if (!st.mArena)
      return false;
    // Zero spectra are those of a silent history, which is what a fresh engine's input is.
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
      level.mTail = l == 0 ? take(spectrum) : nullptr;
      level.mPartial = l > 0 ? take(2 * static_cast<size_t>(level.mCap)) : nullptr;
      if (l > 0)
      {
        const size_t size = static_cast<size_t>(level.mSize);
        level.mStage = take(2 * size);
        level.mHalves = take(2 * size);
        level.mTwiddle = take(size);
        // Twiddles hold cos(-2πk/N) in the first N/2 floats and sin(-2πk/N) in the second N/2,
        // computed in double; e.g. N = 512, k = 128 gives cos 0 and sin -1.
        const double step = -2.0 * 3.14159265358979323846 / level.mSize;
        for (size_t k = 0; k < size / 2; ++k)
        {
          level.mTwiddle[k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
          level.mTwiddle[size / 2 + k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
        }
      }
      // Both sets get impulse spectra of the same layout, so the standby one can be filled while
      // the active one is read.
      for (SFilterSet& set : st.mSets)
        set.mLevels[static_cast<size_t>(l)].mH = take(static_cast<size_t>(level.mParts) * spectrum);
    }
    st.mTimeA = take(static_cast<size_t>(st.mMaxSize));
    st.mTimeB = take(static_cast<size_t>(st.mMaxSize));
    st.mOutA = take(static_cast<size_t>(st.mMaxSize));
    st.mOutB = take(static_cast<size_t>(st.mMaxSize));
    st.mAccRe = take(maxCap);
    st.mAccIm = take(maxCap);
    st.mComplexIn = take(2 * static_cast<size_t>(st.mMaxSize));
    st.mComplexOut = take(2 * static_cast<size_t>(st.mMaxSize));
    st.mPrepTime = take(static_cast<size_t>(st.mMaxSize));
    st.mPrepOut = take(2 * static_cast<size_t>(st.mMaxSize));
    st.mAccum = take(static_cast<size_t>(channels) * static_cast<size_t>(st.mAccumSize));
  }

  // The history never shrinks and is never shorter than kMinHistory, so a
  // short or silent impulse in between does not make a later long one forget
  // its input.
  st.mHistorySize = std::max({NextPowerOfTwo(static_cast<int64_t>(length) + 4 * static_cast<int64_t>(largest)),
                              kMinHistory, mStore ? mStore->mHistorySize : 0});
  // Channel-major rings indexed with t & (size - 1), which the power-of-two sizes make valid; e.g.
  // length 100000 with largest block 8192 gives NextPowerOfTwo(132768) = 262144.
  st.mHistory.assign(static_cast<size_t>(channels) * static_cast<size_t>(st.mHistorySize), 0.0);
  // Unconsumed output must survive the swap, so the new store is at least 8192 samples or twice
  // the larger of the host block and the largest partition, plus that pending count; e.g. blocks
  // 512 and 4096 with 100 pending give 8292.
  const int pending = mStore ? mOutWrite - mOutRead : 0;
  st.mOutCapacity = std::max(8192, 2 * std::max(knownBlockSize, largest)) + pending;
  st.mOut.assign(static_cast<size_t>(channels) * static_cast<size_t>(st.mOutCapacity), 0.0);
  st.mTaps.assign(static_cast<size_t>(channels), nullptr);
  // Term pointer arrays are sized for the level with the most partitions (at least 1).
  for (std::vector<const float*>* terms : {&st.mXRe, &st.mXIm, &st.mHRe, &st.mHIm})
    terms->assign(static_cast<size_t>(maxParts), nullptr);
  mOutPtrs.assign(static_cast<size_t>(channels), nullptr);

  // Hand over the input history and the unconsumed output.
  if (mStore)
  {
    const int shared = std::min(channels, mChannels);
    // Carries over at most the samples fed so far and what both rings hold; e.g. mTime 1000 keeps
    // 1000, mTime 10^6 with 65536-sample rings keeps the last 65536. Only channels both layouts
    // have are copied; new extra channels start silent.
    const int64_t keep = std::min<int64_t>({mTime, mStore->mHistorySize, st.mHistorySize});
    for (int c = 0; c < shared; ++c)
    {
      const double* from = mStore->History(c);
      double* to = st.History(c);
      for (int64_t t = mTime - keep; t < mTime; ++t)
        to[t & (st.mHistorySize - 1)] = from[t & (mStore->mHistorySize - 1)];
      // Unconsumed output moves to the start of the new store, matching mOutRead = 0 below.
      std::copy(mStore->Out(c) + mOutRead, mStore->Out(c) + mOutWrite, st.Out(c));
    }
  }
  // mTime is not changed, so the new rings continue at the same absolute sample index.
  delete mStore;
  mStore = store.release();
  // The new standby set holds no impulse, so nothing prepared for the old storage may be
  // installed.
  mPrepared.store(false, std::memory_order_relaxed);
  mOutWrite -= mOutRead;
  mOutRead = 0;
  mPlan = plan;
  mChannels = channels;
  mPlanLength = length;
  mPlanMaxFFT = maxFFTSize;
  mPlanBlock = knownBlockSize;
  return true;
}

namespace
{
// Whether every engine channel has at most one non-zero tap.
bool SingleTaps(const WDL_ImpulseBuffer* impulse, int channels, int length) noexcept
{
  // Length 0 counts as single-tap, so silence runs as a delay line; the loop condition also keeps
  // a null impulse from being read. Engine channels beyond the impulse's count read channel c mod
  // that count.
  for (int c = 0; c < channels && length > 0; ++c)
  {
    const double* taps = impulse->GetChannel(c % impulse->GetNumChannels());
    bool seen = false;
    for (int i = 0; i < length; ++i)
    {
      if (taps[i] == 0.0)
        continue;
      if (seen)
        return false;
      seen = true;
    }
  }
  return true;
}
} // namespace

void WDL_ConvolutionEngine_Div::SetKeepSpectra(bool keep) noexcept { mKeepSpectra = keep; }

int WDL_ConvolutionEngine_Div::SetImpulse(const WDL_ImpulseBuffer* impulse, int maxFFTSize, int knownBlockSize) noexcept
{
  CScopedFlushDenormals flush;
  const int impulseChannels = impulse ? impulse->GetNumChannels() : 0;
  const int length = impulseChannels > 0 ? impulse->GetLength() : 0;
  // Rounds up to an even count of at least 2: 1 and 2 give 2, 3 gives 4.
  const int channels = (std::max(impulseChannels, 2) + 1) / 2 * 2;
  // Silence and a one-sample impulse share a plan length of 1.
  const int planLength = std::max(length, 1);
  // Spectra storage is needed unless every channel has at most one non-zero tap and keeping
  // spectra was not asked for.
  const bool spectra = mKeepSpectra || !SingleTaps(impulse, channels, length);
  // Storage is rebuilt only when the kind changes or spectra are needed that it lacks; otherwise
  // it is reused and nothing is allocated.
  if (!mStore || planLength != mPlanLength || channels != mChannels || maxFFTSize != mPlanMaxFFT
      || knownBlockSize != mPlanBlock || (spectra && !mStore->mHasSpectra))
  {
    bool prepared = false;
    // Prepare's allocations can throw; catching here keeps SetImpulse noexcept.
    try
    {
      prepared = Prepare(planLength, channels, maxFFTSize, knownBlockSize, spectra);
    }
    catch (const std::bad_alloc&)
    {
    }
    if (!prepared)
    {
      // The old storage is kept but given an empty set (no taps, zero gains) and installed, so
      // output from here on is silence.
      if (mStore)
      {
        mPrepared.store(false, std::memory_order_relaxed);
        FillSet(*mStore->mStandby, nullptr);
        Install();
      }
      mLength = 0;
      return 0;
    }
  }
  // Keeping spectra only applies where the storage has them.
  mStore->mKeepSpectra = mKeepSpectra && mStore->mHasSpectra;
  // The flag is cleared before the standby set is overwritten; the impulse then takes the same
  // standby-then-Install road as a prepared one, so both give identical output.
  mPrepared.store(false, std::memory_order_relaxed);
  FillSet(*mStore->mStandby, impulse);
  Install();
  return mLength;
}

bool WDL_ConvolutionEngine_Div::PrepareImpulse(const WDL_ImpulseBuffer* impulse) noexcept
{
  if (!mStore)
    return false;
  const int impulseChannels = impulse ? impulse->GetNumChannels() : 0;
  const int length = impulseChannels > 0 ? impulse->GetLength() : 0;
  const int channels = (std::max(impulseChannels, 2) + 1) / 2 * 2;
  // Only length and channel count are compared with the plan; a multi-tap impulse also needs
  // spectra storage.
  if (std::max(length, 1) != mPlanLength || channels != mChannels
      || (!mStore->mHasSpectra && !SingleTaps(impulse, channels, length)))
    return false;
  CScopedFlushDenormals flush;
  // Cleared before the standby set is written and set with release after, so a reader that sees
  // true through an acquire load sees the whole set.
  mPrepared.store(false, std::memory_order_relaxed);
  FillSet(*mStore->mStandby, impulse);
  mPrepared.store(true, std::memory_order_release);
  return true;
}

bool WDL_ConvolutionEngine_Div::HasPrepared() const noexcept { return mPrepared.load(std::memory_order_acquire); }

bool WDL_ConvolutionEngine_Div::InstallPrepared() noexcept
{
  // The acquire load pairs with the release store in PrepareImpulse.
  if (!mStore || !mPrepared.load(std::memory_order_acquire))
    return false;
  CScopedFlushDenormals flush;
  Install();
  // The swapped-out set is now the standby, so nothing is left to install.
  mPrepared.store(false, std::memory_order_relaxed);
  return true;
}

// Returns false, leaving the set untouched, only when the impulse has several taps and there is no
// spectra storage.
bool WDL_ConvolutionEngine_Div::FillSet(SFilterSet& set, const WDL_ImpulseBuffer* impulse) noexcept
{
  SStorage& st = *mStore;
  const int impulseChannels = impulse ? impulse->GetNumChannels() : 0;
  const int length = impulseChannels > 0 ? impulse->GetLength() : 0;
  // Maps each engine channel to impulse channel c mod count; e.g. a 3-channel impulse on 4 engine
  // channels feeds channel 3 from impulse channel 0.
  for (int c = 0; c < mChannels; ++c)
    st.mTaps[static_cast<size_t>(c)] = length > 0 ? impulse->GetChannel(c % impulseChannels) : nullptr;
  const double* const* taps = length > 0 ? st.mTaps.data() : nullptr;
  const bool delayLine = SingleTaps(impulse, mChannels, length);
  if (!delayLine && !st.mHasSpectra)
    return false;
  set.mLength = length;
  set.mDelayMode = delayLine;

  if (delayLine)
  {
    for (int c = 0; c < mChannels; ++c)
    {
      int& tap = set.mDelayTap[static_cast<size_t>(c)];
      double& gain = set.mDelayGain[static_cast<size_t>(c)];
      tap = 0;
      gain = 0.0;
      // The first non-zero tap is the only one; an all-zero channel keeps tap 0 and gain 0 and
      // outputs silence.
      for (int i = 0; taps && i < length; ++i)
        if (taps[c][i] != 0.0)
        {
          tap = i;
          gain = taps[c][i];
          break;
        }
    }
    set.mMaxDelay = *std::max_element(set.mDelayTap.begin(), set.mDelayTap.end());
    // The form in which the input spectra are kept meanwhile: packed where a
    // filter of both channels alike is the likely successor.
    for (int pair = 0; pair < st.mPairs; ++pair)
      set.mPacked[static_cast<size_t>(pair)]
        = set.mDelayTap[static_cast<size_t>(2 * pair)] == set.mDelayTap[static_cast<size_t>(2 * pair + 1)]
          && set.mDelayGain[static_cast<size_t>(2 * pair)] == set.mDelayGain[static_cast<size_t>(2 * pair + 1)];
    // All levels are idle, so Install drops their input spectra unless spectra are kept.
    for (SLevelFilter& filter : set.mLevels)
      filter.mActive = false;
    return true;
  }

  // A pair is packed when both channels share one tap array or identical values; e.g. a mono
  // impulse on 2 engine channels maps both to channel 0, so a == b.
  for (int pair = 0; pair < st.mPairs; ++pair)
  {
    const double* a = taps[2 * pair];
    const double* b = taps[2 * pair + 1];
    set.mPacked[static_cast<size_t>(pair)]
      = a == b || std::memcmp(a, b, sizeof(double) * static_cast<size_t>(length)) == 0;
  }
  for (size_t l = 0; l < st.mLevels.size(); ++l)
  {
    const SLevel& level = st.mLevels[l];
    SLevelFilter& filter = set.mLevels[l];
    filter.mActive = false;
    for (int p = 0; p < level.mParts; ++p)
    {
      // Partition p covers samples from start + p * block, clipped to the length; e.g. length
      // 1000, start 768, block 256: p = 0 gives 232 samples, p = 1 gives first 1000 and count 0,
      // an all-zero spectrum.
      const int first = std::min(level.mStart + p * level.mBlock, length);
      const int count = std::min(level.mBlock, length - first);
      bool nonZero = false;
      for (int pair = 0; pair < st.mPairs; ++pair)
      {
        float* spectrum = level.Spectrum(filter.mH, p, pair);
        // The call comes before || nonZero so every pair's spectrum is written even after one was
        // found non-zero.
        nonZero = PartitionSpectrum(level, set.mPacked[static_cast<size_t>(pair)] != 0, taps[2 * pair] + first,
                                    taps[2 * pair + 1] + first, count, spectrum)
                  || nonZero;
      }
      // Marks partitions that are zero in every pair so their products can be skipped.
      filter.mPartActive[static_cast<size_t>(p)] = nonZero;
      filter.mActive = filter.mActive || nonZero;
    }
  }
  return true;
}

// Writes one partition of a pair into the row at re, with im at re + cap. Samples are scaled by
// 1/N before the unnormalised FFTW transform, so the later inverse needs no scaling. All-zero
// input zeroes the row and returns false.
bool WDL_ConvolutionEngine_Div::PartitionSpectrum(const SLevel& level, bool packed, const double* a, const double* b,
                                                  int count, float* re) noexcept
{
  SStorage& st = *mStore;
  const int n = level.mSize;
  const double scale = 1.0 / n;
  const size_t floats = 2 * static_cast<size_t>(level.mCap);
  bool nonZero = false;
  // A packed pair reads only channel a, both channels being alike.
  for (int i = 0; i < count && !nonZero; ++i)
    nonZero = a[i] != 0.0 || (!packed && b[i] != 0.0);
  if (!nonZero)
  {
    std::memset(re, 0, sizeof(float) * floats);
    return false;
  }
  float* im = re + level.mCap;
  const int half = level.mCap / 2;
  const float* out = st.mPrepOut;
  auto* cout = reinterpret_cast<fftwf_complex*>(st.mPrepOut);
  if (packed)
  {
    // The spectrum's own 2 x cap floats hold the interleaved input.
    for (int i = 0; i < count; ++i)
    {
      re[2 * i] = static_cast<float>(a[i] * scale);
      re[2 * i + 1] = 0.0f;
    }
    std::fill(re + 2 * count, re + 2 * n, 0.0f);
    // Out of place into mPrepOut, because re is cleared and refilled in the split layout
    // afterwards.
    fftwf_execute_dft(level.mForward, reinterpret_cast<fftwf_complex*>(re), cout);
    std::memset(re, 0, sizeof(float) * floats);
    // Bins 0 .. N/2 first, then bins N-1 .. N/2+1 from offset half + 1.
    for (int k = 0; k <= n / 2; ++k)
    {
      re[k] = out[2 * k];
      im[k] = out[2 * k + 1];
    }
    // E.g. N = 512, half 288: bin 511 lands at 289 and bin 257 at 543.
    for (int k = 1; k < n / 2; ++k)
    {
      re[half + k] = out[2 * (n - k)];
      im[half + k] = out[2 * (n - k) + 1];
    }
    return true;
  }
  // Each channel gets its own real transform of bins 0..N/2, side 0 at offset 0 and side 1 at
  // offset half; e.g. N = 512 puts channel b at 288..544.
  std::memset(re, 0, sizeof(float) * floats);
  for (int side = 0; side < 2; ++side)
  {
    const double* x = side ? b : a;
    // mPrepTime and mPrepOut are used only while preparing, so a worker here shares no scratch
    // with the audio path.
    for (int i = 0; i < count; ++i)
      st.mPrepTime[i] = static_cast<float>(x[i] * scale);
    std::fill(st.mPrepTime + count, st.mPrepTime + n, 0.0f);
    fftwf_execute_dft_r2c(level.mRealForward, st.mPrepTime, cout);
    float* r = re + side * half;
    float* i = im + side * half;
    for (int k = 0; k <= n / 2; ++k)
    {
      r[k] = out[2 * k];
      i[k] = out[2 * k + 1];
    }
  }
  return true;
}

// Swaps in the standby set and brings the shared per-level state into line with it. Input spectra
// are dropped, kept or rebuilt from history, pending output is recomputed or cleared, and every
// later level's job starts over. Without spectra storage only the swap and length take effect.
void WDL_ConvolutionEngine_Div::Install() noexcept
{
  SStorage& st = *mStore;
  const SFilterSet& old = *st.mActive;
  std::swap(st.mActive, st.mStandby);
  const SFilterSet& set = *st.mActive;
  mLength = set.mLength;
  if (!st.mHasSpectra)
    return;
  // Input spectra in the other form are of no use (never so where both
  // channels run one filter).
  const bool reform = set.mPacked != old.mPacked;
  for (size_t l = 0; l < st.mLevels.size(); ++l)
  {
    SLevel& level = st.mLevels[l];
    if (reform)
      level.mFDLValid = false;
    level.mTailActive = false;
    // An idle level keeps its input spectra only when spectra are kept; otherwise they are marked
    // stale and rebuilt at a later install whose filter needs them.
    if (!st.mKeepSpectra && !set.mLevels[l].mActive)
      level.mFDLValid = false;
    else if (!level.mFDLValid)
      RebuildHistorySpectra(level);
  }
  // A delay line owes no partition output, so the accumulator is cleared rather than recomputed.
  if (set.mDelayMode)
    std::memset(st.mAccum, 0, sizeof(float) * static_cast<size_t>(mChannels) * static_cast<size_t>(st.mAccumSize));
  else
    RecomputePending();
  // The jobs in flight start over for the new filter (the accumulator holds
  // nothing of the blocks they produce any more).
  for (size_t l = 1; l < st.mLevels.size(); ++l)
    StartJob(st.mLevels[l], l);
}

// Recomputes a level's input spectra from the history ring. The first level skips age 0, the block
// still in progress; later levels start at the last complete block. Each window is 2 × block
// samples from (index - 1) × block; e.g. block 256, mTime 1000: current 3, first-level age 1
// transforms samples 256..767, as does a later level's age 0. Later levels run every forward step
// at once here.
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
      if (first)
        TransformHistory(level, pair, (index - 1) * block, level.mSize, re, re + level.mCap);
      else
        for (int step = 0; step < kForwardSteps; ++step)
          ForwardStep(level, pair, (index - 1) * block, re, step);
    }
  }
  level.mFDLValid = true;
}

// Rebuilds the output the new filter owes from the kept input spectra into a cleared accumulator:
// the first level's sum over its older partitions, and each later level's rest of the current
// block.
void WDL_ConvolutionEngine_Div::RecomputePending() noexcept
{
  SStorage& st = *mStore;
  std::memset(st.mAccum, 0, sizeof(float) * static_cast<size_t>(mChannels) * static_cast<size_t>(st.mAccumSize));
  for (size_t l = 0; l < st.mLevels.size(); ++l)
  {
    SLevel& level = st.mLevels[l];
    const SLevelFilter& filter = st.mActive->mLevels[l];
    if (l == 0)
    {
      level.mTailActive = false;
      for (int pair = 0; filter.mActive && pair < st.mPairs; ++pair)
      {
        const int terms = CollectTerms(level, filter, pair, 1, level.mParts, 0);
        float* re = level.Spectrum(level.mTail, 0, pair);
        MacTerms(level, pair, re, re + level.mCap, nullptr, nullptr, terms);
        level.mTailActive = terms > 0;
      }
      continue;
    }
    const int64_t block = level.mBlock;
    // An idle level or one with no complete block yet owes nothing.
    if (!filter.mActive || mTime < block)
      continue;
    // E.g. block 256, mTime 1000: phase 232, so the 24 samples still to play start at inverse
    // offset 488.
    const int phase = static_cast<int>(mTime % block);
    for (int pair = 0; pair < st.mPairs; ++pair)
    {
      // Terms at age mDelayBlocks - 1 produce the output due in the current block.
      const int terms = CollectTerms(level, filter, pair, 0, level.mParts, level.mDelayBlocks - 1);
      if (terms == 0)
        continue;
      MacTerms(level, pair, st.mAccRe, st.mAccIm, nullptr, nullptr, terms);
      InverseToScratch(level, pair, st.mAccRe, st.mAccIm, st.InverseScratch());
      for (int side = 0; side < 2; ++side)
      {
        int stride;
        const float* from = InverseOutput(pair, side, static_cast<int>(block) + phase, stride, st.InverseScratch());
        float* to = st.Accum(2 * pair + side);
        for (int i = 0; i < block - phase; ++i)
          to[(mTime + i) & (st.mAccumSize - 1)] += from[i * stride];
      }
    }
  }
}

// Zeroes time, output and history; with spectra also the accumulator, input spectra and tails, and
// restarts each later level's job. Plan, storage and both filter sets stay.
void WDL_ConvolutionEngine_Div::Reset() noexcept
{
  mTime = 0;
  mOutRead = mOutWrite = 0;
  if (!mStore)
    return;
  SStorage& st = *mStore;
  std::fill(st.mHistory.begin(), st.mHistory.end(), 0.0);
  if (!st.mHasSpectra)
    return;
  std::memset(st.mAccum, 0, sizeof(float) * static_cast<size_t>(mChannels) * static_cast<size_t>(st.mAccumSize));
  for (size_t l = 0; l < st.mLevels.size(); ++l)
  {
    SLevel& level = st.mLevels[l];
    const size_t spectrum = static_cast<size_t>(st.mPairs) * 2 * static_cast<size_t>(level.mCap);
    std::memset(level.mFDL, 0, sizeof(float) * static_cast<size_t>(level.mDepth) * spectrum);
    if (level.mTail)
      std::memset(level.mTail, 0, sizeof(float) * spectrum);
    level.mCur = 0;
    level.mTailActive = false;
    // Any job in flight is dropped before StartJob begins a fresh one.
    level.mJob = SLevel::kNoJob;
    // Zero spectra are those of the silent history.
    level.mFDLValid = st.mKeepSpectra || st.mActive->mLevels[l].mActive;
    if (l > 0)
      StartJob(level, l);
  }
}
