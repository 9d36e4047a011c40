/*
 * Builds the editor's face on a graphics context: one combined resource table, the reference row's
 * text and tooltip, and the routine that configures the context and attaches every control.
 * LayoutEditorControls reads each wanted index with last() right after that control's attach, so
 * the recorded indices hold only while the attach order stays as it is. Controls attached later
 * sit in front of earlier ones, and the layout relies on this for the peak reset area and the file
 * buttons' faces.
 */
#include "editor/EditorLayout.h"

#include "editor/EditorControls.h"
#include "editor/IBInfoMenuNX.h"
#include "editor/PluginInfo.h"
#include "framework/os/CodePage.h"
#include "resources/Artwork.h"
#include "resources/Fonts.h"

namespace
{
const IText kRefKnobStyle(14.0f, IColor(255, 0, 0, 0), "Roboto-Regular");
const IText kMixGainStyle(15.0f, IColor(255, 255, 255, 255), "Verdana Bold");
const IText kReferenceStyle(14.0f, IColor(255, 125, 124, 123), "Verdana Bold", EAlign::Near);
const IText kPeakStyle(16.0f, IColor(255, 101, 97, 86), "Verdana Bold");
} // namespace

const SResourceTable& EditorResources()
{
  static const std::vector<SResource> items = [] {
    std::vector<SResource> v;
    for (const SResourceTable* t : {&VelmoraArtwork(), &VelmoraFonts()})
      for (int i = 0; i < t->mCount; ++i)
        v.push_back(t->mItems[i]);
    return v;
  }();
  // The table points into the static vector, which never changes after it is built, so the pointer
  // stays valid for every caller.
  static const SResourceTable table{items.data(), static_cast<int>(items.size())};
  return table;
}

// Collects the byte offset where each code point starts, so the cut never splits a multi-byte
// character. With the 14-character prefix, a 31-character ASCII name gives 45 code points and is
// returned whole. A 32-character name gives 46, so starts[41] keeps the 14 prefix characters and
// 27 of the name, followed by "...".
std::string ReferenceDisplayText(const std::string& referenceName)
{
  const std::string text = "Custom Style: " + referenceName;
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += UTF8CharLength(text, i))
    starts.push_back(i);
  if (starts.size() <= 45)
    return text;
  return text.substr(0, starts[41]) + "...";
}

std::string ReferenceTooltip(const std::string& referenceName, bool shownWhole)
{
  const std::string tooltip = "Custom reference file name";
  return shownWhole ? tooltip : tooltip + ": " + referenceName;
}

void LayoutEditorControls(IGraphics& g, const SEditorLayoutArgs& args, SEditorIndices& idx)
{
  // The table must be set before any font or bitmap below is loaded, because both read from it.
  g.SetResources(args.mResources ? args.mResources : &EditorResources());
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.LoadFont("Verdana Normal", "DejaVuSans.ttf");
  g.LoadFont("Verdana Bold", "DejaVuSans-Bold.ttf");
  g.AttachTextEntryControl();
  g.AttachPopupMenuControl();
  // Multi-touch stays off whatever the platform answers; the query is kept
  // so the set-up asks the graphics layer what it asks on every platform.
  (void)g.PlatformSupportsMultiTouch();
  // The hover frames and hover texts of the update button, switch, knobs and plug-in menu all
  // depend on OnMouseOver calls.
  g.EnableMouseOver(true);
  g.SetSizeConstraints(args.mMinWidth, args.mMaxWidth, args.mMinHeight, args.mMaxHeight);

  // last() is the index of the most recently attached control. attach passes the tag, sets the
  // tooltip when one is given, and returns the control so callers can adjust it further.
  auto last = [&g] { return g.NControls() - 1; };
  auto attach = [&g](IControl* c, const char* tooltip = nullptr, int tag = -1) {
    g.AttachControl(c, tag);
    if (tooltip)
      c->SetTooltip(tooltip);
    return c;
  };

  // Rows 1-3: the "GUI" parameters no visible control shows.
  for (const int p : {kParamGUIScale, kParamTooltips, kParamOnlineUpdateCheck})
    attach(new IVParameterControlHiddenNX(IRECT(), p));

  // Row 4: the grip; attaching it reports the scale once (tag 20).
  g.AttachCornerResizer(new IBCornerResizerControlNX(g.GetBounds(), g.LoadBitmap("button_resize.png", 2)),
                        EUIResizerMode::Scale, true);
  g.SetScaleConstraints(args.mMinScale, args.mMaxScale);

  // Attached first, so every later control draws over the background.
  attach(new IBBitmapControlNX(0, 0, g.LoadBitmap("background.png", 1)));
  attach(new IBInfoMenuNX(g.LoadBitmap("pluginmenu.png", 2), args.mDataFolder, args.mChangelogURL, {},
                          {kTagSaveDefaultPreset}, {"Save to default"}, args.mExtraParams, args.mExtraParamTagBase),
         "Plugin info and options", kMenuControlTag);
  attach(new IBUpdateControlNX(64, 372, g.LoadBitmap("iconupdateavailable.png", 2), kTagCheckForUpdate),
         "Click to check for updates");
  idx.mUpdateIndicator = last();

  const IBitmap act1 = g.LoadBitmap("act_but1.png", 2);
  const IBitmap act2 = g.LoadBitmap("act_but2.png", 2);
  const IBitmap act3 = g.LoadBitmap("act_but3.png", 2);
  // The group's bounds span all three buttons. Each button is 64 units wide and sits from 229 to
  // 293, with 17-unit gaps: 66–130, 147–211 and 228–292.
  attach(new IBRadioButtonsControl3(IRECT(66, 229, 292, 293), kParamActivityState, IRECT(66, 229, 130, 293), act1,
                                    IRECT(147, 229, 211, 293), act2, IRECT(228, 229, 292, 293), act3),
         "Activity state");
  // "Reference mode" is not a stepped parameter: a drag moves the knob
  // continuously and the parameter handler rounds to the nearest mode.
  attach(new IBKnobMultiControlNX(319, 219, kParamReferenceMode, g.LoadBitmap("tune_but_a.png", 5), kRefKnobStyle,
                                  IColor(255, 0, 0, 0), 4.0, true, false, false, 0.0f),
         "Reference mode");
  attach(new IBSwitchControlNX(198, 180, g.LoadBitmap("ad_but.png", 2), kParamADMode), "AD mode");
  const IBitmap small = g.LoadBitmap("tune_but_small.png", 101);
  attach(new IBKnobMultiControlNX(429, 227, kParamMix, small, kMixGainStyle, IColor(191, 36, 36, 36), 4.0, false, true,
                                  true, 0.0f),
         "Mix");
  attach(new IBKnobMultiControlNX(523, 227, kParamGain, small, kMixGainStyle, IColor(191, 36, 36, 36), 4.0, false, true,
                                  true, 0.0f),
         "Gain");

  // The row is created from the full name with the plain tooltip; later changes reach it through
  // idx.mRefName.
  IControl* ref = attach(new IVTextControlNX(IRECT(238, 447, 528, 462), ("Custom Style: " + args.mReferenceName).c_str(),
                                             kReferenceStyle, COLOR_TRANSPARENT),
                         ReferenceTooltip(args.mReferenceName, true).c_str());
  ref->SetIgnoreMouse(false);
  idx.mRefName = last();
  attach(new IBBitmapControlNX(80, 186, g.LoadBitmap("led_3.png", 3)), "Capture status");
  idx.mCaptureLED = last();
  // The idle tick lights the clip LED while the held peak lies above 0 dBFS.
  attach(new IBBitmapControlNX(490, 186, g.LoadBitmap("led_clip.png", 2)), "Clip status");
  idx.mClipLED = last();
  // The readout starts at -144.0. The hidden push area attached next covers the same rectangle in
  // front of it, so clicks there go to the reset.
  IControl* peak = attach(new IVTextControlNX(IRECT(478, 355, 539, 390), "-144.0", kPeakStyle, COLOR_TRANSPARENT));
  peak->SetIgnoreMouse(false);
  idx.mPeakText = last();
  attach(new IBPushControlHiddenNX(IRECT(478, 355, 539, 390), kParamResetPeakMax), "Max. peak, click to reset");
  attach(new IBPushControlNX(401, 356, g.LoadBitmap("match.png", 2), kParamMatchPeakMax), "Match gain to max peak");
  // Box and needle share one origin; the needle, attached later, draws over the box.
  attach(new IBBitmapControlNX(189, 44, g.LoadBitmap("tune_box.png", 3)));
  idx.mTuneBox = last();
  attach(new IBBitmapControlNX(189, 44, g.LoadBitmap("tune_needle.png", 5)));
  idx.mNeedle = last();

  const char* folder = args.mDataFolder.c_str();
  // Load selectors pass action 0 and save selectors pass 1. The extension lists are
  // space-separated, and all four selectors start in the data folder.
  attach(new IVFileSelectorControlHiddenNX(IRECT(84, 370, 112, 398), folder, "vlx wav aiff", 0, kTagLoadFingerprint),
         "Load fingerprint or wave/aiff file");
  idx.mLoadFingerprint = last();
  attach(new IVFileSelectorControlHiddenNX(IRECT(162, 370, 190, 398), folder, "vlx", 1, kTagSaveFingerprint),
         "Save fingerprint");
  idx.mSaveFingerprint = last();
  attach(new IVFileSelectorControlHiddenNX(IRECT(250, 370, 278, 398), folder, "ref wav aiff", 0, kTagLoadReference),
         "Load reference or wave/aiff file");
  idx.mLoadReference = last();
  attach(new IVFileSelectorControlHiddenNX(IRECT(328, 370, 356, 398), folder, "ref", 1, kTagSaveReference),
         "Save finger print as reference file");
  idx.mSaveReference = last();

  // The selectors draw nothing: each button's face is a picture in front of
  // its selector that leaves it the mouse (and the tooltip), frame 1 while
  // the selector takes clicks, frame 2 (dimmed) while it is hidden.
  const IBitmap loadFace = g.LoadBitmap("file_load.png", 2);
  const IBitmap saveFace = g.LoadBitmap("file_save.png", 2);
  // Each face sits at its selector's x and at y 370 and ignores the mouse, so clicks and tooltips
  // pass through to the selector behind it; the lambda returns the face's index.
  auto face = [&](float x, const IBitmap& bitmap) {
    attach(new IBBitmapControlNX(x, 370, bitmap))->SetIgnoreMouse(true);
    return last();
  };
  idx.mLoadFingerprintIcon = face(84, loadFace);
  idx.mSaveFingerprintIcon = face(162, saveFace);
  idx.mLoadReferenceIcon = face(250, loadFace);
  idx.mSaveReferenceIcon = face(328, saveFace);
}
