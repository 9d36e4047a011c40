/*
 * Lays out an editor in an IGraphics from the generated artwork and fonts at fixed pixel
 * rectangles, using framework controls plus four small local ones. PreviewDelegate supplies the
 * ten parameters the layout binds to by index, so BuildPreviewLayout needs a context whose
 * delegate defines them. SPreviewState values are either converted through those parameters or set
 * directly as control values and bitmap frames.
 */
#include "tools/velmora_render/PreviewLayout.h"

#include "framework/graphics/IControl.h"
#include "parameters/IParam.h"
#include "resources/Artwork.h"
#include "resources/Fonts.h"

#include <tuple>

namespace
{
// The artwork and the fonts come from two tables; LoadFont and LoadBitmap
// read one, so the two are joined.
const SResourceTable& AllResources()
{
  // Built once on first call. The table is declared after the items, so its pointer refers to the
  // finished vector, which holds the artwork entries first and then the fonts.
  static const std::vector<SResource> items = [] {
    std::vector<SResource> v;
    for (const SResourceTable* t : {&VelmoraArtwork(), &VelmoraFonts()})
      for (int i = 0; i < t->mCount; ++i)
        v.push_back(t->mItems[i]);
    return v;
  }();
  static const SResourceTable table{items.data(), static_cast<int>(items.size())};
  return table;
}

// Draws nothing; it only places a control, with a parameter or a rectangle, in the control list.
class HiddenControl : public IControl
{
public:
  using IControl::IControl;
  void Draw(IGraphics&) override {}
};

class BitmapControl : public IControl, public IBitmapBase
{
public:
  BitmapControl(float x, float y, const IBitmap& bitmap, double value = 0.0)
    : IControl(IRECT(x, y, x + bitmap.FW(), y + bitmap.FH())), IBitmapBase(bitmap)
  {
    SetValue(value);
  }
  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
};

class RadioButtons : public IControl
{
public:
  RadioButtons(const IRECT& bounds, int paramIdx, std::vector<std::pair<IRECT, IBitmap>> buttons)
    : IControl(bounds, paramIdx), mButtons(std::move(buttons))
  {
  }
  void Draw(IGraphics& g) override
  {
    const IParam* param = GetParam();
    // Maps the normalized value back to a plain index. The button at that position shows frame 2
    // and all others show frame 1; without a parameter, the first button is lit.
    const int v = param ? static_cast<int>(param->FromNormalized(GetValue())) : 0;
    for (size_t i = 0; i < mButtons.size(); ++i)
      g.DrawBitmapFrame(mButtons[i].second, mButtons[i].first, static_cast<int>(i) == v ? 2 : 1, &mBlend);
  }

private:
  std::vector<std::pair<IRECT, IBitmap>> mButtons;
};

class BitmapGrip : public ICornerResizerControl
{
public:
  // The bitmap's W() is passed on as the resizer's size. The grip shows frame 2 while the mouse is
  // over it and frame 1 otherwise.
  BitmapGrip(const IRECT& bounds, const IBitmap& bitmap)
    : ICornerResizerControl(bounds, static_cast<float>(bitmap.W())), mBitmap(bitmap)
  {
  }
  void Draw(IGraphics& g) override { g.DrawBitmapFrame(mBitmap, mRECT, GetMouseIsOver() ? 2 : 1, &mBlend); }

private:
  IBitmap mBitmap;
};
} // namespace

PreviewDelegate::PreviewDelegate() : IEditorDelegate(10)
{
  GetParam(0)->InitDouble("GUI scale", 1.0, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate);
  GetParam(1)->InitEnum("Toggle tooltips", 1, {"Off", "On"}, "", IParam::kFlagCannotAutomate);
  GetParam(2)->InitEnum("Activity state", 1, {"Capture", "Idle", "Processing"});
  GetParam(3)->InitDouble("Reference mode", 0.0, 0.0, 4.0, 1.0);
  GetParam(4)->InitEnum("AD mode", 0, {"Analoge", "Digital"}, "", IParam::kFlagCannotAutomate);
  GetParam(5)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
  GetParam(6)->InitDouble("Mix", 100.0, 0.0, 100.0, 0.1, "%");
  GetParam(7)->InitEnum("Reset peak max", 0, {"Off", "On"});
  GetParam(8)->InitEnum("Match peak max", 0, {"Off", "On"});
  GetParam(9)->InitEnum("Online Update Check", 1, {"Off", "On"}, "", IParam::kFlagCannotAutomate);
}

int BuildPreviewLayout(IGraphics& g, const SPreviewState& s)
{
  // The joined table must be installed before any LoadFont or LoadBitmap call.
  g.SetResources(&AllResources());
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.LoadFont("Verdana Normal", "DejaVuSans.ttf");
  g.LoadFont("Verdana Bold", "DejaVuSans-Bold.ttf");
  g.AttachTextEntryControl();
  g.AttachPopupMenuControl();
  g.EnableMouseOver(true);
  IEditorDelegate& dlg = *g.GetDelegate();
  // Converts plain to normalized through the delegate's own parameters, so the delegate must
  // define indices 2 and 3.
  auto norm = [&](int p, double v) { return dlg.GetParam(p)->ToNormalized(v); };

  // Parameters 0, 1 and 9 have no visible control, so each gets a hidden one.
  for (int p : {0, 1, 9})
    g.AttachControl(new HiddenControl(IRECT(), p));
  const IBitmap grip = g.LoadBitmap("button_resize.png", 2);
  g.AttachCornerResizer(new BitmapGrip(g.GetBounds(), grip), EUIResizerMode::Scale, false);
  g.SetScaleConstraints(0.5f, 3.0f);
  g.AttachControl(new BitmapControl(0, 0, g.LoadBitmap("background.png", 1)));
  // Tag 1 lets the menu overlay find this control with GetControlWithTag(1).
  g.AttachControl(new BitmapControl(25, 44, g.LoadBitmap("pluginmenu.png", 2)), 1);
  g.AttachControl(new BitmapControl(64, 372, g.LoadBitmap("iconupdateavailable.png", 2)));
  std::vector<std::pair<IRECT, IBitmap>> buttons;
  for (int i = 0; i < 3; ++i)
  {
    // Buttons 64 wide on an 81 pitch start at 66, 147 and 228, so the last one ends at 292, the
    // right edge of the radio group.
    const float x = 66.0f + 81.0f * static_cast<float>(i);
    const std::string name = "act_but" + std::to_string(i + 1) + ".png";
    buttons.emplace_back(IRECT(x, 229, x + 64, 293), g.LoadBitmap(name.c_str(), 2));
  }
  g.AttachControl(new RadioButtons(IRECT(66, 229, 292, 293), 2, buttons))->SetValue(norm(2, s.mActivity));
  g.AttachControl(new IBKnobControl(319, 219, g.LoadBitmap("tune_but_a.png", 5), 3))
    ->SetValue(norm(3, s.mReferenceMode));
  g.AttachControl(new IBSwitchControl(198, 180, g.LoadBitmap("ad_but.png", 2), 4))->SetValue(s.mDigital ? 1.0 : 0.0);
  const IBitmap small = g.LoadBitmap("tune_but_small.png", 101);
  // Mix and gain arrive already normalised in SPreviewState, so they skip norm.
  g.AttachControl(new IBKnobControl(429, 227, small, 6))->SetValue(s.mMix);
  g.AttachControl(new IBKnobControl(523, 227, small, 5))->SetValue(s.mGain);
  // The gain knob was just attached, so it is the last control. This line must stay directly after
  // it.
  const int gainIdx = g.NControls() - 1;
  auto* ref = new ITextControl(IRECT(238, 447, 528, 462), s.mReferenceName,
                               IText(14.0f, IColor(255, 125, 124, 123), "Verdana Bold", EAlign::Near));
  g.AttachControl(ref);
  g.AttachControl(new BitmapControl(80, 186, g.LoadBitmap("led_3.png", 3), s.mCaptureValid ? 1.0 : 0.0));
  g.AttachControl(new BitmapControl(490, 186, g.LoadBitmap("led_clip.png", 2), s.mClip ? 1.0 : 0.0));
  g.AttachControl(new ITextControl(IRECT(478, 355, 539, 390), s.mPeak,
                                   IText(16.0f, IColor(255, 101, 97, 86), "Verdana Bold")));
  g.AttachControl(new HiddenControl(IRECT(478, 355, 539, 390), 7));
  g.AttachControl(new IBSwitchControl(401, 356, g.LoadBitmap("match.png", 2), 8));
  // Activity 0, 1 and 2 becomes 0, 0.5 and 1 for the three-frame box. Reference mode 0 to 4
  // becomes steps of 0.25 for the five-frame needle.
  g.AttachControl(new BitmapControl(189, 44, g.LoadBitmap("tune_box.png", 3), s.mActivity * 0.5));
  g.AttachControl(new BitmapControl(189, 44, g.LoadBitmap("tune_needle.png", 5), s.mReferenceMode * 0.25));
  // Four hidden controls sit at the file buttons' rectangles, below the faces drawn next, which
  // ignore the mouse.
  for (float x : {84.0f, 162.0f, 250.0f, 328.0f})
    g.AttachControl(new HiddenControl(IRECT(x, 370, x + 28, 398)));
  // Loading is off in capture, and saving also needs a valid capture. With activity 0 both are
  // off, so every face gets value 1.
  const bool loads = s.mActivity != 0, saves = loads && s.mCaptureValid;
  const IBitmap loadFace = g.LoadBitmap("file_load.png", 2), saveFace = g.LoadBitmap("file_save.png", 2);
  for (const auto& [x, bitmap, on] : {std::tuple(84.0f, loadFace, loads), std::tuple(162.0f, saveFace, saves),
                                      std::tuple(250.0f, loadFace, loads), std::tuple(328.0f, saveFace, saves)})
    g.AttachControl(new BitmapControl(x, 370, bitmap, on ? 0.0 : 1.0))->SetIgnoreMouse(true);
  return gainIdx;
}
