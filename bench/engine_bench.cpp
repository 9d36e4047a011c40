// Engine benchmarks: analyser set-up and analysis.
#include "engine/Window.h"

#include <benchmark/benchmark.h>

static void BM_MakeWindow(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(MakeWindow(32768, kWindowBlackmanHarris4, true));
  state.SetItemsProcessed(state.iterations() * 32768);
}
BENCHMARK(BM_MakeWindow);
