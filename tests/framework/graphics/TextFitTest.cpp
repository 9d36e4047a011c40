// Nothing a control draws lies outside its rectangle: texts too wide for
// their field are cut with an ellipsis or drawn smaller, every control is
// clipped to its rectangle, and a partial redraw after a change leaves the
// same image as a full one.
#include "GraphicsTestSupport.h"
#include "framework/graphics/IControl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string kEllipsis = "\xE2\x80\xA6";

float Width(const IGraphics& g, const IText& text, const std::string& str)
{
  IRECT r;
  return g.MeasureText(text, str.c_str(), r);
}

bool StartsCharacter(const std::string& s, size_t i)
{
  return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

size_t NextCharacter(const std::string& s, size_t i)
{
  do
    ++i;
  while (!StartsCharacter(s, i));
  return i;
}

struct SFitCase
{
  const char* mWhat;
  std::string mStr;
  float mWidth;
};

class TextFit : public testing::Test
{
protected:
  TextFit()
  {
    mGraphics.SetResources(&VelmoraFonts());
    mGraphics.LoadFont("Verdana Bold", "DejaVuSans-Bold.ttf");
  }
  BareDelegate mDelegate;
  IGraphics mGraphics{mDelegate, 300, 40};
  IText mText{14.0f, COLOR_BLACK, "Verdana Bold", EAlign::Near};
};
} // namespace

// The cut keeps the most whole characters that fit with the ellipsis (never
// half of a multi-byte one, never a dangling blank before the ellipsis).
TEST_F(TextFit, EllipsizeKeepsTheLongestPrefixOfWholeCharactersThatFits)
{
  std::string umlauts, euros;
  for (int i = 0; i < 40; ++i)
  {
    umlauts += "\xC3\xA4";
    euros += "\xE2\x82\xAC";
  }
  const SFitCase cases[] = {
    {"fits", "Custom Style: (None)", 290.0f},
    {"ascii", "Custom Style: Mastering reference - vinyl cut 1979 (left channel).ref", 290.0f},
    {"blanks at the cut", "Custom Style: aaaaaa      bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 150.0f},
    {"two-byte letters", umlauts, 120.0f},
    {"three-byte characters", euros, 97.0f},
    {"narrow field", "Custom Style: x", 20.0f},
  };
  for (const SFitCase& c : cases)
  {
    const std::string got = mGraphics.EllipsizeText(mText, c.mStr.c_str(), c.mWidth);
    EXPECT_LE(Width(mGraphics, mText, got), c.mWidth) << c.mWhat;
    if (Width(mGraphics, mText, c.mStr) <= c.mWidth)
    {
      EXPECT_EQ(got, c.mStr) << c.mWhat;
      continue;
    }
    ASSERT_GE(got.size(), kEllipsis.size()) << c.mWhat;
    ASSERT_EQ(got.substr(got.size() - kEllipsis.size()), kEllipsis) << c.mWhat;
    const std::string head = got.substr(0, got.size() - kEllipsis.size());
    EXPECT_EQ(c.mStr.compare(0, head.size(), head), 0) << c.mWhat << ": a prefix";
    EXPECT_TRUE(StartsCharacter(c.mStr, head.size())) << c.mWhat << ": cut between characters";
    EXPECT_TRUE(head.empty() || head.back() != ' ') << c.mWhat;
    // One more character (after the blanks the cut dropped) no longer fits.
    size_t next = head.size();
    while (next < c.mStr.size() && c.mStr[next] == ' ')
      ++next;
    next = NextCharacter(c.mStr, next);
    EXPECT_GT(Width(mGraphics, mText, c.mStr.substr(0, next) + kEllipsis), c.mWidth) << c.mWhat << ": " << got;
  }
  EXPECT_EQ(mGraphics.EllipsizeText(mText, "Custom Style", 3.0f), "") << "not even the ellipsis fits";
  // Invalid bytes are cut as the replacement character they are drawn as.
  const std::string bad = mGraphics.EllipsizeText(mText, "bad \xC3 name \xFF\xFE end and more and more", 90.0f);
  EXPECT_EQ(bad.substr(0, 7), "bad \xEF\xBF\xBD");
}

TEST_F(TextFit, ShrinkMakesAWideTextFitAndLeavesANarrowOneAlone)
{
  const IText knob(15.0f, COLOR_WHITE, "Verdana Bold");
  for (const char* str : {"-24.0 dB", "100.0 %", "-0.1 dB"})
  {
    const IText got = mGraphics.ShrinkTextToWidth(knob, str, 62.0f);
    const float w = Width(mGraphics, got, str);
    EXPECT_LE(w, 62.0f) << str;
    if (Width(mGraphics, knob, str) <= 62.0f)
      EXPECT_EQ(got.mSize, knob.mSize) << str;
    else
      EXPECT_GT(w, 0.9f * 62.0f) << str << ": no smaller than it needs to be";
  }
}

namespace
{
// Fills a rectangle wider than its own on every side.
class SpillingControl : public IControl
{
public:
  explicit SpillingControl(const IRECT& bounds) : IControl(bounds) {}
  void Draw(IGraphics& g) override { g.FillRect(mColor, mRECT.GetPadded(mSpill)); }
  IColor mColor{255, 200, 40, 40};
  float mSpill = 6.0f;
};
} // namespace

// A control is drawn only inside its rectangle (widened to whole device
// pixels); after it changes, redrawing its rectangle leaves exactly the
// image a full redraw gives.
TEST(ControlClip, AControlDrawsOnlyInsideItsRectangle)
{
  for (const float scale : {1.0f, 1.5f, 2.0f})
  {
    BareDelegate dlg;
    IGraphics g(dlg, 80, 60, 60, scale);
    const IRECT r(20.25f, 15, 50, 35.5f);
    auto* c = static_cast<SpillingControl*>(g.AttachControl(new SpillingControl(r)));
    g.DrawAll();
    const IRECT drawn(std::floor(r.L * scale), std::floor(r.T * scale), std::ceil(r.R * scale), std::ceil(r.B * scale));
    for (int y = 0; y < g.PixelHeight(); ++y)
      for (int x = 0; x < g.PixelWidth(); ++x)
      {
        const bool inside = drawn.Contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        ASSERT_EQ(g.GetPixel(x, y).A > 0, inside) << x << "," << y << " at scale " << scale;
      }

    c->mColor = IColor(255, 40, 40, 200);
    c->mSpill = 2.0f;
    c->SetDirty(false);
    ASSERT_TRUE(g.OnFrame());
    std::vector<IColor> partial;
    for (int y = 0; y < g.PixelHeight(); ++y)
      for (int x = 0; x < g.PixelWidth(); ++x)
        partial.push_back(g.GetPixel(x, y));
    g.DrawAll();
    size_t i = 0;
    for (int y = 0; y < g.PixelHeight(); ++y)
      for (int x = 0; x < g.PixelWidth(); ++x)
        ASSERT_EQ(partial[i++], g.GetPixel(x, y)) << x << "," << y << " at scale " << scale;
  }
}

// The default text control cuts a text wider than its rectangle with an
// ellipsis and says so.
TEST(ControlClip, TextControlDrawsAWideTextCut)
{
  BareDelegate dlg;
  IGraphics g(dlg, 300, 40);
  g.SetResources(&VelmoraFonts());
  ASSERT_TRUE(g.LoadFont("Verdana Bold", "DejaVuSans-Bold.ttf"));
  const IText text(14.0f, COLOR_BLACK, "Verdana Bold", EAlign::Near);
  auto* c = static_cast<ITextControl*>(g.AttachControl(new ITextControl(IRECT(10, 10, 160, 30), "short", text)));
  EXPECT_TRUE(c->TextFits());
  c->SetStr("a name far too long for a field of one hundred and fifty units");
  EXPECT_FALSE(c->TextFits());
  g.DrawAll();
  // The ink ends before the field does: the ellipsis, not the clip, ended it.
  const IRECT ink = InkBounds(g);
  EXPECT_LE(ink.R, 160.0f);
  EXPECT_GE(ink.R, 140.0f);
  BareDelegate dlg2;
  IGraphics want(dlg2, 300, 40);
  want.SetResources(&VelmoraFonts());
  ASSERT_TRUE(want.LoadFont("Verdana Bold", "DejaVuSans-Bold.ttf"));
  want.DrawText(text, want.EllipsizeText(text, c->GetStr(), 150.0f).c_str(), IRECT(10, 10, 160, 30));
  for (int y = 0; y < g.PixelHeight(); ++y)
    for (int x = 0; x < g.PixelWidth(); ++x)
      ASSERT_EQ(g.GetPixel(x, y), want.GetPixel(x, y)) << x << "," << y;
}
