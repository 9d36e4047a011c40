// Drawing the editor: a full redraw of the 24-control stand-in layout with
// the generated artwork at draw scales 1 and 2, and one dirty knob. Baseline
// in the same run: BM_DrawBackgroundOnly/<scale>, one blit of the background
// image, the least a full redraw can cost.
#include "framework/graphics/IControl.h"
#include "tools/velmora_render/PreviewLayout.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_DrawBackgroundOnly(benchmark::State& state)
{
  PreviewDelegate dlg;
  IGraphics g(dlg, 650, 470, 60, static_cast<float>(state.range(0)));
  BuildPreviewLayout(g);
  IControl* background = g.GetControl(3);
  g.DrawAll();
  for (auto _ : state)
  {
    background->Draw(g);
    benchmark::DoNotOptimize(g.GetSurface());
  }
}
BENCHMARK(BM_DrawBackgroundOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DrawFull(benchmark::State& state)
{
  PreviewDelegate dlg;
  IGraphics g(dlg, 650, 470, 60, static_cast<float>(state.range(0)));
  BuildPreviewLayout(g);
  state.counters["controls"] = g.NControls() + 1;
  g.DrawAll(); // resampled bitmaps cached, as after the first frame
  for (auto _ : state)
    g.DrawAll();
}
BENCHMARK(BM_DrawFull)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DrawKnobOnly(benchmark::State& state)
{
  PreviewDelegate dlg;
  IGraphics g(dlg, 650, 470, 60, 1.0f);
  const int gain = BuildPreviewLayout(g);
  IControl* knob = g.GetControl(gain);
  g.OnFrame();
  double v = 0.0;
  for (auto _ : state)
  {
    v = v >= 1.0 ? 0.0 : v + 0.01;
    knob->SetValue(v);
    knob->SetDirty(false);
    benchmark::DoNotOptimize(g.OnFrame());
  }
}
BENCHMARK(BM_DrawKnobOnly)->Unit(benchmark::kMicrosecond);
} // namespace
