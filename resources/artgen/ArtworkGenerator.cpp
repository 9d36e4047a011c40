// Draws the editor's bitmaps at double resolution into a folder:
//   velmora_artgen <output folder>
// Each file is a vertical filmstrip with the frame count and frame size the
// editor expects; nothing is read from anywhere but the embedded fonts.
#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "resources/Fonts.h"
#include "resources/artgen/Painter.h"
#include "resources/artgen/ReferenceLabels.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using namespace artgen;

namespace
{
// The angles below count from straight up and grow clockwise, because each point is placed at x =
// sin(a) and y = -cos(a) from its centre. Cairo's own angles start at 3 o'clock, so arcs drawn
// with cairo_arc subtract half of kPi to convert.
constexpr double kPi = 3.14159265358979323846;
// The knobs sweep 270 degrees, from lower left to lower right.
constexpr double kSweep = 1.5 * kPi;
// The reference selector's five positions, from left to right.
double ReferenceAngle(int position)
{
  // Positions 0 to 4 give -110, -55, 0, 55 and 110 degrees. For example, position 2 sits straight
  // up, and each step is 55 degrees.
  return (-110.0 + 55.0 * position) * kPi / 180.0;
}

// Reference-mode needle: 5 angles of the tune box's meter.
constexpr double kMeterPivotX = 206.0;
constexpr double kMeterPivotY = 168.0;
constexpr double kMeterRadius = 128.0;
double NeedleAngle(int mode)
{
  // Modes 0 to 4 give -36, -18, 0, 18 and 36 degrees. The same function places the tune box's
  // ticks and labels and the needle frames, so each needle frame lands on its tick.
  return (-36.0 + 18.0 * mode) * kPi / 180.0;
}

using FrameFunc = std::function<void(Painter& p, int frame)>;

// Renders all frames of one filmstrip into a single canvas frameH * frames tall and writes it as
// one PNG. It returns false only when the write fails, after printing the path to stderr.
bool Render(const std::string& folder, const char* name, int frameW, int frameH, int frames, const FrameFunc& draw)
{
  IEditorDelegate dlg(0);
  // The 2.0f scale makes every unit below two pixels in the output, which is why files get the @2x
  // suffix.
  IGraphics g(dlg, frameW, frameH * frames, 60, 2.0f);
  // Text is drawn only with fonts from the embedded table, so the output does not depend on fonts
  // installed on the machine.
  g.SetResources(&VelmoraFonts());
  g.LoadFont("regular", "DejaVuSans.ttf");
  g.LoadFont("bold", "DejaVuSans-Bold.ttf");
  cairo_t* cr = g.GetContext();
  Painter p(cr, g.GetFontFace("regular"), g.GetFontFace("bold"));
  // Each frame is shifted down by k * frameH and clipped to its own cell, so a draw function
  // always works in frame-local coordinates from (0, 0) and cannot spill into neighbouring frames.
  // The save/restore pair also undoes per-frame cairo state such as line caps.
  for (int k = 0; k < frames; ++k)
  {
    cairo_save(cr);
    cairo_translate(cr, 0, static_cast<double>(k) * frameH);
    cairo_rectangle(cr, 0, 0, frameW, frameH);
    cairo_clip(cr);
    draw(p, k);
    cairo_restore(cr);
  }
  std::string base(name);
  const std::string path = folder + "/" + base.substr(0, base.rfind('.')) + "@2x.png";
  if (!g.WritePNG(path.c_str()))
  {
    std::fprintf(stderr, "velmora_artgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// --- Icons ---

void FolderIcon(Painter& p, double cx, double cy, bool save, const SRGB& c)
{
  // Draws a tray open at the top, then an arrow centred on cx. Round joins and caps are set once
  // for all three strokes.
  cairo_t* cr = p.Cr();
  // Tray.
  cairo_move_to(cr, cx - 9, cy + 1);
  cairo_line_to(cr, cx - 9, cy + 8);
  cairo_line_to(cr, cx + 9, cy + 8);
  cairo_line_to(cr, cx + 9, cy + 1);
  cairo_set_line_width(cr, 2.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  p.Color(c);
  cairo_stroke(cr);
  // Arrow: into the tray to load, out of it to save.
  const double tip = save ? cy - 9 : cy + 4;
  // When saving, the arrow runs from inside the tray (cy + 4) up to cy - 9. When loading, it runs
  // the other way, ending inside the tray.
  const double tail = save ? cy + 4 : cy - 9;
  cairo_move_to(cr, cx, tail);
  cairo_line_to(cr, cx, tip);
  cairo_stroke(cr);
  // The arrowhead's wings sit on the tail side of the tip: below it (+1) for an upward save arrow,
  // above it (-1) for a downward load arrow.
  const double dir = save ? 1.0 : -1.0;
  cairo_move_to(cr, cx - 4.5, tip + dir * 4.5);
  cairo_line_to(cr, cx, tip);
  cairo_line_to(cr, cx + 4.5, tip + dir * 4.5);
  cairo_stroke(cr);
  // Resets the cap to butt so strokes drawn later in the same frame do not inherit round ends.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void SectionLabel(Painter& p, const char* text, double x, double y)
{
  p.Text(text, x, y, 7.5, true, kLabel, 1.0, EAnchor::Centre, 1.2);
}

// --- Bitmaps ---

void Background(Painter& p, int)
{
  cairo_t* cr = p.Cr();
  // The whole 650 x 470 panel gets one vertical gradient before any detail is laid over it.
  cairo_rectangle(cr, 0, 0, 650, 470);
  p.FillVertical(0, 470, kPanelTop, kPanelBottom);
  // Fine horizontal brushing.
  for (int y = 0; y < 470; ++y)
  {
    // Each half-unit row is tinted faintly. Every third row is lightened and the rest darkened,
    // which gives the brushed texture.
    cairo_rectangle(cr, 0, y, 650, 0.5);
    p.Color(y % 3 == 0 ? Hex(0xffffff) : Hex(0x000000), y % 3 == 0 ? 0.012 : 0.02);
    cairo_fill(cr);
  }
  // Header band.
  cairo_rectangle(cr, 0, 0, 650, 32);
  p.FillVertical(0, 32, Hex(0x17191c), Hex(0x1e2125));
  // A dark line directly above a light one makes the header's lower edge read as an engraved step.
  cairo_rectangle(cr, 0, 32, 650, 1);
  p.Color(Hex(0x000000), 0.6);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 33, 650, 1);
  p.Color(Hex(0xffffff), 0.06);
  cairo_fill(cr);
  // The width is measured with the same size, weight and letter spacing used to draw the title.
  // This lets the accent-coloured "3" follow it with a 6-unit gap.
  const double w = p.TextWidth("VELMORA", 15, true, 2.5);
  p.Text("VELMORA", 25, 16, 15, true, Hex(0xe6e9ed), 1.0, EAnchor::Left, 2.5);
  p.Text("3", 25 + w + 6, 16, 15, true, kAccent, 1.0, EAnchor::Left);
  p.Text("SPECTRAL MATCH EQUALISER", 625, 16, 8, true, kLabelDim, 1.0, EAnchor::Right, 1.6);


  // Meter window bezel around the tune box (189,44)-(601,167).
  p.Recess(185, 40, 420, 131, 6, Hex(0x0b0c0e));

  // Activity section.
  p.Recess(54, 176, 250, 134, 6, Hex(0x1a1c20));
  SectionLabel(p, "CAPTURED", 150, 204);
  p.Text("A/D", 252, 197, 7.5, true, kLabel, 1.0, EAnchor::Left, 1.2);
  p.Text("FILTER", 252, 208, 6, true, kLabelDim, 1.0, EAnchor::Left, 0.8);
  SectionLabel(p, "ACTIVITY", 179, 300);

  // Reference selector section: numbered positions around the knob.
  p.Recess(310, 176, 104, 134, 6, Hex(0x1a1c20));
  SectionLabel(p, "REFERENCE", 362, 188);
  // The knob centre here matches the reference knob bitmap's placement. Ticks run from radius 33
  // to 38, and labels sit at radius 45 along the same angles.
  const double kx = 359, ky = 259;
  for (int i = 0; i < kNumReferenceModes; ++i)
  {
    const double a = ReferenceAngle(i);
    const double sx = std::sin(a), sy = -std::cos(a);
    cairo_move_to(cr, kx + sx * 33, ky + sy * 33);
    cairo_line_to(cr, kx + sx * 38, ky + sy * 38);
    cairo_set_line_width(cr, 1.4);
    p.Color(kLabel, 0.8);
    cairo_stroke(cr);
    // Custom-reference positions are labelled in the accent colour and the built-in ones in the
    // plain label colour, on both the panel and the meter.
    p.Text(KnobReferenceLabel(i), kx + sx * 45, ky + sy * 45, 8.5, true, IsCustomReference(i) ? kAccent : kLabel);
  }
  p.Text(CustomReferenceLegend(), 362, 303, 6, true, kLabelDim, 1.0, EAnchor::Centre, 0.8);

  // Output section: clip LED, mix and gain.
  p.Recess(420, 176, 181, 134, 6, Hex(0x1a1c20));
  SectionLabel(p, "CLIP", 544, 204);
  SectionLabel(p, "MIX", 461, 300);
  SectionLabel(p, "GAIN", 555, 300);

  // File section; the load and save buttons over the four invisible file
  // selectors are bitmaps of their own (file_load.png, file_save.png), so
  // they can show when a selector is off.
  p.Recess(54, 330, 322, 86, 6, Hex(0x1a1c20));
  SectionLabel(p, "FINGERPRINT", 137, 345);
  SectionLabel(p, "REFERENCE", 303, 345);
  // Two 1-unit lines centred on x.5, one dark and one faintly light, form a groove that divides
  // the fingerprint buttons from the reference buttons.
  cairo_move_to(cr, 216.5, 356);
  cairo_line_to(cr, 216.5, 408);
  cairo_set_line_width(cr, 1.0);
  p.Color(Hex(0x000000), 0.45);
  cairo_stroke(cr);
  cairo_move_to(cr, 217.5, 356);
  cairo_line_to(cr, 217.5, 408);
  p.Color(Hex(0xffffff), 0.05);
  cairo_stroke(cr);

  // Peak section: match button and the peak display's frame.
  p.Recess(390, 330, 211, 86, 6, Hex(0x1a1c20));
  SectionLabel(p, "MATCH GAIN", 429, 345);
  SectionLabel(p, "PEAK MAX", 508, 345);
  // A backlit read-out: the peak text is dark on it.
  p.Recess(474, 352, 69, 41, 4, Hex(0x0d0e10));
  p.RoundRect(476, 354, 65, 37, 3);
  p.FillVertical(354, 391, Hex(0xe4dcc0), Hex(0xbfb595));
  // Only the upper 18 units of the 37-unit read-out get the white overlay, which suggests a
  // reflection on the backlit glass.
  p.RoundRect(476, 354, 65, 18, 3);
  p.Color(Hex(0xffffff), 0.10);
  cairo_fill(cr);
  p.Text("dB", 570, 373, 7.5, true, kLabelDim, 1.0, EAnchor::Centre);

  // Custom reference name strip.
  p.Recess(232, 443, 302, 22, 4, Hex(0x121417));
  p.Text("NORVEXA", 25, 454, 7.5, true, kLabelDim, 1.0, EAnchor::Left, 2.0);
}

// A file button over its selector's 28 x 28 area at (0, 0), with its drop
// shadow and its label below: frame 1 live, frame 2 dimmed while the
// selector is off.
void FileButton(Painter& p, int frame, bool save)
{
  // Frame 0 is drawn as a raised plate. Otherwise the button is a flat, darker fill with a thin
  // outline, and its icon and label are dimmed.
  const bool live = frame == 0;
  if (live)
    p.Plate(0, 0, 28, 28, 4, Hex(0x3a3f46), Hex(0x26292e));
  else
  {
    p.RoundRect(0.5, 0.5, 27, 27, 4);
    p.FillVertical(0, 28, Hex(0x24272b), Hex(0x1f2125));
    p.RoundRect(0.5, 0.5, 27, 27, 4);
    p.Color(Hex(0x000000), 0.35);
    cairo_set_line_width(p.Cr(), 1.0);
    cairo_stroke(p.Cr());
  }
  FolderIcon(p, 14, 14, save, live ? Hex(0xd7dce2) : Hex(0x4b5058));
  p.Text(save ? "SAVE" : "LOAD", 14, 36, 6.5, true, kLabelDim, live ? 1.0 : 0.45, EAnchor::Centre, 0.8);
}

void ResizeGrip(Painter& p, int frame)
{
  cairo_t* cr = p.Cr();
  // Any nonzero frame draws the grip lines in the lighter colour.
  const SRGB c = frame ? Hex(0xd7dce2) : Hex(0x6b737c);
  for (int i = 0; i < 3; ++i)
  {
    // Three diagonals run from the bottom edge to the right edge, 4.5, 8.5 and 12.5 units from the
    // corner. Each has a dark shadow stroke under a coloured one shifted 0.8 units toward the
    // corner.
    const double d = 4.5 + 4.0 * i;
    cairo_move_to(cr, 16 - d, 15);
    cairo_line_to(cr, 15, 16 - d);
    cairo_set_line_width(cr, 1.3);
    p.Color(Hex(0x000000), 0.6);
    cairo_stroke(cr);
    cairo_move_to(cr, 16 - d - 0.8, 14.2);
    cairo_line_to(cr, 14.2, 16 - d - 0.8);
    p.Color(c);
    cairo_stroke(cr);
  }
}

void PluginMenuButton(Painter& p, int frame)
{
  // Frame 1 lightens the plate and turns the three menu bars to the accent colour.
  p.Plate(1, 1, 20.5, 20.5, 4, frame ? Hex(0x4a5059) : Hex(0x3a3f46), frame ? Hex(0x30343a) : Hex(0x26292e));
  cairo_t* cr = p.Cr();
  for (int i = 0; i < 3; ++i)
  {
    cairo_rectangle(cr, 6, 6.5 + 4 * i, 10.5, 1.6);
    p.Color(frame ? kAccent : Hex(0xd7dce2));
    cairo_fill(cr);
  }
}

void UpdateIcon(Painter& p, int frame)
{
  cairo_t* cr = p.Cr();
  p.RoundRect(1, 1, 10, 22, 5);
  p.FillVertical(1, 23, frame ? Hex(0x4a5059) : Hex(0x33373d), frame ? Hex(0x30343a) : Hex(0x202327));
  const SRGB c = frame ? kAccent : Hex(0x9aa3ad);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // An upward arrow with a short bar under it. Both strokes use the lit colour in frame 1 and grey
  // in frame 0.
  cairo_move_to(cr, 6, 16);
  cairo_line_to(cr, 6, 7);
  cairo_move_to(cr, 3.2, 10);
  cairo_line_to(cr, 6, 7);
  cairo_line_to(cr, 8.8, 10);
  cairo_set_line_width(cr, 1.5);
  p.Color(c);
  cairo_stroke(cr);
  cairo_move_to(cr, 3.5, 19);
  cairo_line_to(cr, 8.5, 19);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void ActivityButton(Painter& p, int frame, int which)
{
  // which selects 0 capture, 1 idle or 2 processing; frame 1 is the selected state. The label and
  // bar colours follow which: red, light grey or teal.
  static const char* const kNames[3] = {"CAPTURE", "IDLE", "PROCESSING"};
  const SRGB lit = which == 0 ? kRed : (which == 1 ? Hex(0xd7dce2) : kTeal);
  const bool on = frame == 1;
  p.Plate(3, 3, 57, 57, 7, on ? Hex(0x3f444b) : Hex(0x363a40), on ? Hex(0x2a2d32) : Hex(0x222529));
  cairo_t* cr = p.Cr();
  // Status bar lit along the top when selected.
  p.RoundRect(12, 9, 39, 3, 1.5);
  if (on)
  {
    p.Color(lit);
    cairo_fill(cr);
    // A wider, translucent rounded rectangle behind the lit bar makes it appear to glow.
    p.RoundRect(10, 7, 43, 7, 3.5);
    p.Color(lit, 0.25);
    cairo_fill(cr);
  }
  else
  {
    p.Color(Hex(0x111214));
    cairo_fill(cr);
  }
  const SRGB icon = on ? lit : Hex(0x8d959e);
  const double cx = 31.5, cy = 31;
  if (which == 0)
  {
    p.Circle(cx, cy, 7);
    p.Color(icon);
    cairo_fill(cr);
  }
  else if (which == 1)
  {
    cairo_rectangle(cr, cx - 6, cy - 7, 4, 14);
    cairo_rectangle(cr, cx + 2, cy - 7, 4, 14);
    p.Color(icon);
    cairo_fill(cr);
  }
  else
  {
    cairo_move_to(cr, cx - 10, cy);
    // The waveform runs from cx - 10 to cx + 10 in 41 points, 0.5 units apart, oscillating 0.55
    // radians per point. A half-sine envelope pulls both ends to the centre line.
    for (int i = 0; i <= 40; ++i)
    {
      const double x = cx - 10 + i * 0.5;
      const double env = std::sin(i / 40.0 * kPi);
      cairo_line_to(cr, x, cy - 7 * env * std::sin(i * 0.55));
    }
    cairo_set_line_width(cr, 1.8);
    p.Color(icon);
    cairo_stroke(cr);
  }
  p.Text(kNames[which], 31.5, 49, which == 2 ? 6.4 : 7, true, on ? Hex(0xeef1f4) : Hex(0x9aa3ad), 1.0,
         EAnchor::Centre, 0.5);
}

void ReferenceKnob(Painter& p, int frame)
{
  const double cx = 40, cy = 40;
  // Position dots inside the scale, the chosen one lit.
  for (int i = 0; i < 5; ++i)
  {
    // The five dots sit at radius 35 on the same angles as the panel's ticks. The dot whose index
    // equals the frame is lit, so frame k shows position k selected.
    const double a = ReferenceAngle(i);
    p.Circle(cx + std::sin(a) * 35, cy - std::cos(a) * 35, 1.6);
    p.Color(i == frame ? kAccent : Hex(0x2a2e33));
    cairo_fill(p.Cr());
  }
  p.KnobBody(cx, cy, 30, ReferenceAngle(frame), kAccent);
}

void AdSwitch(Painter& p, int frame)
{
  const bool digital = frame == 1;
  p.Plate(2, 3, 39, 38, 5, Hex(0x3a3f46), Hex(0x25282d));
  cairo_t* cr = p.Cr();
  // Two-position indicator: the lit segment shows the mode.
  p.RoundRect(7, 8, 29, 5, 2.5);
  p.Color(Hex(0x111214));
  cairo_fill(cr);
  // The lit segment sits on the left half for frame 0 and the right half for frame 1.
  p.RoundRect(digital ? 22 : 8, 9, 13, 3, 1.5);
  p.Color(digital ? kTeal : kAccent);
  cairo_fill(cr);
  p.Text(digital ? "DIGITAL" : "ANALOGE", 21.5, 24, 6.2, true, Hex(0xeef1f4), 1.0, EAnchor::Centre, 0.2);
  p.Text(digital ? "LINEAR" : "MINIMUM", 21.5, 33, 4.8, true, Hex(0x8d959e), 1.0, EAnchor::Centre, 0.3);
}

void SmallKnob(Painter& p, int frame)
{
  // 101 frames map to v = 0.00 through 1.00 in steps of 0.01.
  const double v = frame / 100.0;
  const double cx = 32, cy = 32, arcR = 27;
  cairo_t* cr = p.Cr();
  const double start = -kPi / 2 - kSweep / 2 - kPi / 2; // cairo angles: 0 = 3 o'clock
  // In cairo angles, pi/2 + (2pi - 1.5pi)/2 = 3pi/4, which is lower left. The arc then runs 270
  // degrees clockwise to 9pi/4, which is lower right.
  const double a0 = kPi / 2 + (2 * kPi - kSweep) / 2;   // lower left
  (void)start;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy, arcR, a0, a0 + kSweep);
  cairo_set_line_width(cr, 3.2);
  p.Color(Hex(0x0f1012));
  cairo_stroke(cr);
  if (v > 0.0)
  {
    // The accent arc grows with v from the lower-left start. At v = 0.5 it ends at 3pi/4 + 0.75pi,
    // straight up.
    cairo_arc(cr, cx, cy, arcR, a0, a0 + kSweep * v);
    cairo_set_line_width(cr, 2.4);
    p.Color(kAccent);
    cairo_stroke(cr);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // The pointer angle uses the up-is-zero convention, running -135 to +135 degrees. At v = 0.5 it
  // points straight up, matching the end of the arc.
  p.KnobBody(cx, cy, 21, -kSweep / 2 + kSweep * v, Hex(0xeef1f4));
}

void CaptureLed(Painter& p, int frame)
{
  // Frames 0, 1 and 2 give the green LED no glow, partial glow and full glow.
  const double glow[3] = {0.0, 0.35, 1.0};
  p.Led(18, 18, 6.5, kGreen, glow[frame]);
}

void ClipLed(Painter& p, int frame)
{
  p.Led(18, 18, 6.5, kRed, frame ? 1.0 : 0.0);
}

void MatchButton(Painter& p, int frame)
{
  const bool down = frame == 1;
  // The pressed frame moves the plate and its label down by one unit and colours the text with the
  // accent.
  const double o = down ? 1.0 : 0.0;
  p.Plate(2, 2 + o, 52, 28, 5, down ? Hex(0x2e3237) : Hex(0x3d424a), down ? Hex(0x222529) : Hex(0x272a2f));
  p.Text("MATCH", 28, 16 + o, 8.5, true, down ? kAccent : Hex(0xe6e9ed), 1.0, EAnchor::Centre, 1.0);
}

void TuneBox(Painter& p, int frame)
{
  static const char* const kStates[3] = {"CAPTURE", "IDLE", "PROCESSING"};
  const SRGB stateColor[3] = {kRed, Hex(0xc8ced6), kTeal};
  cairo_t* cr = p.Cr();
  cairo_rectangle(cr, 0, 0, 412, 123);
  p.FillVertical(0, 123, Hex(0x1a2127), Hex(0x0d1114));
  // Meter scale: an arc with five reference ticks.
  const double a0 = -kPi / 2 + NeedleAngle(0) - 0.12, a1 = -kPi / 2 + NeedleAngle(4) + 0.12;
  // The scale arc is extended 0.12 radians past the outer reference ticks. It is drawn 10 units
  // inside the tick radius and tinted with the active state's colour, dimmer for idle.
  cairo_arc(cr, kMeterPivotX, kMeterPivotY, kMeterRadius - 10, a0, a1);
  cairo_set_line_width(cr, 1.2);
  p.Color(stateColor[frame], frame == 1 ? 0.45 : 0.7);
  cairo_stroke(cr);
  for (int i = 0; i < kNumReferenceModes; ++i)
  {
    const double a = NeedleAngle(i);
    const double sx = std::sin(a), sy = -std::cos(a);
    cairo_move_to(cr, kMeterPivotX + sx * (kMeterRadius - 16), kMeterPivotY + sy * (kMeterRadius - 16));
    cairo_line_to(cr, kMeterPivotX + sx * (kMeterRadius - 4), kMeterPivotY + sy * (kMeterRadius - 4));
    cairo_set_line_width(cr, 2.0);
    p.Color(Hex(0xdfe4ea), 0.85);
    cairo_stroke(cr);
    const double lr = kMeterRadius + 4;
    p.Text(MeterReferenceLabel(i), kMeterPivotX + sx * lr, kMeterPivotY + sy * lr - 4, 7, true,
           IsCustomReference(i) ? kAccent : Hex(0xc8ced6), 1.0, EAnchor::Centre, 0.8);
  }
  // Minor ticks between references.
  for (int i = 0; i < 4; ++i)
    for (int j = 1; j < 4; ++j)
    {
      // Ticks are spaced 18 degrees apart, so j / 4 places three minor ticks 4.5 degrees apart in
      // each of the four gaps, twelve in all.
      const double a = NeedleAngle(i) + (NeedleAngle(1) - NeedleAngle(0)) * j / 4.0;
      const double sx = std::sin(a), sy = -std::cos(a);
      cairo_move_to(cr, kMeterPivotX + sx * (kMeterRadius - 12), kMeterPivotY + sy * (kMeterRadius - 12));
      cairo_line_to(cr, kMeterPivotX + sx * (kMeterRadius - 6), kMeterPivotY + sy * (kMeterRadius - 6));
      cairo_set_line_width(cr, 1.0);
      p.Color(Hex(0x7d8690), 0.7);
      cairo_stroke(cr);
    }
  // State read-out: the active state lit, the others dim.
  for (int s = 0; s < 3; ++s)
  {
    const double x = 22;
    // The three state lamps stack at 15-unit intervals. Frame k lights lamp k with its state
    // colour, so the frame order must match the lamp order.
    const double y = 22 + s * 15;
    const bool on = s == frame;
    p.Circle(x, y, 2.6);
    p.Color(on ? stateColor[s] : Hex(0x2b3238));
    cairo_fill(cr);
    p.Text(kStates[s], x + 8, y, 7, true, on ? stateColor[s] : Hex(0x3c454d), 1.0, EAnchor::Left, 0.8);
  }
  p.Text("REFERENCE CURVE", 390, 22, 7, true, Hex(0x5d666f), 1.0, EAnchor::Right, 0.8);
  // Glass: a soft reflection over the upper half.
  cairo_rectangle(cr, 0, 0, 412, 60);
  // A linear gradient from 6% white to transparent over the top 60 units. The pattern is destroyed
  // once the fill has used it.
  cairo_pattern_t* glass = cairo_pattern_create_linear(0, 0, 0, 60);
  cairo_pattern_add_color_stop_rgba(glass, 0, 1, 1, 1, 0.06);
  cairo_pattern_add_color_stop_rgba(glass, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, glass);
  cairo_fill(cr);
  cairo_pattern_destroy(glass);
}

void Needle(Painter& p, int frame)
{
  cairo_t* cr = p.Cr();
  const double a = NeedleAngle(frame);
  const double sx = std::sin(a), sy = -std::cos(a);
  // The needle starts 48 units out from the pivot and stops 6 units short of the tick radius. Its
  // pivot (168) lies below the 123-unit-high window, so only the outer part shows.
  const double r0 = 48, r1 = kMeterRadius - 6;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Shadow on the dial, down and to the right of the needle.
  cairo_move_to(cr, kMeterPivotX + sx * r0 + 1.5, kMeterPivotY + sy * r0 + 2);
  cairo_line_to(cr, kMeterPivotX + sx * r1 + 1.5, kMeterPivotY + sy * r1 + 2);
  cairo_set_line_width(cr, 2.4);
  p.Color(Hex(0x000000), 0.45);
  cairo_stroke(cr);
  cairo_move_to(cr, kMeterPivotX + sx * r0, kMeterPivotY + sy * r0);
  cairo_line_to(cr, kMeterPivotX + sx * r1, kMeterPivotY + sy * r1);
  cairo_set_line_width(cr, 1.8);
  p.Color(kAccent);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Pivot cover at the bottom edge of the window.
  cairo_arc(cr, kMeterPivotX, 123, 16, kPi, 2 * kPi);
  // cairo's angles pi to 2pi trace the upper half-circle. Closing the path gives a dome of radius
  // 16 standing on the window's bottom edge, over where the needle enters.
  cairo_close_path(cr);
  p.FillVertical(107, 123, Hex(0x3d424a), Hex(0x1c1f23));
}
} // namespace

int main(int argc, char** argv)
{
  // A wrong argument count returns 2, while any failed write returns 1.
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: velmora_artgen <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;
  // `&=` on a bool still calls Render every time, so one failed write does not stop the remaining
  // bitmaps from being drawn.
  ok &= Render(out, "background.png", 650, 470, 1, Background);
  ok &= Render(out, "button_resize.png", 16, 16, 2, ResizeGrip);
  ok &= Render(out, "pluginmenu.png", 23, 23, 2, PluginMenuButton);
  ok &= Render(out, "iconupdateavailable.png", 12, 24, 2, UpdateIcon);
  for (int i = 0; i < 3; ++i)
  {
    const std::string name = "act_but" + std::to_string(i + 1) + ".png";
    // The three activity buttons share one drawing function. i selects the state, and the files
    // are numbered from 1.
    ok &= Render(out, name.c_str(), 64, 64, 2, [i](Painter& p, int k) { ActivityButton(p, k, i); });
  }
  ok &= Render(out, "tune_but_a.png", 80, 80, 5, ReferenceKnob);
  ok &= Render(out, "ad_but.png", 44, 44, 2, AdSwitch);
  // 101 frames, one per percent from 0 to 100, matching SmallKnob's frame / 100.
  ok &= Render(out, "tune_but_small.png", 64, 64, 101, SmallKnob);
  ok &= Render(out, "led_3.png", 36, 36, 3, CaptureLed);
  ok &= Render(out, "led_clip.png", 36, 36, 2, ClipLed);
  ok &= Render(out, "match.png", 56, 33, 2, MatchButton);
  ok &= Render(out, "tune_box.png", 412, 123, 3, TuneBox);
  ok &= Render(out, "tune_needle.png", 412, 123, 5, Needle);
  ok &= Render(out, "file_load.png", 32, 42, 2, [](Painter& p, int k) { FileButton(p, k, false); });
  ok &= Render(out, "file_save.png", 32, 42, 2, [](Painter& p, int k) { FileButton(p, k, true); });
  return ok ? 0 : 1;
}
