// The real editor: a full redraw at scales 1 and 2 against the stand-in
// layout's full redraw (BM_DrawFull, same sizes), and one idle tick with the
// editor open against one with it closed (BM_EditorIdleTickClosed).
#include "framework/graphics/IGraphics.h"
#include "tools/velmora_render/EditorShot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
void BM_EditorRedraw(benchmark::State& state)
{
  CEditorShot shot(SEditorShotState(), static_cast<float>(state.range(0)));
  IGraphics* g = shot.Graphics();
  if (!g)
  {
    state.SkipWithError("the editor did not open");
    return;
  }
  for (auto _ : state)
  {
    g->DrawAll();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EditorRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One tick with a display push due, as every 25 ms of audio raises it, and a
// new peak to show: the tick sets the peak text and the frame redraws it.
void BM_EditorIdleTick(benchmark::State& state)
{
  CEditorShot shot(SEditorShotState(), 1.0f);
  Velmora3& plug = shot.Plug();
  IGraphics* g = shot.Graphics();
  if (!g)
  {
    state.SkipWithError("the editor did not open");
    return;
  }
  std::vector<double> l(480), r(480), ol(480), orr(480);
  double* ins[2] = {l.data(), r.data()};
  double* outs[2] = {ol.data(), orr.data()};
  int tick = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    plug.DSP().ClearPeakMax();
    const double level = ++tick % 2 ? 0.1 : 0.2;
    std::fill(l.begin(), l.end(), level);
    std::fill(r.begin(), r.end(), level);
    for (int i = 0; i < 3; ++i)
      plug.ProcessBlock(ins, outs, 480);
    state.ResumeTiming();
    plug.OnIdle();
    g->OnFrame();
  }
}
BENCHMARK(BM_EditorIdleTick)->Unit(benchmark::kMicrosecond);

void BM_EditorIdleTickClosed(benchmark::State& state)
{
  CEditorShot shot(SEditorShotState(), 1.0f);
  Velmora3& plug = shot.Plug();
  plug.CloseUI();
  for (auto _ : state)
    plug.OnIdle();
}
BENCHMARK(BM_EditorIdleTickClosed)->Unit(benchmark::kMicrosecond);
} // namespace
