// The convolution's multiply-accumulate (framework/dsp/ComplexMac.h) on each
// path this CPU has. The portable path, BM_ComplexMac/scalar and
// BM_ComplexMacPacked/scalar, is the baseline: ratio_scalar is a path's time
// per call over the portable path's, measured in the same run. Arguments:
// complex bins accumulated per call (both forms), terms.
#include "framework/dsp/ComplexMac.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Random spectra for one call: every array 64-byte aligned, as the engine's.
class CMacData
{
public:
  CMacData(int bins, int terms)
  {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    mAccRe = Alloc(bins, rng, dist);
    mAccIm = Alloc(bins, rng, dist);
    for (int t = 0; t < terms; ++t)
    {
      mXRe.push_back(Alloc(bins, rng, dist));
      mXIm.push_back(Alloc(bins, rng, dist));
      mHRe.push_back(Alloc(bins, rng, dist));
      mHIm.push_back(Alloc(bins, rng, dist));
    }
  }
  ~CMacData()
  {
    for (float* p : mMemory)
      std::free(p);
  }
  CMacData(const CMacData&) = delete;
  CMacData& operator=(const CMacData&) = delete;

  // One call accumulating `bins` complex bins onto the accumulator.
  void Run(bool packed, int bins, int terms)
  {
    if (packed)
      ComplexMacPacked(mAccRe, mAccIm, mAccRe, mAccIm, mXRe.data(), mXIm.data(), mHRe.data(), mHIm.data(), terms,
                       bins / 2);
    else
      ComplexMac(mAccRe, mAccIm, mAccRe, mAccIm, mXRe.data(), mXIm.data(), mHRe.data(), mHIm.data(), terms, bins);
  }

private:
  float* Alloc(int n, std::mt19937& rng, std::uniform_real_distribution<float>& dist)
  {
    void* memory = nullptr;
    if (posix_memalign(&memory, 64, sizeof(float) * static_cast<size_t>(n)) != 0)
      std::abort();
    float* p = static_cast<float*>(memory);
    mMemory.push_back(p);
    for (int i = 0; i < n; ++i)
      p[i] = dist(rng) * 1e-3f;
    return p;
  }

  std::vector<float*> mMemory;
  float* mAccRe;
  float* mAccIm;
  std::vector<const float*> mXRe, mXIm, mHRe, mHIm;
};

// Seconds per call on the portable path, the best of several batches; once
// per set of arguments in a run.
double PortableSeconds(bool packed, int bins, int terms)
{
  static std::map<std::tuple<bool, int, int>, double> measured;
  const auto key = std::make_tuple(packed, bins, terms);
  if (const auto found = measured.find(key); found != measured.end())
    return found->second;
  const EComplexMacPath path = GetComplexMacPath();
  SetComplexMacPath(EComplexMacPath::kScalar);
  CMacData data(bins, terms);
  constexpr int kCalls = 200;
  double best = 1e9;
  for (int batch = 0; batch < 20; ++batch)
  {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
    {
      data.Run(packed, bins, terms);
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    best = std::min(best, d.count() / kCalls);
  }
  SetComplexMacPath(path);
  return measured[key] = best;
}

void BM_Mac(benchmark::State& state, EComplexMacPath path, bool packed)
{
  const int bins = static_cast<int>(state.range(0));
  const int terms = static_cast<int>(state.range(1));
  const EComplexMacPath initial = GetComplexMacPath();
  const double portable = PortableSeconds(packed, bins, terms);
  if (!SetComplexMacPath(path))
  {
    state.SkipWithError("this CPU lacks the path");
    return;
  }
  CMacData data(bins, terms);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    data.Run(packed, bins, terms);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  SetComplexMacPath(initial);
  state.SetItemsProcessed(state.iterations() * bins * terms);
  state.counters["ratio_scalar"] = elapsed.count() / static_cast<double>(state.iterations()) / portable;
}

const bool kRegistered = [] {
  const struct
  {
    EComplexMacPath mPath;
    const char* mName;
  } paths[] = {{EComplexMacPath::kScalar, "scalar"}, {EComplexMacPath::kSSE, "sse"}, {EComplexMacPath::kAVX2, "avx2"}};
  for (bool packed : {false, true})
    for (const auto& p : paths)
    {
      const std::string name = std::string(packed ? "BM_ComplexMacPacked/" : "BM_ComplexMac/") + p.mName;
      benchmark::RegisterBenchmark(name.c_str(), BM_Mac, p.mPath, packed)
          ->Args({256, 4})
          ->Args({2048, 4})
          ->Args({2048, 16});
    }
  return true;
}();
} // namespace
