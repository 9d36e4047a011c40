/*
 * Draws the editor's panel parts with Cairo on the context mCr. RoundRect and Circle only add
 * sub-paths; Recess, Plate, KnobBody and Led stack layers from shadow to highlight, and each layer
 * builds a path, sets a colour or gradient, then fills or strokes it. Cairo clears the path after
 * each fill or stroke, so every layer rebuilds its shape. Gradient patterns are made per call and
 * destroyed once used. TextWidth sets the font face and size that Text then draws with.
 */
#include "resources/artgen/Painter.h"

#include <algorithm>
#include <cmath>

namespace artgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

void Painter::RoundRect(double x, double y, double w, double h, double r)
{
  // Caps the radius so opposite corners cannot overlap: w=20, h=10, r=8 gives r=5, so the short
  // sides become half circles.
  r = std::min({r, w / 2, h / 2});
  // Starts a fresh sub-path so the first arc is not joined by a line from the current point.
  cairo_new_sub_path(mCr);
  // Corners run clockwise from the top right; Cairo joins each arc's start to the previous arc's
  // end, which draws the straight sides.
  cairo_arc(mCr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(mCr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(mCr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(mCr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(mCr);
}

void Painter::Circle(double cx, double cy, double r)
{
  // Without the new sub-path, a line from the current point to the arc's start would join the
  // path.
  cairo_new_sub_path(mCr);
  cairo_arc(mCr, cx, cy, r, 0, 2 * kPi);
}

void Painter::FillVertical(double y0, double y1, const SRGB& top, const SRGB& bottom, double alpha)
{
  // The gradient varies only along y, so the fill's horizontal extent does not matter.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(mCr, p);
  // Fills whatever path the caller built beforehand.
  cairo_fill(mCr);
  cairo_pattern_destroy(p);
}

void Painter::Recess(double x, double y, double w, double h, double r, const SRGB& floor)
{
  // Outer lower-right lip catches the light.
  RoundRect(x - 0.5, y - 0.5, w + 1.5, h + 1.5, r + 0.5);
  // The floor painted next covers this except a rim that is 0.5 wide up and left and 1.0 wide
  // right and down.
  Color(Hex(0xffffff), 0.07);
  cairo_fill(mCr);
  RoundRect(x, y, w, h, r);
  Color(floor);
  cairo_fill(mCr);
  // Inner shadow cast by the upper-left rim.
  cairo_save(mCr);
  RoundRect(x, y, w, h, r);
  // Confines the shadow strokes to the recess floor.
  cairo_clip(mCr);
  for (int i = 0; i < 4; ++i)
  {
    RoundRect(x - 6 + i * 0.5, y - 6 + i * 0.5, w + 6, h + 6, r + 4);
    cairo_set_line_width(mCr, 6.0 + i);
    Color(Hex(0x000000), 0.10);
    cairo_stroke(mCr);
  }
  // Drops the clip, and the line width and source set inside it.
  cairo_restore(mCr);
}

void Painter::Plate(double x, double y, double w, double h, double r, const SRGB& top, const SRGB& bottom)
{
  // Soft drop shadow toward the lower right.
  for (int i = 3; i >= 1; --i)
  {
    // The three copies sit at offsets (0.6, 0.9) to (1.8, 2.7); where all three overlap, 12% each
    // compounds to about 32% black.
    RoundRect(x + i * 0.6, y + i * 0.9, w, h, r);
    Color(Hex(0x000000), 0.12);
    cairo_fill(mCr);
  }
  RoundRect(x, y, w, h, r);
  FillVertical(y, y + h, top, bottom);
  // Inset by half a unit so the 1-wide stroke stays inside the face.
  RoundRect(x + 0.5, y + 0.5, w - 1, h - 1, r);
  // Light at the top, nearly clear at mid-height, dark at the bottom.
  cairo_pattern_t* edge = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(edge, 0, 1, 1, 1, 0.22);
  cairo_pattern_add_color_stop_rgba(edge, 0.5, 1, 1, 1, 0.03);
  cairo_pattern_add_color_stop_rgba(edge, 1, 0, 0, 0, 0.35);
  cairo_set_source(mCr, edge);
  cairo_set_line_width(mCr, 1.0);
  cairo_stroke(mCr);
  cairo_pattern_destroy(edge);
}

double Painter::TextWidth(const std::string& s, double size, bool bold, double tracking)
{
  // Text relies on this face and size remaining set when it draws.
  cairo_set_font_face(mCr, bold ? mBold : mRegular);
  cairo_set_font_size(mCr, size);
  cairo_text_extents_t te;
  cairo_text_extents(mCr, s.c_str(), &te);
  // Tracking counts the gaps between characters: "AB" with tracking 2 adds 2. An empty string adds
  // none.
  return te.x_advance + tracking * (s.empty() ? 0 : static_cast<double>(s.size() - 1));
}

void Painter::Text(const std::string& s, double x, double y, double size, bool bold, const SRGB& c, double a,
                   EAnchor anchor, double tracking)
{
  const double w = TextWidth(s, size, bold, tracking);
  cairo_font_extents_t fe;
  cairo_font_extents(mCr, &fe);
  double left = x;
  // Left keeps x; for Centre, w=40 and x=100 give left=60.
  if (anchor == EAnchor::Centre) left = x - w / 2;
  if (anchor == EAnchor::Right) left = x - w;
  // Capitals centred on y: the cap height is about 0.72 em.
  const double baseline = y + 0.36 * size;
  Color(c, a);
  double pen = left;
  for (size_t i = 0; i < s.size();)
  {
    size_t n = 1;
    // Joins continuation bytes (10xxxxxx) to their lead byte so each draw call gets a whole UTF-8
    // character; "é" is 0xC3 0xA9, so n=2.
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
      ++n;
    const std::string ch = s.substr(i, n);
    cairo_move_to(mCr, pen, baseline);
    cairo_show_text(mCr, ch.c_str());
    cairo_text_extents_t te;
    cairo_text_extents(mCr, ch.c_str(), &te);
    // Tracking also follows the last character, which nothing uses.
    pen += te.x_advance + tracking;
    i += n;
  }
}

void Painter::KnobBody(double cx, double cy, double r, double angle, const SRGB& pointer)
{
  // Shadow toward the lower right.
  for (int i = 4; i >= 1; --i)
  {
    // Drawn farthest first; the offsets reach (2, 3.2).
    Circle(cx + i * 0.5, cy + i * 0.8, r + 0.5);
    Color(Hex(0x000000), 0.10);
    cairo_fill(mCr);
  }
  // Skirt.
  Circle(cx, cy, r);
  FillVertical(cy - r, cy + r, Hex(0x4a5058), Hex(0x1b1d21));
  // Cap, lit from the upper left.
  const double cap = r * 0.82;
  Circle(cx, cy, cap);
  // The small inner circle sits up and left of centre, so the cap is brightest there.
  cairo_pattern_t* g = cairo_pattern_create_radial(cx - cap * 0.45, cy - cap * 0.55, cap * 0.1, cx, cy, cap * 1.1);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.36, 0.38, 0.42);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.13, 0.14, 0.16);
  cairo_set_source(mCr, g);
  cairo_fill(mCr);
  cairo_pattern_destroy(g);
  // Pulled in by half a unit so the 1-wide rim stroke lies inside the cap.
  Circle(cx, cy, cap - 0.5);
  cairo_pattern_t* rim = cairo_pattern_create_linear(cx - cap, cy - cap, cx + cap, cy + cap);
  cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, 0.30);
  cairo_pattern_add_color_stop_rgba(rim, 1, 0, 0, 0, 0.40);
  cairo_set_source(mCr, rim);
  cairo_set_line_width(mCr, 1.0);
  cairo_stroke(mCr);
  cairo_pattern_destroy(rim);
  // Pointer line from near the centre to the cap's edge.
  const double sx = std::sin(angle), sy = -std::cos(angle);
  cairo_set_line_cap(mCr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(mCr, cx + sx * cap * 0.30, cy + sy * cap * 0.30);
  cairo_line_to(mCr, cx + sx * cap * 0.86, cy + sy * cap * 0.86);
  // The width never drops below 2; r=20 gives 2.2.
  cairo_set_line_width(mCr, std::max(2.0, r * 0.11));
  Color(pointer);
  cairo_stroke(mCr);
  // Restores Cairo's default cap so later strokes are not rounded.
  cairo_set_line_cap(mCr, CAIRO_LINE_CAP_BUTT);
}

void Painter::Led(double cx, double cy, double r, const SRGB& c, double glow)
{
  // Bezel.
  Circle(cx, cy, r + 2.5);
  // Dark at the top and light at the bottom, the reverse of a raised face.
  FillVertical(cy - r - 2.5, cy + r + 2.5, Hex(0x0c0d0f), Hex(0x3a3f46));
  if (glow > 0.0)
  {
    // Fades from 45% of glow at half the radius to nothing at 2.4 radii.
    cairo_pattern_t* halo = cairo_pattern_create_radial(cx, cy, r * 0.5, cx, cy, r * 2.4);
    cairo_pattern_add_color_stop_rgba(halo, 0, c.r, c.g, c.b, 0.45 * glow);
    cairo_pattern_add_color_stop_rgba(halo, 1, c.r, c.g, c.b, 0.0);
    Circle(cx, cy, r * 2.4);
    cairo_set_source(mCr, halo);
    cairo_fill(mCr);
    cairo_pattern_destroy(halo);
  }
  // Lens: dark when off, the colour when lit.
  const double k = 0.18 + 0.82 * glow;
  Circle(cx, cy, r);
  cairo_pattern_t* lens = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(lens, 0, std::min(1.0, c.r * k + 0.35 * glow + 0.06),
                                   std::min(1.0, c.g * k + 0.35 * glow + 0.06),
                                   std::min(1.0, c.b * k + 0.35 * glow + 0.06));
  cairo_pattern_add_color_stop_rgb(lens, 1, c.r * k * 0.6, c.g * k * 0.6, c.b * k * 0.6);
  cairo_set_source(mCr, lens);
  cairo_fill(mCr);
  cairo_pattern_destroy(lens);
  // Specular highlight, upper left.
  cairo_save(mCr);
  // Scales the unit circle into an ellipse 0.42r wide and 0.26r tall. Cairo stores the path in
  // device space, so it keeps that shape after the restore.
  cairo_translate(mCr, cx - r * 0.32, cy - r * 0.40);
  cairo_scale(mCr, r * 0.42, r * 0.26);
  Circle(0, 0, 1);
  cairo_restore(mCr);
  Color(Hex(0xffffff), 0.35);
  cairo_fill(mCr);
}
} // namespace artgen
