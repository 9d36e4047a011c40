// Engine benchmarks: analyser set-up and analysis. BM_FFTWReference (FFTW's
// real 32768-point transform, the size of one analysis frame) is the baseline
// for BM_AnalyseFrame.
#include "engine/FFT.h"
#include "engine/MFFT.h"
#include "engine/Window.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kN = 16384;

std::vector<double> Noise(size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, 0.3);
  std::vector<double> v(n);
  for (double& x : v)
    x = d(rng);
  return v;
}

// FFTW's real 32768-point transform (the size of one analysis frame), planned
// with FFTW_MEASURE: the baseline of BM_AnalyseFrame.
struct SFFTWFrame
{
  SFFTWFrame()
  {
    in = fftw_alloc_real(2 * kN);
    out = fftw_alloc_complex(kN + 1);
    plan = fftw_plan_dft_r2c_1d(2 * kN, in, out, FFTW_MEASURE);
    const std::vector<double> noise = Noise(2 * kN, 5);
    std::copy(noise.begin(), noise.end(), in);
  }
  ~SFFTWFrame()
  {
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  double* in;
  fftw_complex* out;
  fftw_plan plan;
};

// Seconds per FFTW frame transform, the best of several batches in this run.
double FFTWFrameSeconds()
{
  static const double seconds = [] {
    SFFTWFrame f;
    double best = 1e9;
    for (int batch = 0; batch < 20; ++batch)
    {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 50; ++i)
        fftw_execute(f.plan);
      const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
      best = std::min(best, d.count() / 50);
    }
    return best;
  }();
  return seconds;
}

void ConfigureCapture(CMFFT& a)
{
  a.SetNumInputChannels(2);
  a.SetNumOutputChannels(2);
  a.SetSampleRate(48000.0);
  a.SetParam(kMFFTParamFFTSize, kN);
  a.SetParam(kMFFTParamOctaveCode, 3);
  a.SetParam(kMFFTParamMode, 0);
}
} // namespace

static void BM_MakeWindow(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(MakeWindow(32768, kWindowBlackmanHarris4, true));
  state.SetItemsProcessed(state.iterations() * 32768);
}
BENCHMARK(BM_MakeWindow);

// One analysis frame (window, 32768-point real FFT, magnitudes, statistics)
// over a history filled from stereo noise.
static void BM_AnalyseFrame(benchmark::State& state)
{
  CMFFT a;
  ConfigureCapture(a);
  std::vector<double> left = Noise(kN - 1, 1), right = Noise(kN - 1, 2);
  double* in[] = {left.data(), right.data()};
  for (int i = 0; i < 2; ++i)
    a.Feed(in, nullptr, kN - 1);
  const double fftw = FFTWFrameSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    a.AnalyseFrame();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(state.iterations());
  // Frame time over FFTW's transform alone, and over a 32-sample block at 48 kHz.
  const double frame = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["ratio_FFTW"] = frame / fftw;
  state.counters["ratio_block32"] = frame / (32.0 / 48000.0);
}
BENCHMARK(BM_AnalyseFrame)->Unit(benchmark::kMicrosecond);

// CPU time per second of stereo 48 kHz audio in "Capture": Feed with the
// pass-through, in host blocks of the given length.
static void BM_CaptureFeed(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  CMFFT a;
  ConfigureCapture(a);
  std::vector<double> left = Noise(48000, 3), right = Noise(48000, 4), outL(48000), outR(48000);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    for (int pos = 0; pos + block <= 48000; pos += block)
    {
      double* in[] = {left.data() + pos, right.data() + pos};
      double* out[] = {outL.data() + pos, outR.data() + pos};
      a.Feed(in, out, block);
    }
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Share of one core that capturing takes: seconds per second of audio.
  state.counters["core_share"] = elapsed.count() / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(BM_CaptureFeed)->Arg(32)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

static void BM_FFTWReference(benchmark::State& state)
{
  SFFTWFrame f;
  for (auto _ : state)
  {
    fftw_execute(f.plan);
    benchmark::DoNotOptimize(f.out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FFTWReference)->Unit(benchmark::kMicrosecond);

// The complex transform inside a frame, planned and unplanned.
static void BM_ComplexFFT(benchmark::State& state)
{
  const bool planned = state.range(0) != 0;
  CComplexFFT plan;
  plan.Init(kN);
  std::vector<double> data = Noise(2 * kN, 6);
  for (auto _ : state)
  {
    if (planned)
      plan.Transform(data.data());
    else
      FFTComplexInPlace(data.data(), kN);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComplexFFT)->ArgName("planned")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
