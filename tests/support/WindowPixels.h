#pragma once
// Compares a window's captured pixels with a graphics context's own drawing.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/graphics/IGraphics.h"

// The largest difference of one colour channel between `pixels` (w × h, as
// 0xRRGGBB) and `g`'s pixels; the caller checks the sizes agree.
inline int WorstPixelDifference(const std::vector<unsigned int>& pixels, int w, int h, IGraphics& g)
{
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const IColor c = g.GetPixel(x, y);
      const unsigned int p = pixels[static_cast<size_t>(y * w + x)];
      worst = std::max({worst, std::abs(c.R - static_cast<int>((p >> 16) & 0xFF)),
                        std::abs(c.G - static_cast<int>((p >> 8) & 0xFF)), std::abs(c.B - static_cast<int>(p & 0xFF))});
    }
  return worst;
}
