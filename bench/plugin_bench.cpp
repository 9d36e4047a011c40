// The plug-in's whole block processing and its filter redesign.
//
// BM_ProcessBlock/<state>/<block>: ProcessBlock at 48 kHz, stereo, with a
// correction captured from noise; items = frames, so the rate shows frames per
// second. "Idle" (both engines, dry path heard) is the baseline the
// "Processing" states are measured against; "Capture" runs the analyser only.
// BM_ApplyReference/<mode>: one redesign and reload of both filters.
#include "framework/core/IByteChunk.h"
#include "plugin/Velmora3.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

void RegisterAll()
{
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
