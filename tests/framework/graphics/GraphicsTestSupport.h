#pragma once
// Helpers for the graphics tests: a bare delegate, PNG bytes made with
// Cairo, and ink bounds of a rendered image.

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "resources/Fonts.h"

#include <cairo.h>

#include <vector>

inline std::vector<unsigned char> SurfaceToPng(cairo_surface_t* surface)
{
  std::vector<unsigned char> bytes;
  cairo_surface_write_to_png_stream(
    surface,
    [](void* closure, const unsigned char* data, unsigned int length) {
      auto* out = static_cast<std::vector<unsigned char>*>(closure);
      out->insert(out->end(), data, data + length);
      return CAIRO_STATUS_SUCCESS;
    },
    &bytes);
  return bytes;
}

// A vertical filmstrip of `colors.size()` frames of fw x fh pixels, each one
// flat colour (opaque).
inline std::vector<unsigned char> FlatFilmstripPng(const std::vector<IColor>& colors, int fw, int fh)
{
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fw, fh * static_cast<int>(colors.size()));
  cairo_t* cr = cairo_create(s);
  for (size_t k = 0; k < colors.size(); ++k)
  {
    cairo_set_source_rgba(cr, colors[k].R / 255.0, colors[k].G / 255.0, colors[k].B / 255.0, colors[k].A / 255.0);
    cairo_rectangle(cr, 0, static_cast<double>(k) * fh, fw, fh);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  auto png = SurfaceToPng(s);
  cairo_surface_destroy(s);
  return png;
}

// Pixel bounds (x0, y0, x1, y1 exclusive) of every pixel with alpha above
// `threshold`; empty when there is none.
inline IRECT InkBounds(const IGraphics& g, int threshold = 40)
{
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = 0; y < g.PixelHeight(); ++y)
    for (int x = 0; x < g.PixelWidth(); ++x)
      if (g.GetPixel(x, y).A > threshold)
      {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
  if (x1 < 0) return IRECT();
  return IRECT(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1));
}

// A delegate with a handful of parameters and no plug-in behind it.
class BareDelegate : public IEditorDelegate
{
public:
  BareDelegate() : IEditorDelegate(4)
  {
    GetParam(0)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(1)->InitEnum("Mode", 0, {"A", "B", "C"});
    GetParam(2)->InitInt("Steps", 0, 0, 10);
    GetParam(3)->InitDouble("Mix", 100.0, 0.0, 100.0, 0.1, "%");
  }
};
