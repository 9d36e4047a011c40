// Renders the generated artwork into PNG files for people to look at:
//   velmora_render sheet <out.png> [scale]    every bitmap, frame by frame,
//                                             beside the assembled editor
//   velmora_render preview <out.png> [scale [overlay] [key=value ...]]
//                                             the stand-in editor in a state
//                                             (activity=0..2 ref=0..4
//                                             ad=analog|digital capture=0|1
//                                             clip=0|1 peak=<text>), with an
//                                             overlay (menu, message, entry)
//                                             open when asked
//   velmora_render editor <out.png> [scale [overlay] [key=value ...]]
//                                             the plug-in's own editor
//                                             (activity=0..2 ref=0..4
//                                             ad=analog|digital capture=0|1
//                                             peak=<dBFS played> gain=<dB>
//                                             mix=<%> name=<reference name>
//                                             entry=<text typed into the gain
//                                             knob's entry>), with the
//                                             plug-in menu or the about box
//                                             open when asked (menu, about),
//                                             or the gain knob hovered (hover)
#include "tools/velmora_render/EditorShot.h"
#include "tools/velmora_render/PreviewLayout.h"

#include "framework/graphics/IControl.h"
#include "framework/graphics/IOverlays.h"
#include "framework/graphics/IPopupMenu.h"
#include "resources/Artwork.h"
#include "resources/Fonts.h"
#include "resources/artgen/ReferenceLabels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct SSheetItem
{
  const char* mFile;
  int mFrames;
  std::vector<int> mShow; // frames shown (1-based); empty = all
};

const SSheetItem kItems[] = {
  {"tune_box.png", 3, {}},
  {"tune_needle.png", 5, {}},
  {"tune_but_small.png", 101, {1, 13, 26, 51, 76, 101}},
  {"tune_but_a.png", 5, {}},
  {"act_but1.png", 2, {}},
  {"act_but2.png", 2, {}},
  {"act_but3.png", 2, {}},
  {"ad_but.png", 2, {}},
  {"led_3.png", 3, {}},
  {"led_clip.png", 2, {}},
  {"match.png", 2, {}},
  {"pluginmenu.png", 2, {}},
  {"iconupdateavailable.png", 2, {}},
  {"button_resize.png", 2, {}},
  {"file_load.png", 2, {}},
  {"file_save.png", 2, {}},
};

void Checker(IGraphics& g, const IRECT& r)
{
  g.FillRect(IColor(255, 96, 98, 102), r);
  for (float y = r.T; y < r.B; y += 6.0f)
    for (float x = r.L + (static_cast<int>((y - r.T) / 6.0f) % 2 ? 6.0f : 0.0f); x < r.R; x += 12.0f)
      g.FillRect(IColor(255, 120, 122, 126), IRECT(x, y, std::min(x + 6.0f, r.R), std::min(y + 6.0f, r.B)));
}

int Sheet(const char* path, float scale)
{
  PreviewDelegate dlg;
  // The editor on the left, the filmstrips on the right.
  IGraphics g(dlg, 1500, 1320, 60, scale);
  const SPreviewState state;
  BuildPreviewLayout(g, state);
  g.DrawAll();
  cairo_surface_t* editor = cairo_surface_create_similar_image(g.GetSurface(), CAIRO_FORMAT_ARGB32,
                                                                static_cast<int>(650 * scale), static_cast<int>(470 * scale));
  {
    cairo_t* cr = cairo_create(editor);
    cairo_set_source_surface(cr, g.GetSurface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  g.RemoveAllControls();
  g.FillRect(IColor(255, 58, 60, 64), g.GetBounds());
  const IText title(13.0f, IColor(255, 230, 232, 235), "Verdana Bold", EAlign::Near, EVAlign::Top);
  const IText caption(10.0f, IColor(255, 200, 204, 210), "Verdana Normal", EAlign::Near, EVAlign::Top);
  const std::string heading = std::string("Editor (stand-in layout, processing, reference ") +
                              artgen::ReferenceNumber(state.mReferenceMode) + ", digital)";
  g.DrawText(title, heading.c_str(), IRECT(20, 14, 700, 34));
  cairo_t* cr = g.GetContext();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, editor, 20 * scale, 40 * scale);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(editor);

  // Each filmstrip below the editor, its frames in a row that wraps at the
  // sheet's right edge.
  float y = 530.0f;
  float x = 20.0f;
  const float right = 1480.0f;
  float rowH = 0.0f;
  for (const SSheetItem& item : kItems)
  {
    const IBitmap bitmap = g.LoadBitmap(item.mFile, item.mFrames);
    std::vector<int> frames = item.mShow;
    if (frames.empty())
      for (int k = 1; k <= item.mFrames; ++k)
        frames.push_back(k);
    char label[96];
    std::snprintf(label, sizeof label, "%s  %d frame%s  %dx%d", item.mFile, item.mFrames, item.mFrames > 1 ? "s" : "",
                  bitmap.FW(), bitmap.FH());
    IRECT measured(0, 0, 2000, 20);
    const float labelW = g.MeasureText(caption, label, measured) + 16.0f;
    const float stepX = bitmap.FW() + 8.0f;
    const float w = std::max(labelW, std::min(right - 20.0f, static_cast<float>(frames.size()) * stepX));
    if (x + w > right)
    {
      x = 20.0f;
      y += rowH + 12.0f;
      rowH = 0.0f;
    }
    g.DrawText(caption, label, IRECT(x, y, x + labelW, y + 14));
    float fx = x;
    float fy = y + 16.0f;
    for (int k : frames)
    {
      if (fx + bitmap.FW() > right)
      {
        fx = x;
        fy += bitmap.FH() + 16.0f;
      }
      const IRECT dest(fx, fy, fx + bitmap.FW(), fy + bitmap.FH());
      Checker(g, dest);
      g.DrawBitmapFrame(bitmap, dest, k);
      char n[16];
      std::snprintf(n, sizeof n, "%d", k);
      g.DrawText(IText(9.0f, IColor(255, 160, 164, 170), "Verdana Normal", EAlign::Center, EVAlign::Top), n,
                 IRECT(fx, dest.B + 1, dest.R, dest.B + 12));
      fx += stepX;
    }
    rowH = std::max(rowH, fy + bitmap.FH() + 14.0f - y);
    x += w + 16.0f;
  }
  return g.WritePNG(path) ? 0 : 1;
}

// The stand-in editor; "menu" opens a popup with a hovered submenu over it,
// "message" a message box, "entry" a typed value on the gain knob.
int Preview(const char* path, float scale, const std::string& overlay, const SPreviewState& state)
{
  PreviewDelegate dlg;
  IGraphics g(dlg, 650, 470, 60, scale);
  const int gain = BuildPreviewLayout(g, state);
  IPopupMenu menu;
  if (overlay == "menu")
  {
    menu.AddItem(">> Plugin menu <<");
    menu.AddSeparator();
    menu.AddItem("About ...");
    menu.AddSeparator();
    menu.AddItem("Open manual ...");
    menu.AddItem("Changelog ...");
    menu.AddItem("Check for update ...");
    menu.AddSeparator();
    menu.AddItem("Tooltips", IPopupMenu::Item::kChecked);
    auto* scales = new IPopupMenu();
    for (const char* t : {"50%", "75%", "100%", "125%", "150%", "175%", "200%"})
      scales->AddItem(t);
    menu.AddSeparator();
    menu.AddItem("Fixed GUI Scale", scales);
    IControl& button = *g.GetControlWithTag(1);
    g.CreatePopupMenu(button, menu, button.GetRECT());
    const IRECT item = g.GetPopupMenuControl()->GetItemRect(0, 10);
    g.OnMouseOver(item.MW(), item.MH(), IMouseMod());
    const IRECT sub = g.GetPopupMenuControl()->GetItemRect(1, 4);
    g.OnMouseOver(sub.MW(), sub.MH(), IMouseMod());
  }
  else if (overlay == "message")
  {
    g.ShowMessageBox("Manufacturer: Norvexa\nPlugin name: Velmora3\nVersion: 3.0.19\n\nFormat: VST3 x64\n"
                     "Sample Rate: 48000.00 Hz\nBlock Size: 512 smp\n",
                     "About", kMB_OK, nullptr);
  }
  else if (overlay == "entry")
  {
    g.PromptUserInput(*g.GetControl(gain), IRECT(531, 249, 579, 269));
  }
  g.DrawAll();
  return g.WritePNG(path) ? 0 : 1;
}
// The arguments after the scale: key=value pairs, which `set` takes (false:
// unknown key), and at most one bare word, the overlay. False after telling
// why.
template <typename F>
bool ParseStateArgs(int argc, char** argv, std::string& overlay, F&& set)
{
  for (int i = 4; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos)
    {
      overlay = arg;
      continue;
    }
    const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (!set(key, value))
    {
      std::fprintf(stderr, "velmora_render: unknown state %s\n", key.c_str());
      return false;
    }
  }
  return true;
}

// The real editor in a state; "menu" opens the plug-in menu with the
// "Fixed GUI Scale" submenu, "about" the about box.
int Editor(const char* path, float scale, int argc, char** argv)
{
  SEditorShotState state;
  std::string overlay;
  std::string entry;
  bool typing = false;
  const bool parsed = ParseStateArgs(argc, argv, overlay, [&](const std::string& key, const std::string& value) {
    if (key == "activity") state.mActivity = std::clamp(std::atoi(value.c_str()), 0, 2);
    else if (key == "ref") state.mReferenceMode = std::clamp(std::atoi(value.c_str()), 0, 4);
    else if (key == "ad") state.mDigital = value != "analog";
    else if (key == "capture") state.mCaptureValid = value != "0";
    else if (key == "peak") state.mPeakLevel = std::strtod(value.c_str(), nullptr);
    else if (key == "gain") state.mGain = std::clamp(std::strtod(value.c_str(), nullptr), -24.0, 24.0);
    else if (key == "mix") state.mMix = std::clamp(std::strtod(value.c_str(), nullptr), 0.0, 100.0);
    else if (key == "name") state.mReferenceName = value;
    else if (key == "entry") entry = value, typing = true;
    else return false;
    return true;
  });
  if (!parsed)
    return 2;
  CEditorShot shot(state, scale);
  IGraphics* g = shot.Graphics();
  if (!g)
  {
    std::fprintf(stderr, "velmora_render: the editor did not open\n");
    return 1;
  }
  if (overlay == "menu")
  {
    g->OnMouseDown(36, 55, IMouseMod(true));
    g->OnMouseUp(36, 55, IMouseMod(true));
    const IRECT item = g->GetPopupMenuControl()->GetItemRect(0, 15);
    g->OnMouseOver(item.MW(), item.MH(), IMouseMod());
  }
  else if (overlay == "hover")
  {
    g->OnMouseOver(555, 259, IMouseMod());
  }
  else if (overlay == "about")
  {
    shot.Plug().OnParamChange(kTagAbout, kUI, -1);
    shot.Plug().OnIdle();
  }
  if (typing)
  {
    // A double click on the gain knob opens its entry; each character is one
    // key press, as a keyboard would send it.
    g->OnMouseDblClick(555, 259, IMouseMod(true));
    g->OnMouseUp(555, 259, IMouseMod(true));
    IKeyPress erase;
    erase.mVK = EVirtualKey::Backspace;
    g->OnKeyDown(555, 259, erase);
    for (const char c : entry)
    {
      IKeyPress key;
      key.mUtf8 = std::string(1, c);
      g->OnKeyDown(555, 259, key);
    }
  }
  return shot.Write(path) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: velmora_render sheet|preview <out.png> [scale]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const float scale = argc > 3 ? std::strtof(argv[3], nullptr) : 1.0f;
  if (!(scale >= 0.5f && scale <= 3.0f))
  {
    std::fprintf(stderr, "velmora_render: scale must lie in 0.5 .. 3.0\n");
    return 2;
  }
  if (mode == "sheet") return Sheet(argv[2], scale);
  if (mode == "editor") return Editor(argv[2], scale, argc, argv);
  if (mode == "preview")
  {
    SPreviewState state;
    std::string overlay;
    std::string peak;
    const bool parsed = ParseStateArgs(argc, argv, overlay, [&](const std::string& key, const std::string& value) {
      if (key == "activity") state.mActivity = std::clamp(std::atoi(value.c_str()), 0, 2);
      else if (key == "ref") state.mReferenceMode = std::clamp(std::atoi(value.c_str()), 0, 4);
      else if (key == "ad") state.mDigital = value != "analog";
      else if (key == "capture") state.mCaptureValid = value != "0";
      else if (key == "clip") state.mClip = value != "0";
      else if (key == "peak") peak = value;
      else return false;
      return true;
    });
    if (!parsed)
      return 2;
    if (!peak.empty()) state.mPeak = peak.c_str();
    return Preview(argv[2], scale, overlay, state);
  }
  std::fprintf(stderr, "velmora_render: unknown mode %s\n", mode.c_str());
  return 2;
}
