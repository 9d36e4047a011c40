// Pixels of the Cairo back end: primitives and blends at draw scales 1 and 2
// against computed expectations, filmstrip frames at every scale, bitmap
// resolution and caching, and text placement by its measured ink.
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr IColor kRed(255, 255, 0, 0);
constexpr IColor kGreen(255, 0, 255, 0);
constexpr IColor kBlue(255, 0, 0, 255);

struct DrawScaleTest : testing::TestWithParam<float>
{
  BareDelegate mDelegate;
  IGraphics mGraphics{mDelegate, 40, 30, 60, GetParam()};
  float S() const { return GetParam(); }
  // The pixel at editor point (x, y) + half a pixel.
  IColor At(float x, float y) const
  {
    return mGraphics.GetPixel(static_cast<int>(std::floor(x * S())), static_cast<int>(std::floor(y * S())));
  }
};

TEST_P(DrawScaleTest, ImageHasTheScaledSize)
{
  EXPECT_EQ(mGraphics.PixelWidth(), static_cast<int>(40 * S()));
  EXPECT_EQ(mGraphics.PixelHeight(), static_cast<int>(30 * S()));
}

TEST_P(DrawScaleTest, FillRectCoversExactlyItsPixels)
{
  mGraphics.FillRect(kRed, IRECT(5, 4, 15, 10));
  for (int y = 0; y < mGraphics.PixelHeight(); ++y)
    for (int x = 0; x < mGraphics.PixelWidth(); ++x)
    {
      const bool inside = x >= 5 * S() && x < 15 * S() && y >= 4 * S() && y < 10 * S();
      ASSERT_EQ(mGraphics.GetPixel(x, y), inside ? kRed : COLOR_TRANSPARENT) << x << "," << y;
    }
}

TEST_P(DrawScaleTest, DrawRectStrokesOnlyItsBorderOfTheGivenThickness)
{
  mGraphics.DrawRect(kBlue, IRECT(4, 4, 24, 20), nullptr, 2.0f);
  EXPECT_EQ(At(4.2f, 10), kBlue);       // left border
  EXPECT_EQ(At(5.8f, 10), kBlue);       // still within 2 units
  EXPECT_EQ(At(6.5f, 10), COLOR_TRANSPARENT); // inside
  EXPECT_EQ(At(23.5f, 10), kBlue);      // right border
  EXPECT_EQ(At(24.2f, 10), COLOR_TRANSPARENT); // outside
  EXPECT_EQ(At(12, 4.5f), kBlue);
  EXPECT_EQ(At(12, 19.5f), kBlue);
  EXPECT_EQ(At(12, 12), COLOR_TRANSPARENT);
}

TEST_P(DrawScaleTest, RoundRectLeavesItsCornersOpen)
{
  mGraphics.FillRoundRect(kGreen, IRECT(0, 0, 30, 20), 6.0f);
  EXPECT_EQ(At(0.2f, 0.2f), COLOR_TRANSPARENT);
  EXPECT_EQ(At(29.7f, 19.7f), COLOR_TRANSPARENT);
  EXPECT_EQ(At(15, 10), kGreen);
  EXPECT_EQ(At(0.5f, 10), kGreen); // straight edge
  EXPECT_EQ(At(15, 0.5f), kGreen);

  mGraphics.DrawRoundRect(kRed, IRECT(0, 0, 30, 20), 6.0f, nullptr, 1.0f);
  EXPECT_EQ(At(15, 0.5f), kRed);
  EXPECT_EQ(At(15, 10), kGreen);
}

TEST_P(DrawScaleTest, PathFillFillsEveryQueuedShape)
{
  mGraphics.PathClear();
  mGraphics.PathRect(IRECT(0, 0, 5, 5));
  mGraphics.PathRoundRect(IRECT(20, 10, 30, 20), 2.0f);
  mGraphics.PathFill(kBlue);
  EXPECT_EQ(At(2, 2), kBlue);
  EXPECT_EQ(At(25, 15), kBlue);
  EXPECT_EQ(At(10, 10), COLOR_TRANSPARENT);
  // The path was consumed: a second fill draws nothing new.
  mGraphics.PathFill(kRed);
  EXPECT_EQ(At(2, 2), kBlue);
}

// Source over with weight w on an opaque ground: c = w*src + (1-w)*dst.
TEST_P(DrawScaleTest, BlendsCombineWithTheGround)
{
  struct Case
  {
    IBlend mBlend;
    IColor mSource;
    IColor mExpected;
  };
  const Case cases[] = {
    {IBlend(EBlend::Default, 0.5f), kRed, IColor(255, 128, 0, 127)},
    {IBlend(EBlend::Default, 1.0f), IColor(128, 0, 255, 0), IColor(255, 0, 128, 127)},
    {IBlend(EBlend::Clobber, 1.0f), IColor(128, 0, 255, 0), IColor(128, 0, 255, 0)},
    {IBlend(EBlend::Add, 1.0f), kRed, IColor(255, 255, 0, 255)},
  };
  for (const Case& c : cases)
  {
    mGraphics.FillRect(kBlue, mGraphics.GetBounds(), nullptr);
    mGraphics.FillRect(c.mSource, IRECT(10, 10, 20, 20), &c.mBlend);
    const IColor got = At(15, 15);
    EXPECT_EQ(got.A, c.mExpected.A);
    EXPECT_NEAR(got.R, c.mExpected.R, 2);
    EXPECT_NEAR(got.G, c.mExpected.G, 2);
    EXPECT_NEAR(got.B, c.mExpected.B, 2);
    EXPECT_EQ(At(5, 5), kBlue);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, DrawScaleTest, testing::Values(1.0f, 2.0f));

// A filmstrip whose frames are flat colours, drawn frame by frame: every
// pixel of the destination shows its own frame's colour and nothing of a
// neighbour, and nothing lands outside.
struct FilmstripTest : testing::TestWithParam<float>
{
};

TEST_P(FilmstripTest, EveryFrameLandsWholeWithoutBleeding)
{
  const float s = GetParam();
  const std::vector<IColor> colors = {kRed, kGreen, kBlue, IColor(255, 255, 255, 0), IColor(255, 255, 0, 255)};
  // Frames of 13 x 7 editor units, stored at double resolution.
  const auto png = FlatFilmstripPng(colors, 26, 14);
  BareDelegate dlg;
  IGraphics g(dlg, 60, 40, 60, s);
  const IBitmap bitmap = g.LoadBitmapFromPNG(png.data(), png.size(), 5, false, 2, "strip");
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.W(), 13);
  EXPECT_EQ(bitmap.H(), 35);
  EXPECT_EQ(bitmap.FH(), 7);

  for (int k = 0; k < 5; ++k)
  {
    g.FillRect(COLOR_BLACK, g.GetBounds(), nullptr);
    const IRECT dest(11, 9, 24, 16);
    g.DrawBitmap(bitmap, dest, 0, k * bitmap.FH());
    const int x0 = static_cast<int>(std::lround(dest.L * s)), y0 = static_cast<int>(std::lround(dest.T * s));
    const int w = static_cast<int>(std::lround(13 * s)), h = static_cast<int>(std::lround(7 * s));
    for (int y = y0 - 2; y < y0 + h + 2; ++y)
      for (int x = x0 - 2; x < x0 + w + 2; ++x)
      {
        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        ASSERT_EQ(g.GetPixel(x, y), inside ? colors[static_cast<size_t>(k)] : COLOR_BLACK)
          << "scale " << s << " frame " << k + 1 << " at " << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, FilmstripTest, testing::Values(0.5f, 1.0f, 2.0f, 3.0f));

TEST(BitmapTest, ResampledFramesAreCachedPerScale)
{
  const auto png = FlatFilmstripPng({kRed, kGreen}, 20, 20);
  BareDelegate dlg;
  IGraphics g(dlg, 40, 40, 60, 1.5f);
  const IBitmap bitmap = g.LoadBitmapFromPNG(png.data(), png.size(), 2, false, 2, "strip");
  for (int i = 0; i < 5; ++i)
    g.DrawBitmap(bitmap, IRECT(0, 0, 10, 10), 0, 10 * (i % 2));
  EXPECT_EQ(bitmap.GetAPIBitmap()->NResamples(), 1);
  g.Resize(40, 40, 2.5f);
  g.DrawBitmap(bitmap, IRECT(0, 0, 10, 10), 0, 0);
  g.DrawBitmap(bitmap, IRECT(0, 0, 10, 10), 0, 10);
  EXPECT_EQ(bitmap.GetAPIBitmap()->NResamples(), 2);
}

TEST(BitmapTest, LoadBitmapReadsTheDoubleResolutionResourceAndReportsHalfSize)
{
  const auto png = FlatFilmstripPng({kRed, kGreen, kBlue}, 48, 32);
  const SResource items[] = {{"knob@2x.png", png.data(), png.size()}, {"bad@2x.png", png.data(), 10}};
  const SResourceTable table{items, 2};
  BareDelegate dlg;
  IGraphics g(dlg, 40, 40);
  g.SetResources(&table);
  const IBitmap bitmap = g.LoadBitmap("knob.png", 3, false);
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.W(), 24);
  EXPECT_EQ(bitmap.H(), 48);
  EXPECT_EQ(bitmap.FW(), 24);
  EXPECT_EQ(bitmap.FH(), 16);
  EXPECT_FALSE(g.LoadBitmap("missing.png", 1).IsValid());
  EXPECT_FALSE(g.LoadBitmap("bad.png", 1).IsValid());
}

TEST(FontTest, FontsLoadFromEmbeddedBytesOnly)
{
  BareDelegate dlg;
  IGraphics g(dlg, 40, 40);
  g.SetResources(&VelmoraFonts());
  EXPECT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  EXPECT_TRUE(g.LoadFont("Verdana Bold", "DejaVuSans-Bold.ttf"));
  EXPECT_FALSE(g.LoadFont("None", "verdana.ttf"));
  const unsigned char garbage[64] = {1, 2, 3};
  EXPECT_FALSE(g.LoadFont("Garbage", garbage, sizeof garbage));
}

// Text placed by each of the nine alignments: the ink lies against the
// named edges (within the font's side bearings) and is centred where asked.
struct TextAlignTest : testing::TestWithParam<std::tuple<EAlign, EVAlign, float>>
{
};

TEST_P(TextAlignTest, InkSitsWhereTheAlignmentPutsIt)
{
  const auto [align, valign, scale] = GetParam();
  BareDelegate dlg;
  IGraphics g(dlg, 200, 80, 60, scale);
  g.SetResources(&VelmoraFonts());
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  const IText text(20.0f, COLOR_BLACK, "Roboto-Regular", align, valign);
  const IRECT box(20, 10, 180, 70);
  g.DrawText(text, "HEXAGON", box);
  const IRECT ink = InkBounds(g).GetScaled(1.0f / scale);
  ASSERT_FALSE(ink.Empty());
  EXPECT_GE(ink.L, box.L);
  EXPECT_LE(ink.R, box.R);
  EXPECT_GE(ink.T, box.T);
  EXPECT_LE(ink.B, box.B);

  // Capitals: ink height is the cap height, about 0.71 em in Roboto.
  // Round letters overshoot a little, and anti-aliasing adds up to a pixel
  // at each end.
  EXPECT_NEAR(ink.H(), 0.73f * 20.0f, 0.5f + 2.0f / scale);
  const float tolerance = 1.5f + 1.0f / scale;
  switch (align)
  {
  case EAlign::Near: EXPECT_NEAR(ink.L, box.L, tolerance); break;
  case EAlign::Center: EXPECT_NEAR(ink.MW(), box.MW(), 1.0f); break;
  case EAlign::Far: EXPECT_NEAR(ink.R, box.R, tolerance); break;
  }
  // Vertically the line box (ascent + descent) is aligned; capitals sit
  // below the ascent's top and above the descent.
  IRECT line = box;
  g.MeasureText(text, "HEXAGON", line);
  switch (valign)
  {
  case EVAlign::Top: EXPECT_NEAR(line.T, box.T, 0.01f); break;
  case EVAlign::Middle: EXPECT_NEAR(line.MH(), box.MH(), 0.01f); break;
  case EVAlign::Bottom: EXPECT_NEAR(line.B, box.B, 0.01f); break;
  }
  EXPECT_GT(ink.T, line.T);
  EXPECT_LT(ink.B, line.B);
  EXPECT_NEAR(ink.L, line.L, tolerance);
  EXPECT_NEAR(ink.R, line.R, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Alignments, TextAlignTest,
                         testing::Combine(testing::Values(EAlign::Near, EAlign::Center, EAlign::Far),
                                          testing::Values(EVAlign::Top, EVAlign::Middle, EVAlign::Bottom),
                                          testing::Values(1.0f, 2.0f)));
} // namespace
