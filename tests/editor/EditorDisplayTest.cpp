// What the editor shows of the running plug-in, judged on rendered pixels:
// the clip light against the held peak, the reference name in its field,
// the typed entry of a knob.
#include "framework/graphics/IControl.h"
#include "framework/graphics/IOverlays.h"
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

namespace
{
std::vector<IColor> Pixels(const IGraphics& g)
{
  std::vector<IColor> px;
  for (int y = 0; y < g.PixelHeight(); ++y)
    for (int x = 0; x < g.PixelWidth(); ++x)
      px.push_back(g.GetPixel(x, y));
  return px;
}

// The pixels (x, y) of `a` and `b` that differ and whose centres lie outside
// `keep` (editor units).
int DifferencesOutside(const IGraphics& g, const std::vector<IColor>& a, const std::vector<IColor>& b,
                       const IRECT& keep)
{
  const float s = g.GetDrawScale();
  int n = 0;
  for (int y = 0; y < g.PixelHeight(); ++y)
    for (int x = 0; x < g.PixelWidth(); ++x)
    {
      const size_t i = static_cast<size_t>(y * g.PixelWidth() + x);
      if (!keep.Contains((static_cast<float>(x) + 0.5f) / s, (static_cast<float>(y) + 0.5f) / s) && a[i] != b[i])
        ++n;
    }
  return n;
}

void PressKey(IGraphics& g, EVirtualKey vk)
{
  IKeyPress key;
  key.mVK = vk;
  g.OnKeyDown(555, 259, key);
}

void Type(IGraphics& g, const std::string& text)
{
  for (const char c : text)
  {
    IKeyPress key;
    key.mUtf8 = std::string(1, c);
    g.OnKeyDown(555, 259, key);
  }
}
} // namespace

// A reference name too long for its field draws nothing outside the field,
// and a shorter name after it leaves no tail of the longer one; the tooltip
// holds the whole name while the field shows it cut.
TEST(EditorReferenceName, ALongNameStaysInItsFieldAndLeavesNoTail)
{
  const std::string longName = "Mastering reference - vinyl cut 1979 (L).ref"; // 44 characters
  const IRECT field(238, 447, 528, 462);
  for (const float scale : {1.0f, 2.0f})
  {
    SEditorPlug p;
    VA::SetGUIScaleMember(*p.mPlug, scale);
    ASSERT_TRUE(p.Open());
    const int ref = VA::ControlIndices(*p.mPlug)[1];
    p.mG->DrawAll();
    const std::vector<IColor> shortShot = Pixels(*p.mG);

    VA::SetReferenceName(*p.mPlug, longName);
    p->RefreshGUI();
    p.mG->DrawAll();
    EXPECT_EQ(DifferencesOutside(*p.mG, shortShot, Pixels(*p.mG), field), 0) << "scale " << scale;
    EXPECT_EQ(p.mG->GetControl(ref)->GetTooltip(), "Custom reference file name: " + longName);

    VA::SetReferenceName(*p.mPlug, "(None)");
    p->RefreshGUI();
    ASSERT_TRUE(p.mG->OnFrame());
    EXPECT_EQ(DifferencesOutside(*p.mG, shortShot, Pixels(*p.mG), IRECT()), 0) << "a tail stays, scale " << scale;
    EXPECT_EQ(p.mG->GetControl(ref)->GetTooltip(), "Custom reference file name");
  }
}

// The typed entry of the gain knob (five characters) holds "-24.0" inside
// its border: the typed text changes no pixel of the border or beyond.
TEST(EditorTextEntry, TheLongestTypedValueFitsInsideTheBorder)
{
  for (const float scale : {1.0f, 2.0f})
  {
    SEditorPlug p;
    VA::SetGUIScaleMember(*p.mPlug, scale);
    ASSERT_TRUE(p.Open());
    p.mG->OnMouseDblClick(555, 259, IMouseMod(true));
    p.mG->OnMouseUp(555, 259, IMouseMod(true));
    ASSERT_TRUE(p.mG->IsTextEntryOpen());
    PressKey(*p.mG, EVirtualKey::Backspace);
    Type(*p.mG, "-24.0");
    ASSERT_EQ(p.mG->GetTextEntryControl()->GetEditText(), "-24.0");
    p.mG->DrawAll();
    const std::vector<IColor> typed = Pixels(*p.mG);
    for (int i = 0; i < 5; ++i)
      PressKey(*p.mG, EVirtualKey::Backspace);
    p.mG->DrawAll();

    const IRECT box = p.mG->GetTextEntryControl()->GetRECT();
    IRECT measured;
    const float textW =
      p.mG->MeasureText(p.mG->GetTextEntryControl()->GetText(), "-24.0", measured);
    EXPECT_LE(textW + 2.0f, box.W()) << "scale " << scale;
    EXPECT_EQ(DifferencesOutside(*p.mG, typed, Pixels(*p.mG), box.GetPadded(-1.0f)), 0) << "scale " << scale;
    EXPECT_TRUE(p.mG->GetBounds().Contains(box.L, box.T) && box.R <= 650.0f);
  }
}

// The hovered knob's value text stays on the knob: "-24.0 dB" and "100.0 %",
// wider at their size than the knob, are drawn smaller, not cut at its edges.
TEST(EditorKnobText, AWideValueTextIsDrawnWholeOnTheKnob)
{
  struct SKnob
  {
    int mParam;
    double mValue;
    IRECT mRect;
  };
  for (const SKnob& k : {SKnob{kParamGain, -24.0, IRECT(523, 227, 587, 291)},
                         SKnob{kParamMix, 100.0, IRECT(429, 227, 493, 291)}})
    for (const float scale : {1.0f, 2.0f})
    {
      SEditorPlug p(&FrameCodeArtwork());
      VA::SetGUIScaleMember(*p.mPlug, scale);
      ASSERT_TRUE(p.Open());
      p.FromEditorHost(k.mParam, k.mValue);
      p.mG->OnMouseOver(k.mRect.MW(), k.mRect.MH(), IMouseMod());
      p.mG->DrawAll();
      // The flat artwork has no white: white pixels are the value text.
      int left = 1 << 30, right = -1;
      for (int y = static_cast<int>(k.mRect.T * scale); y < static_cast<int>(k.mRect.B * scale); ++y)
        for (int x = static_cast<int>((k.mRect.L - 10) * scale); x < static_cast<int>((k.mRect.R + 10) * scale); ++x)
        {
          const IColor c = p.mG->GetPixel(x, y);
          if (c.R > 160 && c.G > 160 && c.B > 160)
          {
            left = std::min(left, x);
            right = std::max(right, x);
          }
        }
      ASSERT_GE(right, 0) << "no value text";
      EXPECT_GE(left, static_cast<int>((k.mRect.L + 1.0f) * scale)) << "cut on the left, scale " << scale;
      EXPECT_LT(right, static_cast<int>((k.mRect.R - 1.0f) * scale)) << "cut on the right, scale " << scale;
      EXPECT_GT(right - left, static_cast<int>(40 * scale)) << "whole, scale " << scale;
    }
}
