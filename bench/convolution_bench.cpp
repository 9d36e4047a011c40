// Convolution benchmarks: our zero-latency engine against zita-convolver
// configured for zero latency (smallest partition = block) in the same run.
// Stereo, one 32768-tap filter on both channels, as the plug-in runs it.
// Items are frames, so items_per_second is frames per second; wall-clock time
// because zita-convolver computes its longer partitions on its own threads.
// cpu_us_per_block is the CPU time of all the process's threads per block:
// what the convolution costs the machine, zita-convolver's workers included.
#include "engine/Curve.h"
#include "engine/FIRDesign.h"
#include "framework/dsp/ConvolutionEngine.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace
{
constexpr int kTaps = 32768;

std::vector<double> RandomImpulse(unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> h(kTaps);
  for (int i = 0; i < kTaps; ++i)
    h[static_cast<size_t>(i)] = dist(rng) * std::exp(-3.0 * i / kTaps);
  return h;
}

std::vector<double> RandomBlock(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(static_cast<size_t>(n));
  for (double& v : x)
    v = dist(rng);
  return x;
}

double ProcessSeconds() noexcept
{
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void SetCpuPerBlock(benchmark::State& state, double cpuStart)
{
  if (state.iterations() > 0)
    state.counters["cpu_us_per_block"] = (ProcessSeconds() - cpuStart) * 1e6 / static_cast<double>(state.iterations());
}

void LoadBoth(WDL_ImpulseBuffer& impulse, const std::vector<double>& h)
{
  impulse.samplerate = 48000.0;
  impulse.SetNumChannels(2);
  impulse.SetLength(kTaps);
  for (int c = 0; c < 2; ++c)
    std::copy(h.begin(), h.end(), impulse.GetChannel(c));
}

// The audio path's calls, block after block.
void RunEngine(benchmark::State& state, const std::vector<double>& h, bool keepSpectra = false)
{
  const int block = static_cast<int>(state.range(0));
  WDL_ImpulseBuffer impulse;
  LoadBoth(impulse, h);
  WDL_ConvolutionEngine_Div engine;
  engine.SetKeepSpectra(keepSpectra);
  engine.SetImpulse(&impulse, 65536, block);
  const std::vector<double> left = RandomBlock(block, 2), right = RandomBlock(block, 3);
  const double* in[2] = {left.data(), right.data()};
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  const double cpuStart = ProcessSeconds();
  for (auto _ : state)
  {
    engine.Add(in, block, 2);
    const int ready = engine.Avail(block);
    double** out = engine.Get();
    std::copy(out[0], out[0] + ready, outL.begin());
    std::copy(out[1], out[1] + ready, outR.begin());
    engine.Advance(ready);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
  }
  SetCpuPerBlock(state, cpuStart);
  state.SetItemsProcessed(state.iterations() * block);
}

void BM_Convolution(benchmark::State& state) { RunEngine(state, RandomImpulse(1)); }

void BM_DelayImpulse(benchmark::State& state)
{
  std::vector<double> h(kTaps, 0.0);
  h[16383] = 1.0;
  RunEngine(state, h);
}

// The wet engine running a delay line: its input spectra are kept current for
// the next filter (baseline: BM_DelayImpulse, which keeps none).
void BM_DelayImpulseKeptSpectra(benchmark::State& state)
{
  std::vector<double> h(kTaps, 0.0);
  h[16383] = 1.0;
  RunEngine(state, h, true);
}

// One started zita-convolver per block size for the whole process: stopping
// its worker threads from a synchronous caller does not finish reliably, and a
// Convproc destroyed with live workers crashes, so these are never torn down.
Convproc* ZitaFor(int block)
{
  static std::map<int, Convproc*> started;
  Convproc*& conv = started[block];
  if (conv)
    return conv;
  const std::vector<double> h = RandomImpulse(1);
  std::vector<float> hf(h.begin(), h.end());
  auto* made = new Convproc;
  const unsigned part = static_cast<unsigned>(block);
  if (made->configure(2, 2, kTaps, part, part, Convproc::MAXPART, 0.5f) != 0
      || made->impdata_create(0, 0, 1, hf.data(), 0, kTaps) != 0
      || made->impdata_create(1, 1, 1, hf.data(), 0, kTaps) != 0 || made->start_process(0, 0) != 0)
  {
    delete made;
    return nullptr;
  }
  conv = made;
  return conv;
}

void BM_ZitaConvolution(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  Convproc* conv = ZitaFor(block);
  if (!conv)
  {
    state.SkipWithError("zita-convolver set-up failed");
    return;
  }
  const std::vector<double> left = RandomBlock(block, 2), right = RandomBlock(block, 3);
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  const double cpuStart = ProcessSeconds();
  for (auto _ : state)
  {
    std::copy(left.begin(), left.end(), conv->inpdata(0));
    std::copy(right.begin(), right.end(), conv->inpdata(1));
    conv->process(true);
    std::copy(conv->outdata(0), conv->outdata(0) + block, outL.begin());
    std::copy(conv->outdata(1), conv->outdata(1) + block, outR.begin());
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
  }
  SetCpuPerBlock(state, cpuStart);
  state.SetItemsProcessed(state.iterations() * block);
}

// Per-block cost, the figure that decides how many instances fit at small
// buffers: every block of 30 s of stereo audio at 48 kHz is timed on its own,
// for our engine and for zita-convolver in the same run. The clock is the
// calling thread's CPU time, so a block preempted by another process does not
// count the wait, and zita-convolver's worker threads (which compute its
// longer partitions) are not counted: its figures are what its caller pays.
// Counters in microseconds; <engine>_worst_x and <engine>_p999_x are the worst
// block and the 99.9th percentile over the mean. Those two also catch what the
// machine adds (an interrupt, a cache flushed by another process) to a block
// now and then; <engine>_position_x is the engine's own unevenness: the block
// times are averaged per position in the schedule (the block's start modulo
// kCostPeriod samples, a multiple of every partition size of both engines),
// and the costliest position is given over the mean.
constexpr double kCostSeconds = 30.0;
constexpr double kCostRate = 48000.0;
constexpr int kCostPeriod = 16384;

double ThreadSeconds() noexcept
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Median cost of reading the clock twice, taken off every block's time.
double ClockOverhead()
{
  std::vector<double> d(2001);
  for (double& v : d)
  {
    const double t0 = ThreadSeconds();
    v = ThreadSeconds() - t0;
  }
  std::nth_element(d.begin(), d.begin() + 1000, d.end());
  return d[1000];
}

// Runs `blocks` calls of `block` frames (after a second of warm-up) and
// records each call's time; adds its statistics to the counters.
template <typename F>
void RecordBlockCost(benchmark::State& state, const char* name, int block, double overhead, F&& runBlock)
{
  const int warm = static_cast<int>(kCostRate) / block;
  const int blocks = static_cast<int>(kCostSeconds * kCostRate / block + 0.5);
  for (int i = 0; i < warm; ++i)
    runBlock();
  std::vector<double> times(static_cast<size_t>(blocks));
  for (double& t : times)
  {
    const double t0 = ThreadSeconds();
    runBlock();
    t = std::max(0.0, ThreadSeconds() - t0 - overhead) * 1e6;
  }
  double sum = 0.0;
  for (const double t : times)
    sum += t;
  const double mean = sum / blocks;
  const int positions = std::max(1, kCostPeriod / block);
  std::vector<double> positionSum(static_cast<size_t>(positions), 0.0);
  std::vector<int> positionCount(static_cast<size_t>(positions), 0);
  for (int i = 0; i < blocks; ++i)
  {
    const size_t position = static_cast<size_t>((warm + i) % positions);
    positionSum[position] += times[static_cast<size_t>(i)];
    ++positionCount[position];
  }
  double costliest = 0.0;
  for (size_t i = 0; i < positionSum.size(); ++i)
    if (positionCount[i] > 0)
      costliest = std::max(costliest, positionSum[i] / positionCount[i]);
  std::sort(times.begin(), times.end());
  auto quantile = [&times](double q) {
    return times[std::min(times.size() - 1, static_cast<size_t>(q * static_cast<double>(times.size())))];
  };
  const std::string prefix(name);
  state.counters[prefix + "_mean"] = mean;
  state.counters[prefix + "_median"] = quantile(0.5);
  state.counters[prefix + "_p99"] = quantile(0.99);
  state.counters[prefix + "_p999"] = quantile(0.999);
  state.counters[prefix + "_worst"] = times.back();
  state.counters[prefix + "_worst_x"] = times.back() / mean;
  state.counters[prefix + "_p999_x"] = quantile(0.999) / mean;
  state.counters[prefix + "_position_x"] = costliest / mean;
}

void BM_ConvolutionBlockCost(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  WDL_ImpulseBuffer impulse;
  LoadBoth(impulse, RandomImpulse(1));
  WDL_ConvolutionEngine_Div engine;
  engine.SetImpulse(&impulse, 65536, block);
  Convproc* conv = ZitaFor(block);
  if (!conv)
  {
    state.SkipWithError("zita-convolver set-up failed");
    return;
  }
  const std::vector<double> left = RandomBlock(block, 2), right = RandomBlock(block, 3);
  const double* in[2] = {left.data(), right.data()};
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  const double overhead = ClockOverhead();
  for (auto _ : state)
  {
    RecordBlockCost(state, "ours", block, overhead, [&] {
      engine.Add(in, block, 2);
      const int ready = engine.Avail(block);
      double** out = engine.Get();
      std::copy(out[0], out[0] + ready, outL.begin());
      std::copy(out[1], out[1] + ready, outR.begin());
      engine.Advance(ready);
      benchmark::DoNotOptimize(outL.data());
    });
    RecordBlockCost(state, "zita", block, overhead, [&] {
      std::copy(left.begin(), left.end(), conv->inpdata(0));
      std::copy(right.begin(), right.end(), conv->inpdata(1));
      conv->process(true);
      std::copy(conv->outdata(0), conv->outdata(0) + block, outL.begin());
      std::copy(conv->outdata(1), conv->outdata(1) + block, outR.begin());
      benchmark::DoNotOptimize(outL.data());
    });
  }
  state.counters["clock_overhead_ns"] = overhead * 1e9;
}

// Two 32768-tap filters to alternate, the first set up in mEngine.
struct STwoFilters
{
  STwoFilters(int block, bool keepSpectra)
  {
    LoadBoth(mA, RandomImpulse(1));
    LoadBoth(mB, RandomImpulse(2));
    mEngine.SetKeepSpectra(keepSpectra);
    mEngine.SetImpulse(&mA, 65536, block);
  }
  // The other filter than last time, starting with the second.
  const WDL_ImpulseBuffer* Next() noexcept
  {
    mFlip = !mFlip;
    return mFlip ? &mB : &mA;
  }
  WDL_ImpulseBuffer mA, mB;
  WDL_ConvolutionEngine_Div mEngine;
  bool mFlip = false;
};

// Reloading a filter of the same length into a set-up engine, as the plug-in
// does when the reference changes.
void BM_LoadImpulse(benchmark::State& state)
{
  STwoFilters filters(512, false);
  for (auto _ : state)
    filters.mEngine.SetImpulse(filters.Next(), 65536, 512);
}

// Heap bytes in use (new, malloc and fftwf_malloc all count).
double HeldBytes()
{
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Heap one engine holds after its set-up at block hint 64. Argument 0: the
// wet engine (a 32768-tap stereo filter, input spectra kept for later
// installs); 1: the dry engine (a delay line). The process-wide FFT plans are
// made by a first engine, so the figure is what each further engine costs.
void BM_EngineSetUpBytes(benchmark::State& state)
{
  const bool dry = state.range(0) != 0;
  std::vector<double> h = RandomImpulse(1);
  if (dry)
  {
    std::fill(h.begin(), h.end(), 0.0);
    h[16383] = 1.0;
  }
  WDL_ImpulseBuffer impulse;
  LoadBoth(impulse, h);
  auto setUp = [&impulse, dry](WDL_ConvolutionEngine_Div& engine) {
    engine.SetKeepSpectra(!dry);
    engine.SetImpulse(&impulse, 65536, 64);
  };
  {
    WDL_ConvolutionEngine_Div warm;
    setUp(warm);
  }
  double bytes = 0.0;
  for (auto _ : state)
  {
    const double before = HeldBytes();
    auto engine = std::make_unique<WDL_ConvolutionEngine_Div>();
    setUp(*engine);
    bytes = HeldBytes() - before;
    benchmark::DoNotOptimize(engine.get());
  }
  state.counters["allocated bytes"] = bytes;
}

// A filter change on the audio thread at a block boundary: swapping in a
// prepared 32768-tap filter and recomputing the pending output, at block hint
// 64 and 512 (baseline: BM_Convolution's per-block cost at the same size).
// Each install follows a block of audio and a preparation, which are not
// timed.
void BM_InstallPrepared(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  STwoFilters filters(block, true);
  WDL_ConvolutionEngine_Div& engine = filters.mEngine;
  const std::vector<double> left = RandomBlock(block, 2), right = RandomBlock(block, 3);
  const double* in[2] = {left.data(), right.data()};
  for (auto _ : state)
  {
    state.PauseTiming();
    engine.Add(in, block, 2);
    engine.Advance(block);
    engine.PrepareImpulse(filters.Next());
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.InstallPrepared());
  }
}

// The worker's share of a filter change: the partition spectra of a
// 32768-tap filter into the standby set (baseline: BM_LoadImpulse, which also
// installs).
void BM_PrepareImpulse(benchmark::State& state)
{
  STwoFilters filters(static_cast<int>(state.range(0)), true);
  for (auto _ : state)
    benchmark::DoNotOptimize(filters.mEngine.PrepareImpulse(filters.Next()));
}

// A wavy 67-band correction like the matcher produces.
SCurve Correction()
{
  SCurve curve;
  SCurve::Resize(&curve, 67);
  for (int b = 0; b < 67; ++b)
  {
    curve.mFreq[static_cast<size_t>(b)] = b < 66 ? 10.0 * std::pow(1824.56, b / 65.0) : 22000.0;
    curve.mMag[static_cast<size_t>(b)] = 6.0 * std::sin(b * 0.4);
  }
  return curve;
}

// Argument: 0 "Analoge" (minimum phase), 1 "Digital" (linear phase).
void BM_DesignFIR(benchmark::State& state)
{
  const bool linear = state.range(0) != 0;
  const SCurve curve = Correction();
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps);
  for (auto _ : state)
  {
    designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), curve.mCount, 48000.0, linear);
    benchmark::DoNotOptimize(fir.data());
  }
}

// The linear-phase design with the curve sampling capped at 2, 4 or 8
// doubles per vector (the same taps each time).
void BM_DesignFIRVectorWidth(benchmark::State& state)
{
  const SCurve curve = Correction();
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  designer.LimitVectorWidth(static_cast<int>(state.range(0)));
  std::vector<double> fir(kTaps);
  for (auto _ : state)
  {
    designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), curve.mCount, 48000.0, true);
    benchmark::DoNotOptimize(fir.data());
  }
}

// What a reference change costs the plug-in: design, then load the dry delay
// and the wet filter into set-up engines.
void BM_DesignAndLoad(benchmark::State& state)
{
  const bool linear = state.range(0) != 0;
  const SCurve curve = Correction();
  CFIRDesigner designer;
  designer.Prepare(kTaps);
  std::vector<double> fir(kTaps), unit(kTaps, 0.0);
  unit[linear ? 16383 : 0] = 1.0;
  WDL_ImpulseBuffer wet, dry;
  LoadBoth(wet, fir);
  LoadBoth(dry, unit);
  WDL_ConvolutionEngine_Div wetEngine, dryEngine;
  wetEngine.SetImpulse(&wet, 65536, 512);
  dryEngine.SetImpulse(&dry, 65536, 512);
  for (auto _ : state)
  {
    designer.Design(fir.data(), kTaps, curve.mFreq.data(), curve.mMag.data(), curve.mCount, 48000.0, linear);
    for (int c = 0; c < 2; ++c)
    {
      ResampleLinear(unit.data(), kTaps, 48000.0, dry.GetChannel(c), kTaps, 48000.0);
      ResampleLinear(fir.data(), kTaps, 48000.0, wet.GetChannel(c), kTaps, 48000.0);
    }
    dryEngine.SetImpulse(&dry, 65536, 512);
    wetEngine.SetImpulse(&wet, 65536, 512);
  }
}

void Blocks(benchmark::internal::Benchmark* b)
{
  for (int block : {32, 64, 128, 256, 512, 1024, 4096})
    b->Arg(block);
  b->UseRealTime();
}

// zita-convolver's smallest partition is 64 samples: below that it cannot run
// without latency, so it is not a like-for-like baseline there.
void ZitaBlocks(benchmark::internal::Benchmark* b)
{
  for (int block : {64, 128, 256, 512, 1024, 4096})
    b->Arg(block);
  b->UseRealTime();
}
} // namespace

BENCHMARK(BM_Convolution)->Apply(Blocks);
BENCHMARK(BM_ZitaConvolution)->Apply(ZitaBlocks);
BENCHMARK(BM_ConvolutionBlockCost)->Arg(64)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayImpulse)->Apply(Blocks);
BENCHMARK(BM_DelayImpulseKeptSpectra)->Apply(Blocks);
BENCHMARK(BM_LoadImpulse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstallPrepared)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareImpulse)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSetUpBytes)->ArgName("dry")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesignFIR)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesignFIRVectorWidth)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesignAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
