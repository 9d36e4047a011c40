// What the editor shows of the running plug-in, judged on rendered pixels:
// the clip light against the held peak.
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr int kLedClip = 11;

// 50 ms of a 1 kHz sine of amplitude `a` through the audio path.
void PlaySine(SEditorPlug& p, double a)
{
  std::vector<double> l(512), r(512), ol(512), orr(512);
  for (int pos = 0; pos < 2560; pos += 512)
  {
    for (size_t i = 0; i < l.size(); ++i)
      l[i] = r[i] = a * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(pos + static_cast<int>(i)) /
                                 48000.0);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    p->ProcessBlock(ins, outs, 512);
  }
}
} // namespace

// In "Processing" an output above full scale lights the clip LED with the
// peak display's next refresh; the peak reset puts it out with the refresh
// after it. Below full scale it never lights.
TEST(EditorClipLED, LightsWhileTheHeldPeakLiesAboveFullScale)
{
  for (const float scale : {1.0f, 2.0f})
  {
    SEditorPlug p(&FrameCodeArtwork());
    VA::SetGUIScaleMember(*p.mPlug, scale);
    ASSERT_TRUE(p.Open());
    p.FromEditorHost(kParamActivityState, kActivityProcessing);
    auto led = [&p] {
      p.Tick();
      p.mG->DrawAll();
      return p.FrameAt(493, 189);
    };

    PlaySine(p, 0.9);
    EXPECT_EQ(led(), std::make_pair(kLedClip, 1)) << "no clip at -0.9 dBFS, scale " << scale;

    PlaySine(p, 1.6);
    EXPECT_EQ(led(), std::make_pair(kLedClip, 2)) << "clipped, scale " << scale;
    PlaySine(p, 0.5);
    EXPECT_EQ(led(), std::make_pair(kLedClip, 2)) << "the held peak keeps it lit, scale " << scale;

    p.Click(500, 372); // the peak display: reset
    EXPECT_EQ(led(), std::make_pair(kLedClip, 2)) << "dark only with the next display refresh, scale " << scale;
    p.ProcessSilence();
    EXPECT_EQ(led(), std::make_pair(kLedClip, 1)) << "reset, scale " << scale;
  }
}
