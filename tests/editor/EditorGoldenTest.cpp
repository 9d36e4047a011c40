// Golden screenshots of the real editor with its own artwork, at scales 1 and
// 2 in the three activity states. VELMORA_UPDATE_GOLDEN=1 rewrites them (look
// at every one before committing it).
#include "framework/graphics/IGraphics.h"
#include "plugin/Velmora3Fixture.h"
#include "tools/velmora_render/EditorShot.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Resolves golden images under VELMORA_SOURCE_DIR when it is set, else relative to the working
// directory, so a run elsewhere without the variable fails at the PNG load below.
std::string GoldenPath(const std::string& name)
{
  const char* root = std::getenv("VELMORA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/editor/golden/" + name;
}

// Reads the 32-bit pixel at (x, y): row y starts y strides into the data and each pixel takes four
// bytes. The bytes stay in host order, which is harmless because the comparison only splits both
// surfaces into bytes the same way.
uint32_t Pixel(cairo_surface_t* s, int x, int y)
{
  uint32_t px;
  std::memcpy(&px, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
  return px;
}
} // namespace

class EditorGolden : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(EditorGolden, MatchesTheStoredScreenshot)
{
  const auto [scale, activity] = GetParam();
  CTempDataFolder folder;
  SEditorShotState state;
  state.mActivity = activity;
  state.mReferenceMode = 2;
  state.mDigital = true;
  // The capture is valid in activity states 0 and 2 and invalid in state 1.
  state.mCaptureValid = activity != 1;
  CEditorShot shot(state, static_cast<float>(scale));
  ASSERT_NE(shot.Graphics(), nullptr);
  const std::string name = "editor_s" + std::to_string(scale) + "_a" + std::to_string(activity) + ".png";
  // In update mode the shot is written and the case is skipped, so no comparison runs against the
  // file just written.
  if (std::getenv("VELMORA_UPDATE_GOLDEN"))
  {
    ASSERT_TRUE(shot.Write(GoldenPath(name)));
    GTEST_SKIP() << "rewrote " << name;
  }
  shot.Graphics()->DrawAll();
  cairo_surface_t* got = shot.Graphics()->GetSurface();
  cairo_surface_t* want = cairo_image_surface_create_from_png(GoldenPath(name).c_str());
  ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << name;
  // Flushes pending drawing so the raw data that Pixel reads holds the finished frame.
  cairo_surface_flush(got);
  const int w = cairo_image_surface_get_width(got), h = cairo_image_surface_get_height(got);
  ASSERT_EQ(w, 650 * scale);
  ASSERT_EQ(cairo_image_surface_get_width(want), w);
  ASSERT_EQ(cairo_image_surface_get_height(want), h);
  // Small differences of glyph rasterisation are tolerated; anything that
  // moves, recolours or swaps a frame is not.
  long off = 0;
  double sum = 0.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const uint32_t a = Pixel(got, x, y), b = Pixel(want, x, y);
      int worst = 0;
      // All four bytes count, alpha included; worst keeps the largest byte difference of the pixel
      // and sum totals every byte difference.
      for (int shift = 0; shift < 32; shift += 8)
      {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
        worst = std::max(worst, d);
        sum += d;
      }
      off += worst > 24 ? 1 : 0;
    }
  cairo_surface_destroy(want);
  // A pixel is off when any byte differs by more than 24. At most one pixel in 2000 may be off:
  // 650 by 470 allows 305500 / 2000 = 152 in integer division.
  EXPECT_LE(off, static_cast<long>(w) * h / 2000) << name << ": pixels that differ";
  // Mean difference per byte over all 4 * w * h bytes must stay below half a step.
  EXPECT_LT(sum / (4.0 * w * h), 0.5) << name << ": mean difference";
}

// Six cases, scales 1 and 2 crossed with activity states 0, 1 and 2, each with its own file such
// as editor_s2_a1.png.
INSTANTIATE_TEST_SUITE_P(ScalesAndStates, EditorGolden,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(0, 1, 2)));
