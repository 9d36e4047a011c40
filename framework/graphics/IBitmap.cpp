/*
 * Implements APIBitmap, which owns a cairo image surface and a cache of resampled copies keyed by
 * draw scale, frame count and frame direction. GetScaled works out each frame's target size from
 * the stored resolution. When no size changes, it caches a new reference to the original surface.
 * Otherwise it copies each frame into its own surface and paints it scaled into that frame's slot
 * of a new surface. The destructor destroys every cached surface, which releases those extra
 * references too.
 */
#include "framework/graphics/IBitmap.h"

#include <cmath>
#include <cstring>

// A scale below 1 is raised to 1, so the divisions by mScale never divide by zero.
APIBitmap::APIBitmap(cairo_surface_t* surface, int scale) : mSurface(surface), mScale(scale < 1 ? 1 : scale) {}

APIBitmap::~APIBitmap()
{
  for (auto& entry : mScaled)
    cairo_surface_destroy(entry.second);
  cairo_surface_destroy(mSurface);
}

int APIBitmap::Width() const
{
  return cairo_image_surface_get_width(mSurface);
}

int APIBitmap::Height() const
{
  return cairo_image_surface_get_height(mSurface);
}

namespace
{
// A copy of one frame into its own surface, so that resampling it can never
// read a neighbour's pixels.
cairo_surface_t* CopyFrame(cairo_surface_t* src, int x, int y, int w, int h)
{
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Flushing before reading the raw data makes pending drawing visible; ARGB32 pixels are 4 bytes
  // and rows advance by each surface's own stride.
  cairo_surface_flush(src);
  const unsigned char* srcData = cairo_image_surface_get_data(src);
  const int srcStride = cairo_image_surface_get_stride(src);
  unsigned char* dstData = cairo_image_surface_get_data(frame);
  const int dstStride = cairo_image_surface_get_stride(frame);
  for (int row = 0; row < h; ++row)
    std::memcpy(dstData + row * dstStride, srcData + (y + row) * srcStride + x * 4, static_cast<size_t>(w) * 4);
  // Tells cairo the pixels were written directly, so it drops anything it cached about them.
  cairo_surface_mark_dirty(frame);
  return frame;
}
} // namespace

cairo_surface_t* APIBitmap::GetScaled(float drawScale, int nFrames, bool framesAreHorizontal) const
{
  const auto key = std::make_tuple(drawScale, nFrames, framesAreHorizontal);
  if (auto it = mScaled.find(key); it != mScaled.end())
    return it->second;

  const int n = nFrames < 1 ? 1 : nFrames;
  // Frame sizes in stored pixels; integer division drops any pixels left over past n whole frames.
  const int srcFW = framesAreHorizontal ? Width() / n : Width();
  const int srcFH = framesAreHorizontal ? Height() : Height() / n;
  const double factor = static_cast<double>(drawScale) / mScale;
  // Example: stored at scale 2, a 200-pixel frame drawn at 1.5 becomes round(200 / 2 x 1.5) = 150
  // pixels, never below 1.
  const int dstFW = std::max(1, static_cast<int>(std::lround(srcFW / static_cast<double>(mScale) * drawScale)));
  const int dstFH = std::max(1, static_cast<int>(std::lround(srcFH / static_cast<double>(mScale) * drawScale)));

  // At the stored resolution the image itself serves.
  if (dstFW == srcFW && dstFH == srcFH)
  {
    // Taking a reference balances the destroy that the destructor applies to every cached entry.
    cairo_surface_t* same = cairo_surface_reference(mSurface);
    mScaled.emplace(key, same);
    return same;
  }

  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, framesAreHorizontal ? dstFW * n : dstFW,
                                                    framesAreHorizontal ? dstFH : dstFH * n);
  cairo_t* cr = cairo_create(dst);
  for (int k = 0; k < n; ++k)
  {
    const int sx = framesAreHorizontal ? k * srcFW : 0;
    const int sy = framesAreHorizontal ? 0 : k * srcFH;
    const int dx = framesAreHorizontal ? k * dstFW : 0;
    const int dy = framesAreHorizontal ? 0 : k * dstFH;
    cairo_surface_t* frame = CopyFrame(mSurface, sx, sy, srcFW, srcFH);
    cairo_save(cr);
    // The clip keeps the padded edges from spilling into neighbouring frame slots.
    cairo_rectangle(cr, dx, dy, dstFW, dstFH);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    // Each axis uses the ratio of the rounded sizes, so the frame fills its slot exactly.
    cairo_scale(cr, static_cast<double>(dstFW) / srcFW, static_cast<double>(dstFH) / srcFH);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Padding repeats the frame's own edge pixels instead of fading to
    // transparent at the border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Shrinking (factor below 1, such as draw scale 1 on a scale-2 image) uses the GOOD filter;
    // enlarging uses bilinear.
    cairo_pattern_set_filter(pattern, factor < 1.0 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    // SOURCE replaces the destination pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(frame);
  }
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  mScaled.emplace(key, dst);
  // Only real resamples are counted, because the same-size path returns earlier.
  ++mNResamples;
  return dst;
}
