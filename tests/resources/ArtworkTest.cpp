// The generated artwork: every bitmap the editor loads exists at double
// resolution with the frame count and frame size it expects, and the frames
// that carry meaning differ as they must.
#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "resources/Artwork.h"
#include "resources/Fonts.h"

#include <gtest/gtest.h>

namespace
{
// One row per bitmap the editor loads: the file, its frame count and the size of one frame at
// scale 1. The stored image is twice each size, with the frames stacked vertically, so a 5-frame
// 412x123 strip is 824 wide and 1230 tall.
struct Expected
{
  const char* mFile;
  int mFrames;
  int mFW;
  int mFH;
};

const Expected kTable[] = {
  {"background.png", 1, 650, 470},  {"button_resize.png", 2, 16, 16}, {"pluginmenu.png", 2, 23, 23},
  {"iconupdateavailable.png", 2, 12, 24}, {"act_but1.png", 2, 64, 64},  {"act_but2.png", 2, 64, 64},
  {"act_but3.png", 2, 64, 64},      {"tune_but_a.png", 5, 80, 80},    {"ad_but.png", 2, 44, 44},
  {"tune_but_small.png", 101, 64, 64}, {"led_3.png", 3, 36, 36},      {"led_clip.png", 2, 36, 36},
  {"match.png", 2, 56, 33},         {"tune_box.png", 3, 412, 123},    {"tune_needle.png", 5, 412, 123},
  {"file_load.png", 2, 32, 42},     {"file_save.png", 2, 32, 42},
};

// Mean brightness (0..255, alpha-weighted) of frame `frame` (1-based) drawn
// alone at scale 1.
double FrameBrightness(const IBitmap& bitmap, int frame)
{
  // A throwaway delegate and a canvas of exactly one frame's size, so the frame fills it pixel for
  // pixel and nothing outside the frame enters the mean.
  IEditorDelegate dlg(0);
  IGraphics g(dlg, bitmap.FW(), bitmap.FH());
  g.DrawBitmapFrame(bitmap, g.GetBounds(), frame);
  double sum = 0.0;
  for (int y = 0; y < g.PixelHeight(); ++y)
    for (int x = 0; x < g.PixelWidth(); ++x)
    {
      const IColor c = g.GetPixel(x, y);
      // Weighting by alpha makes a transparent pixel count as black, whatever colour it stores; a
      // white pixel at alpha 128 adds 128.
      sum += (c.R + c.G + c.B) / 3.0 * c.A / 255.0;
    }
  // Dividing by the pixel count keeps the result in 0..255 whatever the frame size.
  return sum / (g.PixelWidth() * g.PixelHeight());
}

// Frames whose pixels differ between a and b (scale 1), as a count.
int DifferentPixels(const IBitmap& bitmap, int a, int b)
{
  IEditorDelegate dlg(0);
  // Two canvases of the same size hold the two frames, so their pixels are compared at the same
  // coordinates.
  IGraphics ga(dlg, bitmap.FW(), bitmap.FH()), gb(dlg, bitmap.FW(), bitmap.FH());
  ga.DrawBitmapFrame(bitmap, ga.GetBounds(), a);
  gb.DrawBitmapFrame(bitmap, gb.GetBounds(), b);
  int n = 0;
  for (int y = 0; y < ga.PixelHeight(); ++y)
    for (int x = 0; x < ga.PixelWidth(); ++x)
      n += !(ga.GetPixel(x, y) == gb.GetPixel(x, y));
  return n;
}

class ArtworkTest : public testing::Test
{
protected:
  // The resources are set before each load so LoadBitmap finds the file among the artwork;
  // `frames` tells it how to slice the strip.
  IBitmap Load(const char* file, int frames)
  {
    mGraphics.SetResources(&VelmoraArtwork());
    return mGraphics.LoadBitmap(file, frames);
  }
  IEditorDelegate mDelegate{0};
  // The tests expect full-size bitmaps from this 10x10 canvas, so its own size plays no part in
  // loading.
  IGraphics mGraphics{mDelegate, 10, 10};
};

TEST_F(ArtworkTest, EveryBitmapHasItsFramesAndFrameSize)
{
  for (const Expected& e : kTable)
  {
    SCOPED_TRACE(e.mFile);
    const IBitmap bitmap = Load(e.mFile, e.mFrames);
    ASSERT_TRUE(bitmap.IsValid());
    // The underlying image is measured in pixels at scale 2, hence the factor of 2 and, in the
    // height, the frame count.
    EXPECT_EQ(bitmap.GetAPIBitmap()->Scale(), 2);
    EXPECT_EQ(bitmap.GetAPIBitmap()->Width(), 2 * e.mFW);
    EXPECT_EQ(bitmap.GetAPIBitmap()->Height(), 2 * e.mFH * e.mFrames);
    EXPECT_EQ(bitmap.FW(), e.mFW);
    EXPECT_EQ(bitmap.FH(), e.mFH);
  }
}

TEST_F(ArtworkTest, EveryFrameOfEveryFilmstripIsItsOwnPicture)
{
  for (const Expected& e : kTable)
  {
    SCOPED_TRACE(e.mFile);
    const IBitmap bitmap = Load(e.mFile, e.mFrames);
    // Each frame is compared only with the next, so 101 frames make 100 comparisons and a
    // single-frame bitmap such as the background is never checked.
    for (int k = 1; k < e.mFrames; ++k)
      EXPECT_GT(DifferentPixels(bitmap, k, k + 1), 0) << "frames " << k << " and " << k + 1;
  }
}

TEST_F(ArtworkTest, LedsAreDarkWhenOffAndBrightWhenOn)
{
  const IBitmap capture = Load("led_3.png", 3);
  // Frame 1 is the off state; the lit frame must be more than twice as bright.
  EXPECT_GT(FrameBrightness(capture, 3), 2.0 * FrameBrightness(capture, 1));
  const IBitmap clip = Load("led_clip.png", 2);
  EXPECT_GT(FrameBrightness(clip, 2), 2.0 * FrameBrightness(clip, 1));
}

// A file button that is off shows a dimmed face: darker overall and its
// icon far less bright than when it takes clicks.
TEST_F(ArtworkTest, FileButtonsAreDimmedWhenOff)
{
  for (const char* file : {"file_load.png", "file_save.png"})
  {
    const IBitmap face = Load(file, 2);
    EXPECT_LT(FrameBrightness(face, 2), 0.7 * FrameBrightness(face, 1)) << file;
  }
}

TEST_F(ArtworkTest, NeedleLiesOnATransparentGround)
{
  const IBitmap needle = Load("tune_needle.png", 5);
  IEditorDelegate dlg(0);
  for (int k = 1; k <= 5; ++k)
  {
    // A fresh canvas for each frame keeps the pixels of one frame out of the next frame's count.
    IGraphics g(dlg, 412, 123);
    g.DrawBitmapFrame(needle, g.GetBounds(), k);
    int opaque = 0;
    for (int y = 0; y < g.PixelHeight(); ++y)
      for (int x = 0; x < g.PixelWidth(); ++x)
        opaque += g.GetPixel(x, y).A > 0;
    EXPECT_GT(opaque, 100) << "frame " << k << " shows a needle";
    // 412 * 123 is 50676, so at most 5067 pixels may be opaque.
    EXPECT_LT(opaque, 412 * 123 / 10) << "frame " << k << " leaves the box visible";
  }
}

TEST_F(ArtworkTest, FontsAreEmbeddedUnderTheirOwnNames)
{
  for (const char* name : {"Roboto-Regular.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
  {
    const SResource* font = VelmoraFonts().Find(name);
    ASSERT_NE(font, nullptr) << name;
    // A file of 50000 bytes or fewer fails, whatever its header says.
    EXPECT_GT(font->mSize, 50000u);
    // TrueType outlines start with version 1.0.
    EXPECT_EQ(font->mData[0], 0);
    EXPECT_EQ(font->mData[1], 1);
  }
}
} // namespace
