// IGraphics: the drawing half (surface, fonts and bitmaps from the resource
// table, size and scale, Cairo primitives, text). The control list, event
// dispatch, frame clock and services are in IGraphicsControls.cpp.
#include "framework/graphics/IGraphics.h"

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IOverlays.h"
#include "framework/graphics/IServices.h"
#include "framework/os/CodePage.h"
#include "parameters/IParam.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// One FreeType library for the process: cairo may keep a font face (and with
// it the FreeType face) alive after the context that loaded it has gone.
FT_Library FreeType()
{
  // A function-local static, so FreeType is initialised once, on first use; if FT_Init_FreeType
  // fails the handle stays null and LoadFont returns false.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    return lib;
  }();
  return library;
}

// Serialises FreeType calls on the shared library: face creation in LoadFont and face release in
// DoneFace, which cairo may run whenever its font face dies.
std::mutex& FreeTypeMutex()
{
  static std::mutex mutex;
  return mutex;
}

// Only this object's address serves as the user-data key; its contents are never read.
const cairo_user_data_key_t kFaceKey{};

// The destroy callback cairo runs when the last reference to the font face goes, releasing the
// FreeType face it wraps.
void DoneFace(void* face)
{
  std::lock_guard lock(FreeTypeMutex());
  FT_Done_Face(static_cast<FT_Face>(face));
}

// A read cursor over an in-memory PNG for cairo's stream reader.
struct SPngReader
{
  const unsigned char* mData;
  size_t mSize;
  size_t mPos = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
  auto* reader = static_cast<SPngReader*>(closure);
  // Written as remaining bytes against length so that the check cannot wrap around; a short read
  // makes cairo fail the decode.
  if (reader->mSize - reader->mPos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->mData + reader->mPos, length);
  reader->mPos += length;
  return CAIRO_STATUS_SUCCESS;
}

std::string DoubleResolutionName(const char* fileName)
{
  std::string name(fileName);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}
} // namespace

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
  : mDelegate(dlg), mWidth(w), mHeight(h), mFPS(fps > 0 ? fps : 60), mDrawScale(scale > 0.0f ? scale : 1.0f),
    mMinWidth(w / 2), mMaxWidth(w * 2), mMinHeight(h / 2), mMaxHeight(h * 2)
{
  mMessageBoxes = std::make_unique<IMessageBoxControl>(*this);
  CreateSurface();
}

IGraphics::~IGraphics()
{
  // Overlays and controls go before the fonts, context and surface, so nothing that draws outlives
  // them.
  mMessageBoxes.reset();
  mPopupControl.reset();
  mTextEntry.reset();
  mCornerResizer.reset();
  mControls.clear();
  for (auto& font : mFonts)
    cairo_font_face_destroy(font.second);
  if (mContext) cairo_destroy(mContext);
  if (mSurface) cairo_surface_destroy(mSurface);
}

int IGraphics::ScaledPixels(int units, float scale)
{
  // Rounds to the nearest pixel, e.g. 301 units at scale 1.5 gives 452.
  return static_cast<int>(std::lround(units * (scale > 0.0f ? scale : 1.0f)));
}

int IGraphics::PixelWidth() const
{
  return ScaledPixels(mWidth, mDrawScale);
}

int IGraphics::PixelHeight() const
{
  return ScaledPixels(mHeight, mDrawScale);
}

void IGraphics::CreateSurface()
{
  if (mContext) cairo_destroy(mContext);
  if (mSurface) cairo_surface_destroy(mSurface);
  mContext = nullptr;
  // Sized in device pixels; the cairo_scale below lets every drawing call work in editor units.
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PixelWidth(), PixelHeight());
  if (cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
    // On failure both surface and context stay null, which every drawing method checks, and the
    // next Resize tries again.
    return;
  }
  mContext = cairo_create(mSurface);
  cairo_scale(mContext, mDrawScale, mDrawScale);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // Unhinted, unrounded metrics keep text widths proportional to the draw scale.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(mContext, options);
  cairo_font_options_destroy(options);
}

bool IGraphics::WritePNG(const char* path) const
{
  return mSurface && cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

IColor IGraphics::GetPixel(int x, int y) const
{
  // Coordinates are device pixels; anything outside the surface reads as transparent.
  if (!mSurface || x < 0 || y < 0 || x >= PixelWidth() || y >= PixelHeight()) return COLOR_TRANSPARENT;
  // Flushing makes pending cairo drawing visible in the raw buffer.
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  uint32_t px;
  std::memcpy(&px, data + y * stride + x * 4, 4);
  const int a = static_cast<int>(px >> 24);
  // ARGB32 stores premultiplied colour, so each channel is divided back with rounding: c 64 at
  // alpha 128 gives (16320 + 64) / 128 = 128.
  auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
  return IColor(a, unpremultiply((px >> 16) & 0xff), unpremultiply((px >> 8) & 0xff), unpremultiply(px & 0xff));
}

// --- Resources ---

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
  const SResource* res = mResources ? mResources->Find(fileName) : nullptr;
  return res && LoadFont(fontID, res->mData, res->mSize);
}

bool IGraphics::LoadFont(const char* fontID, const unsigned char* data, size_t size)
{
  // An ID already loaded returns true without reading the new data.
  if (mFonts.count(fontID)) return true;
  FT_Face face = nullptr;
  {
    std::lock_guard lock(FreeTypeMutex());
    // FreeType reads the face from the buffer in place, so data must outlive the face; resource
    // table data is passed as is.
    if (!FreeType() || FT_New_Memory_Face(FreeType(), data, static_cast<FT_Long>(size), 0, &face) != 0) return false;
  }
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  // Attaching the face as user data ties its release to the cairo face's own lifetime.
  if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(cairoFace);
    // The user data never attached, so cairo will not release the FreeType face and it is freed
    // here.
    DoneFace(face);
    return false;
  }
  mFonts.emplace(fontID, cairoFace);
  return true;
}

cairo_font_face_t* IGraphics::GetFontFace(const std::string& fontID) const
{
  auto it = mFonts.find(fontID);
  return it == mFonts.end() ? nullptr : it->second;
}

IBitmap IGraphics::LoadBitmap(const char* fileName, int nStates, bool framesAreHorizontal, int)
{
  const std::string name = DoubleResolutionName(fileName);
  // Only the @2x variant is looked up and it is loaded at scale 2; the last argument is unused.
  const SResource* res = mResources ? mResources->Find(name) : nullptr;
  if (!res) return IBitmap();
  return LoadBitmapFromPNG(res->mData, res->mSize, nStates, framesAreHorizontal, 2, fileName);
}

IBitmap IGraphics::LoadBitmapFromPNG(const unsigned char* data, size_t size, int nStates, bool framesAreHorizontal,
                                     int scale, const char* name)
{
  SPngReader reader{data, size};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(surface);
    return IBitmap();
  }
  // Other PNG formats are repainted into ARGB32 so that drawing and pixel reading deal with one
  // format.
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
  {
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                       cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    surface = argb;
  }
  return IBitmap(std::make_shared<APIBitmap>(surface, scale), nStates, framesAreHorizontal, name);
}

// --- Size and scale ---

void IGraphics::SetSizeConstraints(int minW, int maxW, int minH, int maxH)
{
  // Each pair is put in order whatever order the arguments come in.
  mMinWidth = std::min(minW, maxW);
  mMaxWidth = std::max(minW, maxW);
  mMinHeight = std::min(minH, maxH);
  mMaxHeight = std::max(minH, maxH);
}

void IGraphics::SetScaleConstraints(float lo, float hi)
{
  mMinScale = std::min(lo, hi);
  mMaxScale = std::max(lo, hi);
}

void IGraphics::Resize(int w, int h, float scale)
{
  w = std::clamp(w, mMinWidth, mMaxWidth);
  h = std::clamp(h, mMinHeight, mMaxHeight);
  scale = std::clamp(scale, mMinScale, mMaxScale);
  // A call with unchanged values is skipped only while a surface exists, so a surface that failed
  // earlier is created again.
  if (w == mWidth && h == mHeight && scale == mDrawScale && mSurface) return;
  mWidth = w;
  mHeight = h;
  mDrawScale = scale;
  CreateSurface();
  // Every OnResize runs before the optional LayoutUI, and every OnRescale after it; the corner
  // resizer goes first each time.
  if (mCornerResizer) mCornerResizer->OnResize();
  for (auto& c : mControls)
    c->OnResize();
  if (mLayoutOnResize) mDelegate.LayoutUI();
  if (mCornerResizer) mCornerResizer->OnRescale();
  for (auto& c : mControls)
    c->OnRescale();
  SetAllControlsDirty();
}

// --- Drawing ---

void IGraphics::ApplyBlend(const IBlend* blend)
{
  // A null blend draws with the normal OVER operator.
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  if (blend)
  {
    switch (blend->mMethod)
    {
    case EBlend::Default: op = CAIRO_OPERATOR_OVER; break;
    case EBlend::Clobber: op = CAIRO_OPERATOR_SOURCE; break;
    case EBlend::Add: op = CAIRO_OPERATOR_ADD; break;
    case EBlend::Multiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    }
  }
  cairo_set_operator(mContext, op);
}

void IGraphics::SetColor(const IColor& color, const IBlend* blend)
{
  // The blend weight multiplies the colour's alpha, limited to 0..1.
  const double weight = blend ? std::clamp(blend->mWeight, 0.0f, 1.0f) : 1.0;
  cairo_set_source_rgba(mContext, color.R / 255.0, color.G / 255.0, color.B / 255.0, color.A / 255.0 * weight);
  ApplyBlend(blend);
}

void IGraphics::PathClear()
{
  if (mContext) cairo_new_path(mContext);
}

void IGraphics::PathRect(const IRECT& r)
{
  if (mContext) cairo_rectangle(mContext, r.L, r.T, r.W(), r.H());
}

void IGraphics::PathRoundRect(const IRECT& r, float cr)
{
  if (!mContext) return;
  // The radius is limited to half the shorter side: a 20x10 rectangle with radius 8 uses 5; 0 or
  // less draws a plain rectangle.
  cr = std::min({cr, r.W() * 0.5f, r.H() * 0.5f});
  if (cr <= 0.0f)
  {
    PathRect(r);
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  // A new sub-path keeps the first arc from joining earlier path points; the corners run clockwise
  // from the top right.
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, r.R - cr, r.T + cr, cr, -kPi / 2, 0);
  cairo_arc(mContext, r.R - cr, r.B - cr, cr, 0, kPi / 2);
  cairo_arc(mContext, r.L + cr, r.B - cr, cr, kPi / 2, kPi);
  cairo_arc(mContext, r.L + cr, r.T + cr, cr, kPi, 3 * kPi / 2);
  cairo_close_path(mContext);
}

void IGraphics::PathFill(const IColor& color, const IBlend* blend)
{
  if (!mContext) return;
  // Save and restore keep the colour and operator from leaking into later drawing.
  cairo_save(mContext);
  SetColor(color, blend);
  cairo_fill(mContext);
  cairo_restore(mContext);
}

void IGraphics::PathStroke(const IColor& color, float thickness, const IBlend* blend)
{
  if (!mContext) return;
  cairo_save(mContext);
  SetColor(color, blend);
  cairo_set_line_width(mContext, thickness);
  cairo_stroke(mContext);
  cairo_restore(mContext);
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  PathClear();
  PathRect(bounds);
  PathFill(color, blend);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend)
{
  PathClear();
  PathRoundRect(bounds, cornerRadius);
  PathFill(color, blend);
}

// Strokes lie inside the rectangle, so a frame of thickness t covers exactly
// the t-wide border of `bounds`.
void IGraphics::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  const float h = 0.5f * thickness;
  PathClear();
  PathRect(IRECT(bounds.L + h, bounds.T + h, bounds.R - h, bounds.B - h));
  PathStroke(color, thickness, blend);
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend,
                              float thickness)
{
  const float h = 0.5f * thickness;
  PathClear();
  // The radius shrinks by half the stroke width so that the stroke's outer edge keeps the
  // requested radius.
  PathRoundRect(IRECT(bounds.L + h, bounds.T + h, bounds.R - h, bounds.B - h), std::max(0.0f, cornerRadius - h));
  PathStroke(color, thickness, blend);
}

void IGraphics::FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  if (!mContext) return;
  PathClear();
  cairo_save(mContext);
  // A unit circle under a translated, scaled matrix gives the ellipse; cairo stores the path in
  // device space, so restoring the matrix before filling leaves it intact.
  cairo_translate(mContext, bounds.MW(), bounds.MH());
  cairo_scale(mContext, bounds.W() * 0.5, bounds.H() * 0.5);
  cairo_arc(mContext, 0, 0, 1, 0, 2 * 3.14159265358979323846);
  cairo_restore(mContext);
  PathFill(color, blend);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
  if (!mContext) return;
  PathClear();
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  PathStroke(color, thickness, blend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY, const IBlend* blend)
{
  if (!mContext || !bitmap.IsValid()) return;
  const int n = bitmap.N();
  const bool horizontal = bitmap.GetFramesAreHorizontal();
  const int fw = bitmap.FW();
  const int fh = bitmap.FH();
  // srcX or srcY in frame units selects the frame, e.g. frame width 48 and srcX 96 give frame 2;
  // it is then limited to the strip.
  int frame = horizontal ? (fw > 0 ? srcX / fw : 0) : (fh > 0 ? srcY / fh : 0);
  frame = std::clamp(frame, 0, n - 1);

  // The strip re-rendered for the current draw scale; pfw and pfh are one frame's size in its
  // pixels.
  cairo_surface_t* scaled = bitmap.GetAPIBitmap()->GetScaled(mDrawScale, n, horizontal);
  const int pfw = horizontal ? cairo_image_surface_get_width(scaled) / n : cairo_image_surface_get_width(scaled);
  const int pfh = horizontal ? cairo_image_surface_get_height(scaled) : cairo_image_surface_get_height(scaled) / n;
  const double px = std::round(dest.L * mDrawScale);
  const double py = std::round(dest.T * mDrawScale);
  // A destination of the frame's own size shows the whole scaled frame even
  // where rounding its edges separately would lose a pixel; a smaller one
  // crops it.
  auto extent = [](double want, int frame) { return want >= frame - 1 ? frame : want; };
  const double pw = extent(std::round(dest.W() * mDrawScale), pfw);
  const double ph = extent(std::round(dest.H() * mDrawScale), pfh);
  // A destination that rounds to no pixels draws nothing.
  if (pw <= 0 || ph <= 0) return;

  // Drawn in device pixels: the frame is copied 1:1 onto whole pixels, so
  // nothing outside it is sampled.
  cairo_save(mContext);
  cairo_identity_matrix(mContext);
  cairo_new_path(mContext);
  cairo_rectangle(mContext, px, py, pw, ph);
  cairo_clip(mContext);
  // Shifting the whole strip back by the frame's offset puts frame k at the clip origin.
  cairo_set_source_surface(mContext, scaled, px - (horizontal ? frame * pfw : 0), py - (horizontal ? 0 : frame * pfh));
  cairo_pattern_set_filter(cairo_get_source(mContext), CAIRO_FILTER_NEAREST);
  ApplyBlend(blend);
  const double weight = blend ? std::clamp(blend->mWeight, 0.0f, 1.0f) : 1.0;
  if (weight < 1.0)
    cairo_paint_with_alpha(mContext, weight);
  else
    cairo_paint(mContext);
  cairo_restore(mContext);
}

void IGraphics::DrawBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
  if (!bitmap.IsValid()) return;
  // Frames are 1-based here and 0-based in DrawBitmap; frame 3 of a horizontal strip 48 wide gives
  // srcX 96.
  const int k = std::clamp(frame, 1, bitmap.N()) - 1;
  // The bitmap keeps its own frame size, centred in bounds, and is not stretched to fill them.
  const IRECT dest = bounds.GetCentredInside(static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH()));
  const int srcX = bitmap.GetFramesAreHorizontal() ? k * bitmap.FW() : 0;
  const int srcY = bitmap.GetFramesAreHorizontal() ? 0 : k * bitmap.FH();
  DrawBitmap(bitmap, dest, srcX, srcY, blend);
}

namespace
{
struct STextLayout
{
  double mX = 0.0;     // pen start
  double mY = 0.0;     // baseline
  double mWidth = 0.0; // advance
  double mHeight = 0.0;
  // The top of the text box; the baseline lies one ascent below it.
  double mTop = 0.0;
};
} // namespace

// Cairo refuses invalid UTF-8 and then draws nothing more with that context:
// every byte that does not start a complete, minimal sequence becomes U+FFFD.
static std::string ValidUtf8(const char* str)
{
  std::string out;
  const std::string_view text(str);
  for (size_t i = 0; i < text.size();)
  {
    char32_t cp = 0;
    // A returned length of 0 marks a byte that does not begin a valid sequence.
    const size_t length = DecodeUTF8(text, i, cp);
    if (length > 0)
    {
      out.append(text.substr(i, length));
      i += length;
    }
    else
    {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

static bool LayoutText(cairo_t* cr, cairo_font_face_t* face, const IText& text, const char* str, const IRECT& bounds,
                       STextLayout& out)
{
  // Without a context or a loaded font nothing is laid out: MeasureText returns 0 and DrawText
  // draws nothing.
  if (!cr || !face) return false;
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, text.mSize);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, str, &te);
  out.mWidth = te.x_advance;
  // Line height uses the font's ascent and descent, not this string's ink, so every string in a
  // font is the same height.
  out.mHeight = fe.ascent + fe.descent;
  switch (text.mAlign)
  {
  case EAlign::Near: out.mX = bounds.L; break;
  // Centred on the advance: bounds 0..100 and advance 40 start the pen at 30.
  case EAlign::Center: out.mX = bounds.MW() - 0.5 * te.x_advance; break;
  case EAlign::Far: out.mX = bounds.R - te.x_advance; break;
  }
  switch (text.mVAlign)
  {
  case EVAlign::Top: out.mTop = bounds.T; break;
  case EVAlign::Middle: out.mTop = bounds.MH() - 0.5 * out.mHeight; break;
  case EVAlign::Bottom: out.mTop = bounds.B - out.mHeight; break;
  }
  out.mY = out.mTop + fe.ascent;
  return true;
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  STextLayout layout;
  const std::string valid = ValidUtf8(str ? str : "");
  // bounds serves as the area to align in and is then replaced with the laid-out text box; the
  // return value is the advance alone.
  if (!LayoutText(mContext, GetFontFace(text.mFont), text, valid.c_str(), bounds, layout)) return 0.0f;
  bounds = IRECT(static_cast<float>(layout.mX), static_cast<float>(layout.mTop),
                 static_cast<float>(layout.mX + layout.mWidth), static_cast<float>(layout.mTop + layout.mHeight));
  return static_cast<float>(layout.mWidth);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  // Null or empty strings return before any cairo state is touched.
  if (!str || !*str || !mContext) return;
  cairo_save(mContext);
  STextLayout layout;
  const std::string valid = ValidUtf8(str);
  if (LayoutText(mContext, GetFontFace(text.mFont), text, valid.c_str(), bounds, layout))
  {
    SetColor(text.mFGColor, blend);
    cairo_new_path(mContext);
    cairo_move_to(mContext, layout.mX, layout.mY);
    cairo_show_text(mContext, valid.c_str());
  }
  cairo_restore(mContext);
}

std::string IGraphics::EllipsizeText(const IText& text, const char* str, float width) const
{
  const std::string valid = ValidUtf8(str ? str : "");
  IRECT measured;
  // Text that already fits is returned as is, without an ellipsis.
  if (MeasureText(text, valid.c_str(), measured) <= width) return valid;
  static const std::string kEllipsis = "\xE2\x80\xA6";
  // The longest prefix of whole characters that fits with the ellipsis: the
  // width grows with the prefix, so a binary search over the character starts.
  std::vector<size_t> starts;
  // The byte offset at which each character begins, so a cut never splits a multi-byte sequence.
  for (size_t i = 0; i < valid.size(); i += UTF8CharLength(valid, i))
    starts.push_back(i);
  auto fits = [&](size_t nChars) {
    const std::string candidate = valid.substr(0, nChars < starts.size() ? starts[nChars] : valid.size()) + kEllipsis;
    IRECT r;
    return MeasureText(text, candidate.c_str(), r) <= width;
  };
  // When even the ellipsis alone is too wide the result is empty.
  if (!fits(0)) return std::string();
  size_t lo = 0, hi = starts.size(); // fits(lo) holds; the whole text does not
  while (hi - lo > 1)
  {
    const size_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  std::string head = valid.substr(0, starts[lo]);
  // Spaces before the cut are dropped, so "Hello …" becomes "Hello…"; this only narrows it.
  while (!head.empty() && head.back() == ' ')
    head.pop_back();
  return head + kEllipsis;
}

IText IGraphics::ShrinkTextToWidth(const IText& text, const char* str, float width) const
{
  IRECT measured;
  const float w = MeasureText(text, str, measured);
  // Text that fits, or measures 0 because no font is loaded, is returned unchanged.
  if (w <= width || w <= 0.0f) return text;
  IText shrunk = text;
  // A proportional first guess: width 80, measured 100 and size 12 give 9.6; the loop then shrinks
  // by 2% steps, stopping at size 1.
  shrunk.mSize = text.mSize * width / w;
  // Glyph advances do not scale exactly with the size (hinting): step down
  // until it fits.
  while (shrunk.mSize > 1.0f && MeasureText(shrunk, str, measured) > width)
    shrunk.mSize *= 0.98f;
  return shrunk;
}
