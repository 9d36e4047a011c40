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
constexpr int kResizerIdx = -2;

// One FreeType library for the process: cairo may keep a font face (and with
// it the FreeType face) alive after the context that loaded it has gone.
FT_Library FreeType()
{
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    return lib;
  }();
  return library;
}

std::mutex& FreeTypeMutex()
{
  static std::mutex mutex;
  return mutex;
}

const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* face)
{
  std::lock_guard lock(FreeTypeMutex());
  FT_Done_Face(static_cast<FT_Face>(face));
}

struct SPngReader
{
  const unsigned char* mData;
  size_t mSize;
  size_t mPos = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
  auto* reader = static_cast<SPngReader*>(closure);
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

int IGraphics::PixelWidth() const
{
  return static_cast<int>(std::lround(mWidth * mDrawScale));
}

int IGraphics::PixelHeight() const
{
  return static_cast<int>(std::lround(mHeight * mDrawScale));
}

void IGraphics::CreateSurface()
{
  if (mContext) cairo_destroy(mContext);
  if (mSurface) cairo_surface_destroy(mSurface);
  mContext = nullptr;
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PixelWidth(), PixelHeight());
  if (cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
    return;
  }
  mContext = cairo_create(mSurface);
  cairo_scale(mContext, mDrawScale, mDrawScale);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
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
  if (!mSurface || x < 0 || y < 0 || x >= PixelWidth() || y >= PixelHeight()) return COLOR_TRANSPARENT;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  uint32_t px;
  std::memcpy(&px, data + y * stride + x * 4, 4);
  const int a = static_cast<int>(px >> 24);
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
  if (mFonts.count(fontID)) return true;
  FT_Face face = nullptr;
  {
    std::lock_guard lock(FreeTypeMutex());
    if (!FreeType() || FT_New_Memory_Face(FreeType(), data, static_cast<FT_Long>(size), 0, &face) != 0) return false;
  }
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(cairoFace);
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
  if (w == mWidth && h == mHeight && scale == mDrawScale && mSurface) return;
  mWidth = w;
  mHeight = h;
  mDrawScale = scale;
  CreateSurface();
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
  cr = std::min({cr, r.W() * 0.5f, r.H() * 0.5f});
  if (cr <= 0.0f)
  {
    PathRect(r);
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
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
  PathRoundRect(IRECT(bounds.L + h, bounds.T + h, bounds.R - h, bounds.B - h), std::max(0.0f, cornerRadius - h));
  PathStroke(color, thickness, blend);
}

void IGraphics::FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  if (!mContext) return;
  PathClear();
  cairo_save(mContext);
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
  int frame = horizontal ? (fw > 0 ? srcX / fw : 0) : (fh > 0 ? srcY / fh : 0);
  frame = std::clamp(frame, 0, n - 1);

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
  if (pw <= 0 || ph <= 0) return;

  // Drawn in device pixels: the frame is copied 1:1 onto whole pixels, so
  // nothing outside it is sampled.
  cairo_save(mContext);
  cairo_identity_matrix(mContext);
  cairo_new_path(mContext);
  cairo_rectangle(mContext, px, py, pw, ph);
  cairo_clip(mContext);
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
  const int k = std::clamp(frame, 1, bitmap.N()) - 1;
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
  if (!cr || !face) return false;
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, text.mSize);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, str, &te);
  out.mWidth = te.x_advance;
  out.mHeight = fe.ascent + fe.descent;
  switch (text.mAlign)
  {
  case EAlign::Near: out.mX = bounds.L; break;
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
  if (!LayoutText(mContext, GetFontFace(text.mFont), text, valid.c_str(), bounds, layout)) return 0.0f;
  bounds = IRECT(static_cast<float>(layout.mX), static_cast<float>(layout.mTop),
                 static_cast<float>(layout.mX + layout.mWidth), static_cast<float>(layout.mTop + layout.mHeight));
  return static_cast<float>(layout.mWidth);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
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
  if (MeasureText(text, valid.c_str(), measured) <= width) return valid;
  static const std::string kEllipsis = "\xE2\x80\xA6";
  // The longest prefix of whole characters that fits with the ellipsis: the
  // width grows with the prefix, so a binary search over the character starts.
  std::vector<size_t> starts;
  for (size_t i = 0; i < valid.size(); i += UTF8CharLength(valid, i))
    starts.push_back(i);
  auto fits = [&](size_t nChars) {
    const std::string candidate = valid.substr(0, nChars < starts.size() ? starts[nChars] : valid.size()) + kEllipsis;
    IRECT r;
    return MeasureText(text, candidate.c_str(), r) <= width;
  };
  if (!fits(0)) return std::string();
  size_t lo = 0, hi = starts.size(); // fits(lo) holds; the whole text does not
  while (hi - lo > 1)
  {
    const size_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  std::string head = valid.substr(0, starts[lo]);
  while (!head.empty() && head.back() == ' ')
    head.pop_back();
  return head + kEllipsis;
}

IText IGraphics::ShrinkTextToWidth(const IText& text, const char* str, float width) const
{
  IRECT measured;
  const float w = MeasureText(text, str, measured);
  if (w <= width || w <= 0.0f) return text;
  IText shrunk = text;
  shrunk.mSize = text.mSize * width / w;
  // Glyph advances do not scale exactly with the size (hinting): step down
  // until it fits.
  while (shrunk.mSize > 1.0f && MeasureText(shrunk, str, measured) > width)
    shrunk.mSize *= 0.98f;
  return shrunk;
}

// --- Controls ---

IControl* IGraphics::AttachControl(IControl* control, int controlTag)
{
  control->SetGraphics(this);
  control->SetTag(controlTag);
  mControls.emplace_back(control);
  control->OnAttached();
  control->OnInit();
  return control;
}

IControl* IGraphics::GetControl(int idx) const
{
  if (idx < 0 || idx >= NControls()) return nullptr;
  return mControls[static_cast<size_t>(idx)].get();
}

IControl* IGraphics::GetControlWithTag(int controlTag) const
{
  if (controlTag < 0) return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == controlTag) return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* control) const
{
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)].get() == control) return i;
  return -1;
}

void IGraphics::RemoveAllControls()
{
  mMouseCapture = -1;
  mMouseOver = -1;
  mControls.clear();
  mCornerResizer.reset();
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize)
{
  mCornerResizer.reset(control);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  control->SetGraphics(this);
  control->OnInit();
  control->OnResize();
  control->OnRescale();
}

void IGraphics::AttachTextEntryControl()
{
  if (!mTextEntry) mTextEntry = std::make_unique<ITextEntryControl>(*this);
}

void IGraphics::AttachPopupMenuControl()
{
  if (!mPopupControl) mPopupControl = std::make_unique<IPopupMenuControl>(*this);
}

void IGraphics::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  if (!enable) mShownTooltip.clear();
}

void IGraphics::UpdateTooltips()
{
  mShownTooltip.clear();
  mHoverMs = 0.0;
}

void IGraphics::HideMouseCursor(bool hide, bool lock)
{
  mCursorHidden = hide;
  mCursorLocked = hide && lock;
}

void IGraphics::ReleaseMouseCapture()
{
  if (mMouseCapture != -1)
  {
    if (IControl* c = CapturedControl()) EndGestures(*c);
  }
  mMouseCapture = -1;
  HideMouseCursor(false, false);
}

// --- Dispatch ---

IControl* IGraphics::ControlAt(float x, float y, int* idx) const
{
  auto accepts = [x, y](const IControl& c) {
    return !c.IsHidden() && !c.GetIgnoreMouse() && (!c.IsDisabled() || c.GetMouseOverWhenDisabled()) && c.IsHit(x, y);
  };
  if (mCornerResizer && accepts(*mCornerResizer))
  {
    *idx = kResizerIdx;
    return mCornerResizer.get();
  }
  for (int i = NControls() - 1; i >= 0; --i)
  {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (accepts(*c))
    {
      *idx = i;
      return c;
    }
  }
  *idx = -1;
  return nullptr;
}

IControl* IGraphics::CapturedControl() const
{
  if (mMouseCapture == kResizerIdx) return mCornerResizer.get();
  return GetControl(mMouseCapture);
}

IControl* IGraphics::GetActiveOverlay() const
{
  if (mMessageBoxes && mMessageBoxes->IsOpen()) return mMessageBoxes.get();
  if (mTextEntry && mTextEntry->IsOpen()) return mTextEntry.get();
  if (mPopupControl && mPopupControl->IsOpen()) return mPopupControl.get();
  return nullptr;
}

void IGraphics::BeginGestures(const IControl& control)
{
  for (int v = 0; v < control.NVals(); ++v)
    if (control.GetParamIdx(v) >= 0) mDelegate.BeginInformHostOfParamChangeFromUI(control.GetParamIdx(v));
}

void IGraphics::EndGestures(const IControl& control)
{
  for (int v = 0; v < control.NVals(); ++v)
    if (control.GetParamIdx(v) >= 0) mDelegate.EndInformHostOfParamChangeFromUI(control.GetParamIdx(v));
}

void IGraphics::SetControlValueFromUserInput(IControl& control, double normalizedValue, int valIdx)
{
  const int paramIdx = control.GetParamIdx(valIdx < 0 ? 0 : valIdx);
  if (paramIdx >= 0) mDelegate.BeginInformHostOfParamChangeFromUI(paramIdx);
  control.SetValueFromUserInput(normalizedValue, valIdx < 0 ? 0 : valIdx);
  if (paramIdx >= 0) mDelegate.EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::SetMouseOver(int idx)
{
  if (idx == mMouseOver) return;
  IControl* old = mMouseOver == kResizerIdx ? mCornerResizer.get() : GetControl(mMouseOver);
  if (old) old->OnMouseOut();
  mMouseOver = idx;
  mHoverMs = 0.0;
  if (!mShownTooltip.empty())
  {
    mShownTooltip.clear();
    SetAllControlsDirty();
  }
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (!mShownTooltip.empty())
  {
    mShownTooltip.clear();
    SetAllControlsDirty();
  }
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseDown(x, y, mod);
    return;
  }
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  if (!c) return;
  mMouseCapture = idx;
  BeginGestures(*c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseUp(x, y, mod);
    return;
  }
  IControl* c = CapturedControl();
  if (!c) return;
  mMouseCapture = -1;
  c->OnMouseUp(x, y, mod);
  EndGestures(*c);
  if (c == mCornerResizer.get() && mResizingInProgress)
  {
    mResizingInProgress = false;
    mCornerResizer->OnRescale();
    for (auto& control : mControls)
      control->OnRescale();
  }
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  if (IControl* c = CapturedControl()) c->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseDown(x, y, mod);
    return;
  }
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  if (!c) return;
  if (c->GetMouseDblAsSingleClick())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  mMouseX = x;
  mMouseY = y;
  // The double click takes the mouse like a press, so its release reaches
  // the same control.
  mMouseCapture = idx;
  BeginGestures(*c);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseOver(x, y, mod);
    return;
  }
  if (!mEnableMouseOver) return;
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  SetMouseOver(idx);
  if (c) c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  if (IControl* overlay = GetActiveOverlay()) overlay->OnMouseOut();
  SetMouseOver(-1);
  mMouseX = mMouseY = -1.0f;
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseWheel(x, y, mod, d);
    return;
  }
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  if (!c) return;
  BeginGestures(*c);
  c->OnMouseWheel(x, y, mod, d);
  EndGestures(*c);
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (IControl* overlay = GetActiveOverlay()) return overlay->OnKeyDown(x, y, key);
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  return c && c->OnKeyDown(x, y, key);
}

// --- Frame clock ---

bool IGraphics::IsDirty(IRECT& area) const
{
  bool dirty = false;
  area = IRECT();
  auto add = [&](const IControl& c) {
    if (c.IsDirty())
    {
      area = area.Union(c.GetRECT());
      dirty = true;
    }
  };
  for (const auto& c : mControls)
    add(*c);
  if (mCornerResizer) add(*mCornerResizer);
  for (IControl* overlay : {static_cast<IControl*>(mMessageBoxes.get()), static_cast<IControl*>(mTextEntry.get()),
                            static_cast<IControl*>(mPopupControl.get())})
    if (overlay && overlay->IsDirty())
    {
      area = area.Union(overlay->GetRECT());
      dirty = true;
    }
  return dirty;
}

void IGraphics::SetAllControlsDirty()
{
  for (auto& c : mControls)
    c->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
}

void IGraphics::Draw(const IRECT& area)
{
  if (!mContext) return;
  const IRECT clip = area.Intersect(GetBounds());
  cairo_save(mContext);
  cairo_new_path(mContext);
  // Whole device pixels, so a partial redraw leaves no seams.
  const double s = mDrawScale;
  const double l = std::floor(clip.L * s) / s, t = std::floor(clip.T * s) / s;
  const double r = std::ceil(clip.R * s) / s, b = std::ceil(clip.B * s) / s;
  cairo_rectangle(mContext, l, t, r - l, b - t);
  cairo_clip(mContext);
  cairo_set_operator(mContext, CAIRO_OPERATOR_CLEAR);
  cairo_paint(mContext);
  cairo_set_operator(mContext, CAIRO_OPERATOR_OVER);
  auto drawOne = [&](IControl& c) {
    if (!c.IsHidden() && c.GetRECT().Intersects(IRECT(l, t, r, b)))
    {
      const IRECT& cr = c.GetRECT();
      cairo_save(mContext);
      cairo_new_path(mContext);
      const double cl = std::floor(cr.L * s) / s, ct = std::floor(cr.T * s) / s;
      cairo_rectangle(mContext, cl, ct, std::ceil(cr.R * s) / s - cl, std::ceil(cr.B * s) / s - ct);
      cairo_clip(mContext);
      cairo_new_path(mContext);
      c.Draw(*this);
      cairo_restore(mContext);
    }
    c.ClearDirty();
  };
  for (auto& c : mControls)
    drawOne(*c);
  if (mCornerResizer) drawOne(*mCornerResizer);
  DrawTooltip();
  for (IControl* overlay : {static_cast<IControl*>(mPopupControl.get()), static_cast<IControl*>(mTextEntry.get()),
                            static_cast<IControl*>(mMessageBoxes.get())})
    if (overlay)
    {
      cairo_save(mContext);
      if (!overlay->IsHidden()) overlay->Draw(*this);
      cairo_restore(mContext);
      overlay->ClearDirty();
    }
  cairo_restore(mContext);
  cairo_surface_flush(mSurface);
  ++mNFramesDrawn;
}

bool IGraphics::OnFrame(IRECT* drawnArea)
{
  if (mEnableTooltips && mShownTooltip.empty() && mMouseCapture == -1 && !GetActiveOverlay())
  {
    mHoverMs += 1000.0 / mFPS;
    IControl* c = mMouseOver == kResizerIdx ? mCornerResizer.get() : GetControl(mMouseOver);
    if (c && !c->GetTooltip().empty() && mHoverMs >= kTooltipDelayMs)
    {
      mShownTooltip = c->GetTooltip();
      IText text(12.0f, COLOR_BLACK, "Roboto-Regular", EAlign::Near, EVAlign::Top);
      IRECT measured(0, 0, 1000, 100);
      MeasureText(text, mShownTooltip.c_str(), measured);
      // A tip wider than the editor is cut where it meets the editor's edges.
      const float w = std::min(measured.W() + 10.0f, static_cast<float>(mWidth) - 4.0f);
      const IRECT tip = IRECT::MakeXYWH(mMouseX + 12.0f, mMouseY + 16.0f, w, measured.H() + 6.0f);
      mTooltipRect = tip.GetKeptInside(GetBounds());
      SetAllControlsDirty();
    }
  }
  IRECT area;
  if (!IsDirty(area)) return false;
  if (!mShownTooltip.empty()) area = area.Union(mTooltipRect);
  Draw(area);
  if (drawnArea) *drawnArea = area;
  return true;
}

void IGraphics::DrawTooltip()
{
  if (mShownTooltip.empty()) return;
  FillRoundRect(IColor(240, 250, 248, 236), mTooltipRect, 3.0f);
  DrawRoundRect(IColor(255, 60, 60, 60), mTooltipRect, 3.0f);
  IText text(12.0f, IColor(255, 20, 20, 20), "Roboto-Regular", EAlign::Center, EVAlign::Middle);
  DrawText(text, EllipsizeText(text, mShownTooltip.c_str(), mTooltipRect.W() - 10.0f).c_str(), mTooltipRect);
}

// --- Services ---

void IGraphics::PromptForFile(std::string& fileName, std::string& path, int action, const char* extensions)
{
  fileName.clear();
  ReleaseMouseCapture();
  if (!mFileDialog) return;
  mFileDialog->PromptForFile(fileName, path, action, extensions ? extensions : "");
}

void IGraphics::PromptForFile(const std::string& path, int action, const char* extensions,
                              IFileDialog::Completion done)
{
  ReleaseMouseCapture();
  if (!mFileDialog)
  {
    if (done) done(std::string(), path);
    return;
  }
  mFileDialog->PromptForFileAsync(path, action, extensions ? extensions : "", std::move(done));
}

bool IGraphics::OpenURL(const char* url)
{
  return mUrlOpener && mUrlOpener->OpenURL(url ? url : "");
}

// --- Overlays ---

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
  AttachPopupMenuControl();
  ReleaseMouseCapture();
  mPopupControl->Open(control, menu, bounds, valIdx, false);
}

bool IGraphics::IsPopupMenuOpen() const
{
  return mPopupControl && mPopupControl->IsOpen();
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx)
{
  AttachTextEntryControl();
  ReleaseMouseCapture();
  mTextEntry->Open(control, text, bounds, str, valIdx, false);
}

bool IGraphics::IsTextEntryOpen() const
{
  return mTextEntry && mTextEntry->IsOpen();
}

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx)
{
  if (valIdx < 0) valIdx = 0;
  const IParam* param = control.GetParam(valIdx);
  if (!param) return;
  ReleaseMouseCapture();
  if (param->NDisplayTexts() > 0 && param->Type() == IParam::kTypeEnum)
  {
    AttachPopupMenuControl();
    IPopupMenu& menu = *mPopupControl->GetPromptMenu();
    menu.Clear();
    const int current = static_cast<int>(param->Value());
    for (int i = 0; i < param->NDisplayTexts(); ++i)
    {
      double value = 0.0;
      const char* text = param->GetDisplayTextAtIdx(i, &value);
      menu.AddItem(text, static_cast<int>(value) == current ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    }
    mPopupControl->Open(control, menu, bounds, valIdx, true);
    return;
  }
  AttachTextEntryControl();
  std::string current;
  param->GetDisplay(current, false);
  mTextEntry->Open(control, control.GetText(), bounds, current.c_str(), valIdx, true);
}

void IGraphics::ShowMessageBox(const std::string& text, const std::string& caption, EMsgBoxType type,
                               Completion completion)
{
  HideMouseCursor(false, false);
  mMessageBoxes->Show(text, caption, type, std::move(completion));
}

bool IGraphics::IsMessageBoxOpen() const
{
  return mMessageBoxes->IsOpen();
}

void IGraphics::DismissMessageBoxes()
{
  mMessageBoxes->DismissAll();
}

// --- IEditorUI ---

void IGraphics::OnParamValueFromDelegate(int paramIdx, double normalizedValue)
{
  for (auto& c : mControls)
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(normalizedValue, v);
}

bool IGraphics::GetControlValue(int controlIndex, double& value) const
{
  const IControl* c = GetControl(controlIndex);
  if (!c) return false;
  value = c->GetValue(0);
  return true;
}

void IGraphics::SetControlValue(int controlIndex, double value)
{
  IControl* c = GetControl(controlIndex);
  if (!c || !dynamic_cast<IBitmapBase*>(c) || c->GetParamIdx(0) >= 0) return;
  c->SetValue(value, 0);
  c->SetDirty(true);
}

void IGraphics::SetControlText(int controlIndex, const std::string& text)
{
  if (auto* c = dynamic_cast<ITextControl*>(GetControl(controlIndex))) c->SetStr(text.c_str());
}

std::string IGraphics::GetChosenFile(int controlIndex) const
{
  const auto* c = dynamic_cast<const IChosenFile*>(GetControl(controlIndex));
  return c ? c->GetChosenFile() : std::string();
}
