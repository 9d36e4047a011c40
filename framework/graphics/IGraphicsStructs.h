#pragma once
// Value types of the graphics layer: colours, rectangles in editor units,
// text styles, blends and mouse modifiers. Plain values, any thread.

#include <algorithm>
#include <cmath>
#include <string>

// A colour as alpha, red, green, blue, each 0..255.
struct IColor
{
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor&) const = default;
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);

enum class EBlend
{
  Default, // source over
  Clobber, // source replaces destination
  Add,
  Multiply,
};

// How a drawing operation combines with what lies beneath; mWeight scales the
// source's alpha (0..1).
struct IBlend
{
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.0f;

  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight = 1.0f) : mMethod(method), mWeight(weight) {}
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

// The font id of a text style that names none, and of the overlays' and
// tooltips' texts; the editor loads a font under this id.
inline constexpr const char* kDefaultFont = "Roboto-Regular";

// A text style. mSize is in editor units (the em size); mFont is the id given
// to IGraphics::LoadFont.
struct IText
{
  float mSize = 14.0f;
  IColor mFGColor = COLOR_BLACK;
  std::string mFont = kDefaultFont;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.0f;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float size, IColor color, const char* font = kDefaultFont, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle)
    : mSize(size), mFGColor(color), mFont(font), mAlign(align), mVAlign(valign)
  {
  }
};

// A rectangle (left, top, right, bottom) in editor units; right and bottom are
// exclusive for hit tests.
struct IRECT
{
  float L = 0.0f;
  float T = 0.0f;
  float R = 0.0f;
  float B = 0.0f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static constexpr IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  bool operator==(const IRECT&) const = default;

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr bool Empty() const { return W() <= 0.0f || H() <= 0.0f; }
  constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  constexpr bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }

  IRECT Union(const IRECT& o) const
  {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
  IRECT Intersect(const IRECT& o) const
  {
    IRECT r(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
    return r.Empty() ? IRECT() : r;
  }
  IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  // A w x h rectangle centred on this one.
  IRECT GetCentredInside(float w, float h) const
  {
    const float l = MW() - 0.5f * w;
    const float t = MH() - 0.5f * h;
    return IRECT(l, t, l + w, t + h);
  }
  IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }
  // Moves the rectangle into `bounds` as far as it fits.
  IRECT GetKeptInside(const IRECT& bounds) const
  {
    float x = std::clamp(L, bounds.L, std::max(bounds.L, bounds.R - W()));
    float y = std::clamp(T, bounds.T, std::max(bounds.T, bounds.B - H()));
    return IRECT(x, y, x + W(), y + H());
  }
};

// Mouse buttons and modifiers of an event: left, right, Shift, Ctrl, Alt.
struct IMouseMod
{
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
    : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

// Keys the drawn overlays react to.
enum class EVirtualKey
{
  None,
  Return,
  Escape,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Tab,
};

// A key press: a virtual key, or a UTF-8 character in mUtf8 with mVK None.
struct IKeyPress
{
  EVirtualKey mVK = EVirtualKey::None;
  std::string mUtf8;
  IMouseMod mMod;
};
