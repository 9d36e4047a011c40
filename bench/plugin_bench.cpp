// The plug-in's whole block processing and its filter redesign.
//
// BM_ProcessBlock/<state>/<block>: ProcessBlock at 48 kHz, stereo, with a
// correction captured from noise; items = frames, so the rate shows frames per
// second. "Idle" (both engines, dry path heard) is the baseline the
// "Processing" states are measured against; "Capture" runs the analyser only.
// BM_ApplyReference/<mode>: one redesign and reload of both filters.
// BM_ProcessBlockPaced/64 and BM_ProcessBlockWhileRedesigning/64: blocks of 64
// paced in real time for 3 s ("Processing", "Digital"); the second asks for a
// redesign every 20 ms of audio. Counters: mean, p99.9 and worst block in
// microseconds, the worst as a share of the 64-sample budget, and the blocks
// that installed a filter on their own (install cost = those blocks' time).
// The paced run without redesigns is the baseline.
// BM_InstanceMemory: heap and resident memory that one more prepared instance
// adds (mean over 8 instances).
#include "framework/core/IByteChunk.h"
#include "plugin/Velmora3.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;

// A plug-in instance whose data folder lives in a temporary folder.
std::unique_ptr<Velmora3> MakePlug(int blockSize)
{
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  auto plug = std::make_unique<Velmora3>(kAPITest);
  plug->SetSampleRate(kFs);
  plug->SetBlockSize(blockSize);
  plug->OnReset();
  return plug;
}

void SetParam(Velmora3& plug, int idx, double value)
{
  plug.SetParameterValueFromUI(idx, plug.GetParam(idx)->ToNormalized(value));
}

std::vector<double> Noise(size_t n, uint32_t seed)
{
  std::vector<double> v(n);
  for (double& x : v)
  {
    seed = seed * 1664525u + 1013904223u;
    x = 0.25 * (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0);
  }
  return v;
}

void Run(Velmora3& plug, std::vector<double>& l, std::vector<double>& r, int block)
{
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  double* outs[2] = {outL.data(), outR.data()};
  for (size_t pos = 0; pos + static_cast<size_t>(block) <= l.size(); pos += static_cast<size_t>(block))
  {
    double* ins[2] = {l.data() + pos, r.data() + pos};
    plug.ProcessBlock(ins, outs, block);
  }
}

// Captures two frames of noise so that the correction is not neutral.
void CaptureNoise(Velmora3& plug, int block)
{
  std::vector<double> l = Noise(2 * 16384 + 1024, 1), r = Noise(2 * 16384 + 1024, 2);
  SetParam(plug, kParamActivityState, kActivityCapture);
  Run(plug, l, r, block);
}

enum EBenchState
{
  kBenchIdle,
  kBenchAnaloge,
  kBenchDigital,
  kBenchCapture
};

void BM_ProcessBlock(benchmark::State& state, EBenchState which, int block)
{
  std::unique_ptr<Velmora3> plug = MakePlug(block);
  CaptureNoise(*plug, block);
  SetParam(*plug, kParamADMode, which == kBenchDigital ? kADModeDigital : kADModeAnalog);
  const int activity = which == kBenchCapture ? kActivityCapture
                       : which == kBenchIdle  ? kActivityIdle
                                              : kActivityProcessing;
  SetParam(*plug, kParamActivityState, activity == kActivityCapture ? kActivityIdle : activity);
  SetParam(*plug, kParamActivityState, activity);

  std::vector<double> inL = Noise(static_cast<size_t>(block), 3), inR = Noise(static_cast<size_t>(block), 4);
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};
  for (auto _ : state)
  {
    plug->ProcessBlock(ins, outs, block);
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void BM_ApplyReference(benchmark::State& state, int adMode)
{
  std::unique_ptr<Velmora3> plug = MakePlug(256);
  CaptureNoise(*plug, 256);
  SetParam(*plug, kParamActivityState, kActivityProcessing);
  SetParam(*plug, kParamADMode, adMode);
  for (auto _ : state)
    benchmark::DoNotOptimize(plug->ApplyReference());
}

void BM_ProcessBlockPacedImpl(benchmark::State& state, bool redesign)
{
  constexpr int kBlock = 64;
  const double budgetUs = 1e6 * kBlock / kFs;
  std::unique_ptr<Velmora3> plug = MakePlug(kBlock);
  CaptureNoise(*plug, kBlock);
  SetParam(*plug, kParamADMode, kADModeDigital);
  SetParam(*plug, kParamActivityState, kActivityProcessing);
  std::vector<double> inL = Noise(kBlock, 3), inR = Noise(kBlock, 4);
  std::vector<double> outL(kBlock), outR(kBlock);
  double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};
  const int blocks = static_cast<int>(3.0 * kFs / kBlock);
  const int every = static_cast<int>(0.020 * kFs / kBlock); // 20 ms of audio
  std::vector<double> times, installTimes;
  times.reserve(static_cast<size_t>(blocks));
  for (auto _ : state)
  {
    times.clear();
    installTimes.clear();
    auto due = std::chrono::steady_clock::now();
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(budgetUs * 1000.0));
    for (int b = 0; b < blocks; ++b)
    {
      if (redesign && b % every == 0)
        plug->DSP().RequestDesign(b / every % 4, kADModeDigital, false);
      std::this_thread::sleep_until(due);
      due += period;
      const uint64_t installs = plug->DSP().GetInstallCount();
      const auto t0 = std::chrono::steady_clock::now();
      plug->ProcessBlock(ins, outs, kBlock);
      const auto t1 = std::chrono::steady_clock::now();
      const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
      times.push_back(us);
      if (plug->DSP().GetInstallCount() != installs)
        installTimes.push_back(us);
    }
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0.0;
  for (double t : times)
    mean += t;
  mean /= static_cast<double>(times.size());
  state.counters["mean_us"] = mean;
  state.counters["p99.9_us"] = sorted[static_cast<size_t>(0.999 * static_cast<double>(sorted.size() - 1))];
  state.counters["worst_us"] = sorted.back();
  state.counters["worst_budget_pct"] = 100.0 * sorted.back() / budgetUs;
  state.counters["installs"] = static_cast<double>(installTimes.size());
  if (!installTimes.empty())
  {
    double sum = 0.0;
    for (double t : installTimes)
      sum += t;
    state.counters["install_block_mean_us"] = sum / static_cast<double>(installTimes.size());
    state.counters["install_block_worst_us"] = *std::max_element(installTimes.begin(), installTimes.end());
  }
}

long ResidentBytes()
{
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r"))
  {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

void BM_InstanceMemory(benchmark::State& state)
{
  constexpr int kInstances = 8;
  std::vector<std::unique_ptr<Velmora3>> plugs;
  // The first instance pays for what the process shares (plans, tables).
  plugs.push_back(MakePlug(256));
  double heap = 0.0, resident = 0.0;
  for (auto _ : state)
  {
    malloc_trim(0);
    const size_t heap0 = mallinfo2().uordblks + mallinfo2().hblkhd;
    const long rss0 = ResidentBytes();
    for (int i = 0; i < kInstances; ++i)
    {
      plugs.push_back(MakePlug(256));
      CaptureNoise(*plugs.back(), 256);
      SetParam(*plugs.back(), kParamActivityState, kActivityProcessing);
    }
    const size_t heap1 = mallinfo2().uordblks + mallinfo2().hblkhd;
    const long rss1 = ResidentBytes();
    heap = static_cast<double>(heap1 - heap0) / kInstances;
    resident = static_cast<double>(rss1 - rss0) / kInstances;
    state.PauseTiming();
    plugs.resize(1);
    state.ResumeTiming();
  }
  state.counters["heap_MB_per_instance"] = heap / 1048576.0;
  state.counters["rss_MB_per_instance"] = resident / 1048576.0;
}

void RegisterAll()
{
  benchmark::RegisterBenchmark("BM_ProcessBlockPaced/64", BM_ProcessBlockPacedImpl, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ProcessBlockWhileRedesigning/64", BM_ProcessBlockPacedImpl, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_InstanceMemory", BM_InstanceMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

  const std::pair<const char*, EBenchState> states[] = {
    {"Idle", kBenchIdle}, {"Analoge", kBenchAnaloge}, {"Digital", kBenchDigital}, {"Capture", kBenchCapture}};
  for (const auto& [name, which] : states)
  {
    for (int block : {32, 64, 256, 1024})
    {
      const std::string full = std::string("BM_ProcessBlock/") + name + "/" + std::to_string(block);
      benchmark::RegisterBenchmark(full.c_str(), BM_ProcessBlock, which, block)->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("BM_ApplyReference/Analoge", BM_ApplyReference, kADModeAnalog)
    ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ApplyReference/Digital", BM_ApplyReference, kADModeDigital)
    ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const int kRegistered = (RegisterAll(), 0);
} // namespace
