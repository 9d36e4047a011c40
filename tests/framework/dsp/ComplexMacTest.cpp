#include "framework/dsp/ComplexMac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr EComplexMacPath kPaths[] = {EComplexMacPath::kScalar, EComplexMacPath::kSSE, EComplexMacPath::kAVX2};

const char* PathName(EComplexMacPath path)
{
  switch (path)
  {
  case EComplexMacPath::kScalar:
    return "scalar";
  case EComplexMacPath::kSSE:
    return "SSE";
  case EComplexMacPath::kAVX2:
    return "AVX2";
  }
  return "?";
}

// Whether this build and CPU have the path, independently of the code under
// test.
bool Expected(EComplexMacPath path)
{
#if defined(__x86_64__)
  if (path == EComplexMacPath::kAVX2)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return true;
#else
  return path == EComplexMacPath::kScalar;
#endif
}

EComplexMacPath BestExpected()
{
  for (EComplexMacPath path : {EComplexMacPath::kAVX2, EComplexMacPath::kSSE})
    if (Expected(path))
      return path;
  return EComplexMacPath::kScalar;
}

// A 64-byte aligned float array. An input has exactly the size asked for, so
// the address sanitizer sees a read past it; an output has kGuard more floats
// after it, holding a marker that no call may change, so every build sees a
// write past it.
constexpr int kGuard = 16;
constexpr float kMarker = 12345.0f;

class CArray
{
public:
  enum EUse
  {
    kInput,
    kOutput
  };

  CArray(int n, EUse use) : mSize(n), mGuard(use == kOutput ? kGuard : 0)
  {
    void* memory = nullptr;
    if (posix_memalign(&memory, 64, sizeof(float) * static_cast<size_t>(std::max(1, n + mGuard))) != 0)
      std::abort();
    mData.reset(static_cast<float*>(memory));
    std::fill(mData.get(), mData.get() + n + mGuard, kMarker);
  }
  float* Data() const { return mData.get(); }
  float& operator[](int i) const { return mData.get()[i]; }
  bool GuardIntact() const
  {
    return std::all_of(mData.get() + mSize, mData.get() + mSize + mGuard, [](float v) { return v == kMarker; });
  }

private:
  struct SFree
  {
    void operator()(float* p) const { std::free(p); }
  };
  int mSize;
  int mGuard;
  std::unique_ptr<float, SFree> mData;
};

struct SCase
{
  bool mPacked;
  int mLength; // bins, or half for the packed form
  int mTerms;
  enum EBase
  {
    kNoBase,
    kSeparateBase,
    kBaseIsAcc
  } mBase;
  int mCount = -1; // packed: lower bins to compute (< 0: all)
};

// Random spectra for one case, with the exact (double) sum
// and, per bin, the sum of the magnitudes that bounds a float sum's error.
struct SSpectra
{
  SSpectra(const SCase& c, unsigned seed)
      : mBins(c.mPacked ? 2 * c.mLength : c.mLength), mAccRe(mBins, CArray::kOutput),
        mAccIm(mBins, CArray::kOutput)
  {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    const auto fill = [&](CArray& a, int n) {
      for (int i = 0; i < n; ++i)
        a[i] = dist(rng);
    };
    const int hBins = c.mPacked ? c.mLength : mBins;
    for (int t = 0; t < c.mTerms; ++t)
    {
      mX.emplace_back(CArray(mBins, CArray::kInput), CArray(mBins, CArray::kInput));
      mH.emplace_back(CArray(hBins, CArray::kInput), CArray(hBins, CArray::kInput));
      fill(mX.back().first, mBins);
      fill(mX.back().second, mBins);
      fill(mH.back().first, hBins);
      fill(mH.back().second, hBins);
    }
    for (const auto& x : mX)
    {
      mXRe.push_back(x.first.Data());
      mXIm.push_back(x.second.Data());
    }
    for (const auto& h : mH)
    {
      mHRe.push_back(h.first.Data());
      mHIm.push_back(h.second.Data());
    }
    if (c.mBase != SCase::kNoBase)
    {
      mBaseRe.emplace(mBins, CArray::kInput);
      mBaseIm.emplace(mBins, CArray::kInput);
      fill(*mBaseRe, mBins);
      fill(*mBaseIm, mBins);
    }

    for (int k = 0; k < mBins; ++k)
    {
      std::complex<double> sum = mBaseRe ? std::complex<double>((*mBaseRe)[k], (*mBaseIm)[k]) : 0.0;
      double bound = std::abs(sum);
      for (int t = 0; t < c.mTerms; ++t)
      {
        const std::complex<double> x(mX[static_cast<size_t>(t)].first[k], mX[static_cast<size_t>(t)].second[k]);
        // Bin half + j of a packed spectrum meets conj(h[j]).
        const int j = c.mPacked && k >= c.mLength ? k - c.mLength : k;
        std::complex<double> h(mH[static_cast<size_t>(t)].first[j], mH[static_cast<size_t>(t)].second[j]);
        if (c.mPacked && k >= c.mLength)
          h = std::conj(h);
        sum += x * h;
        bound += std::abs(x) * std::abs(h);
      }
      mExact.push_back(sum);
      mBound.push_back(bound);
    }
  }

  // Runs the entry point of the case on the path in force; returns acc.
  std::vector<std::complex<float>> Run(const SCase& c)
  {
    // A bin the call leaves unwritten stays NaN.
    for (int k = 0; k < mBins; ++k)
    {
      const bool baseIsAcc = c.mBase == SCase::kBaseIsAcc;
      mAccRe[k] = baseIsAcc ? (*mBaseRe)[k] : std::nanf("");
      mAccIm[k] = baseIsAcc ? (*mBaseIm)[k] : std::nanf("");
    }
    const float* baseRe = nullptr;
    const float* baseIm = nullptr;
    if (c.mBase == SCase::kSeparateBase)
    {
      baseRe = mBaseRe->Data();
      baseIm = mBaseIm->Data();
    }
    else if (c.mBase == SCase::kBaseIsAcc)
    {
      baseRe = mAccRe.Data();
      baseIm = mAccIm.Data();
    }
    if (c.mPacked)
      ComplexMacPacked(mAccRe.Data(), mAccIm.Data(), baseRe, baseIm, mXRe.data(), mXIm.data(), mHRe.data(),
                       mHIm.data(), c.mTerms, c.mLength, c.mCount);
    else
      ComplexMac(mAccRe.Data(), mAccIm.Data(), baseRe, baseIm, mXRe.data(), mXIm.data(), mHRe.data(), mHIm.data(),
                 c.mTerms, c.mLength);
    std::vector<std::complex<float>> acc;
    for (int k = 0; k < mBins; ++k)
      acc.emplace_back(mAccRe[k], mAccIm[k]);
    return acc;
  }

  bool GuardsIntact() const { return mAccRe.GuardIntact() && mAccIm.GuardIntact(); }

  int mBins;
  std::vector<std::pair<CArray, CArray>> mX, mH;
  std::vector<const float*> mXRe, mXIm, mHRe, mHIm;
  std::optional<CArray> mBaseRe, mBaseIm;
  CArray mAccRe, mAccIm;
  std::vector<std::complex<double>> mExact;
  std::vector<double> mBound;
};

// A float sum of a base and n products errs by at most about n + 2 float
// epsilons (2^-24) of the magnitudes summed: 1.1e-6 of them for 16 terms.
constexpr double kRelativeError = 2e-6;

// Runs the case on every path this build and CPU have; right(k, got) judges
// each bin, and no path may write past its arrays.
template <typename F>
void CheckEveryPath(SSpectra& spectra, const SCase& c, const std::string& what, F&& right)
{
  for (EComplexMacPath path : kPaths)
  {
    if (!SetComplexMacPath(path))
      continue;
    const std::vector<std::complex<float>> acc = spectra.Run(c);
    int wrong = 0;
    for (int k = 0; k < spectra.mBins; ++k)
    {
      const std::complex<double> got(acc[static_cast<size_t>(k)]);
      if (!right(k, got) && ++wrong <= 3)
        ADD_FAILURE() << PathName(path) << " " << what << ": bin " << k << " is " << got;
    }
    EXPECT_TRUE(spectra.GuardsIntact()) << PathName(path) << " " << what << " wrote past its arrays";
  }
}

class ComplexMacPaths : public ::testing::Test
{
protected:
  void SetUp() override { mInitial = GetComplexMacPath(); }
  void TearDown() override { SetComplexMacPath(mInitial); }
  EComplexMacPath mInitial = EComplexMacPath::kScalar;
};

TEST_F(ComplexMacPaths, AvailableExactlyWhereTheBuildAndCPUHaveThem)
{
  for (EComplexMacPath path : kPaths)
  {
    EXPECT_EQ(SetComplexMacPath(path), Expected(path)) << PathName(path);
    if (Expected(path))
    {
      EXPECT_EQ(GetComplexMacPath(), path) << PathName(path);
    }
  }
  // A refused path leaves the one in force.
  ASSERT_TRUE(SetComplexMacPath(EComplexMacPath::kScalar));
  for (EComplexMacPath path : kPaths)
  {
    if (!Expected(path))
    {
      EXPECT_FALSE(SetComplexMacPath(path));
      EXPECT_EQ(GetComplexMacPath(), EComplexMacPath::kScalar);
    }
  }
}

// Every path against the exact sum and against the portable path, for both
// entry points, lengths on and off every vector width (4, 8, 16), 0 to 16
// terms, with no base, a base of its own, and the accumulator as its base.
TEST_F(ComplexMacPaths, EveryPathMatchesTheExactSumAndThePortablePath)
{
  std::vector<SCase> cases;
  for (bool packed : {false, true})
    for (int length : {0, 1, 3, 4, 5, 8, 12, 15, 16, 17, 31, 33, 64, 100, 1029})
      for (int terms : {0, 1, 2, 5, 16})
        for (SCase::EBase base : {SCase::kNoBase, SCase::kSeparateBase, SCase::kBaseIsAcc})
          cases.push_back({packed, length, terms, base});

  unsigned seed = 1;
  for (const SCase& c : cases)
  {
    SSpectra spectra(c, ++seed);
    ASSERT_TRUE(SetComplexMacPath(EComplexMacPath::kScalar));
    const std::vector<std::complex<float>> portable = spectra.Run(c);
    const std::string what = std::string(c.mPacked ? "packed " : "") + "length " + std::to_string(c.mLength) + ", "
                             + std::to_string(c.mTerms) + " terms, base " + std::to_string(c.mBase);
    CheckEveryPath(spectra, c, what, [&](int k, std::complex<double> got) {
      const double tolerance = kRelativeError * spectra.mBound[static_cast<size_t>(k)] + 1e-30;
      return std::abs(got - spectra.mExact[static_cast<size_t>(k)]) <= tolerance
             && std::abs(got - std::complex<double>(portable[static_cast<size_t>(k)])) <= 2 * tolerance;
    });
  }
}

// A packed spectrum padded past its last bin: only the first `count` lower
// bins and their upper partners are computed, on every path; the padding of
// the accumulator is left as it was (NaN, or the base when it is its own
// base), and no array is read or written past its end.
TEST_F(ComplexMacPaths, PackedComputesOnlyTheBinsAsked)
{
  unsigned seed = 100;
  for (int length : {17, 72, 1029})
    for (int count : {0, 5, 8, 9, 16, 65, 1029})
      for (SCase::EBase base : {SCase::kNoBase, SCase::kBaseIsAcc})
      {
        const SCase c{true, length, 5, base, count};
        SSpectra spectra(c, ++seed);
        const int computed = std::min(count, length);
        const std::string what = "length " + std::to_string(length) + ", count " + std::to_string(count) + ", base "
                                 + std::to_string(base);
        CheckEveryPath(spectra, c, what, [&](int k, std::complex<double> got) {
          if (k % length < computed)
            return std::abs(got - spectra.mExact[static_cast<size_t>(k)])
                   <= kRelativeError * spectra.mBound[static_cast<size_t>(k)] + 1e-30;
          if (base == SCase::kBaseIsAcc)
            return got == std::complex<double>((*spectra.mBaseRe)[k], (*spectra.mBaseIm)[k]);
          return std::isnan(got.real()) && std::isnan(got.imag());
        });
      }
}

// The first call picks the fastest path the CPU has, once, whichever thread
// makes it: in a fresh process, several threads make their first call at
// once and all get the exact sum on that path.
[[noreturn]] void FirstUseFromSeveralThreads()
{
  const SCase c{false, 100, 5, SCase::kSeparateBase};
  std::vector<SSpectra> spectra;
  for (unsigned seed = 0; seed < 4; ++seed)
    spectra.emplace_back(c, seed);
  std::vector<std::vector<std::complex<float>>> results(spectra.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < spectra.size(); ++i)
    threads.emplace_back([&, i] { results[i] = spectra[i].Run(c); });
  for (std::thread& thread : threads)
    thread.join();
  bool right = GetComplexMacPath() == BestExpected();
  for (size_t i = 0; i < spectra.size(); ++i)
    for (int k = 0; k < spectra[i].mBins; ++k)
      right = right && std::abs(std::complex<double>(results[i][static_cast<size_t>(k)]) -
                                spectra[i].mExact[static_cast<size_t>(k)]) <=
                           kRelativeError * spectra[i].mBound[static_cast<size_t>(k)];
  std::exit(right ? 0 : 1);
}

TEST(ComplexMacDispatch, FirstUsePicksTheFastestPathTheCPUHas)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FirstUseFromSeveralThreads(), ::testing::ExitedWithCode(0), "");
}
} // namespace
