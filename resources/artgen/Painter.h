#pragma once
// Drawing helpers of the artwork generator, on plain Cairo in editor units.
// One light source for everything: from the top left.

#include <cairo.h>

#include <string>

namespace artgen
{
struct SRGB
{
  double r, g, b;
};

constexpr SRGB Hex(unsigned v)
{
  return SRGB{((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

inline constexpr SRGB kPanelTop = Hex(0x2b2f35);
inline constexpr SRGB kPanelBottom = Hex(0x1c1f23);
inline constexpr SRGB kRecess = Hex(0x141619);
inline constexpr SRGB kLabel = Hex(0xa9b2bc);
inline constexpr SRGB kLabelDim = Hex(0x5d656e);
inline constexpr SRGB kAccent = Hex(0xf2a33a);
inline constexpr SRGB kTeal = Hex(0x3cc8b4);
inline constexpr SRGB kRed = Hex(0xe8453c);
inline constexpr SRGB kGreen = Hex(0x5ad26a);

enum class EAnchor { Left, Centre, Right };

class Painter
{
public:
  Painter(cairo_t* cr, cairo_font_face_t* regular, cairo_font_face_t* bold)
    : mCr(cr), mRegular(regular), mBold(bold)
  {
  }

  cairo_t* Cr() const { return mCr; }
  void Color(const SRGB& c, double a = 1.0) { cairo_set_source_rgba(mCr, c.r, c.g, c.b, a); }
  void RoundRect(double x, double y, double w, double h, double r);
  void Circle(double cx, double cy, double r);
  // A vertical gradient fill of the current path.
  void FillVertical(double y0, double y1, const SRGB& top, const SRGB& bottom, double alpha = 1.0);
  // A recessed panel: dark floor, shadow on the upper-left inner edge and a
  // highlight on the lower-right outer edge.
  void Recess(double x, double y, double w, double h, double r, const SRGB& floor = kRecess);
  // A raised plate: gradient face, bright top edge, shadow below.
  void Plate(double x, double y, double w, double h, double r, const SRGB& top, const SRGB& bottom);
  // Text with its centre line at y; anchored at x.
  void Text(const std::string& s, double x, double y, double size, bool bold, const SRGB& c, double a = 1.0,
            EAnchor anchor = EAnchor::Centre, double tracking = 0.0);
  double TextWidth(const std::string& s, double size, bool bold, double tracking = 0.0);
  // A knob body with a pointer at `angle` (radians, 0 = straight up,
  // clockwise positive).
  void KnobBody(double cx, double cy, double r, double angle, const SRGB& pointer);
  // A glowing LED lens.
  void Led(double cx, double cy, double r, const SRGB& c, double glow);

private:
  cairo_t* mCr;
  cairo_font_face_t* mRegular;
  cairo_font_face_t* mBold;
};
} // namespace artgen
