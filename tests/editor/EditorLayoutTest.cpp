// The editor opened on a Velmora3 object: what every control shows in every
// state (decoded from the frame-code artwork), the layout's bookkeeping, and
// the refresh.
#include "editor/EditorControls.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
// Bitmap indices as FrameAt reports them. kAct1 is the first of three consecutive activity-button
// bitmaps, which are sampled as kAct1, kAct1 + 1 and kAct1 + 2.
constexpr int kBackground = 0, kResize = 1, kMenu = 2, kUpdate = 3, kAct1 = 4, kRefKnob = 7, kAD = 8, kSmall = 9,
              kLed3 = 10, kLedClip = 11, kMatch = 12, kTuneBox = 13, kNeedle = 14, kFileLoad = 15, kFileSave = 16;

// Where the pointer is put before drawing; kNone sends a mouse-out so that no control is hovered.
enum class EHover
{
  kNone,
  kMenu,
  kUpdate,
  kGrip
};

// One probe point in editor units with the bitmap and frame expected there. Frames count from 1
// here (the reference knob expects ref + 1), and mWhat labels the failure message.
struct SSample
{
  const char* mWhat;
  float mX, mY;
  int mBitmap;
  int mFrame;
};
} // namespace

// Every state of activity x capture x reference mode x AD mode x hover at
// scales 1 and 2: each control's sample point shows the expected bitmap and
// frame, and the file buttons are hidden as the state asks, their faces
// dimmed (frame 2) while hidden.
TEST(EditorFrames, EveryControlShowsTheFrameOfItsState)
{
  // The scale is set on the plug before opening, so the editor is built at that scale; the draw
  // scale check confirms it.
  for (const float scale : {1.0f, 2.0f})
  {
    SEditorPlug p(&FrameCodeArtwork());
    VA::SetGUIScaleMember(*p.mPlug, scale);
    ASSERT_TRUE(p.Open());
    ASSERT_FLOAT_EQ(p.mG->GetDrawScale(), scale);
    // 3 x 2 x 3 x 2 x 4 = 144 states per scale run on one open editor, so each state has to
    // overwrite everything the previous one set.
    for (int activity : {0, 1, 2})
      for (int ad : {0, 1})
        for (int ref : {0, 2, 4})
          for (bool capture : {false, true})
            for (EHover hover : {EHover::kNone, EHover::kMenu, EHover::kUpdate, EHover::kGrip})
            {
              p.FromEditorHost(kParamActivityState, activity);
              p.FromEditorHost(kParamADMode, ad);
              p.FromEditorHost(kParamReferenceMode, ref);
              // Host values first, then a silent block, then the capture flag set directly, and
              // finally a refresh and a tick, so the drawn frame reflects all of them.
              p.ProcessSilence();
              VA::SetCaptureValid(*p.mPlug, capture);
              p.mPlug->RefreshGUI();
              p.Tick();
              // The hover points are the menu button, the update indicator and the grip; kNone
              // moves the pointer out of the editor.
              switch (hover)
              {
              case EHover::kNone: p.mG->OnMouseOut(); break;
              case EHover::kMenu: p.mG->OnMouseOver(36, 55, IMouseMod()); break;
              case EHover::kUpdate: p.mG->OnMouseOver(70, 384, IMouseMod()); break;
              case EHover::kGrip: p.mG->OnMouseOver(642, 462, IMouseMod()); break;
              }
              p.mG->DrawAll();
              // Capture valid gives LED frame 3, invalid frame 1. Load faces are lit (frame 1)
              // whenever activity is not 0, and save faces only when the capture is valid as well,
              // e.g. activity 1 without capture gives load 1 and save 2.
              const int captureFrame = capture ? 3 : 1;
              const int loadFace = activity != 0 ? 1 : 2;
              const int saveFace = activity != 0 && capture ? 1 : 2;
              // Needle and reference knob both step with ref, so ref 4 expects frame 5 on each.
              // The mix and gain knobs expect fixed frames 101 and 51 in every state.
              const std::vector<SSample> samples = {
                {"background", 5, 5, kBackground, 1},
                {"menu", 28, 47, kMenu, hover == EHover::kMenu ? 2 : 1},
                {"update", 66, 375, kUpdate, hover == EHover::kUpdate ? 2 : 1},
                {"capture button", 69, 232, kAct1, activity == 0 ? 2 : 1},
                {"idle button", 150, 232, kAct1 + 1, activity == 1 ? 2 : 1},
                {"processing button", 231, 232, kAct1 + 2, activity == 2 ? 2 : 1},
                {"reference knob", 322, 222, kRefKnob, ref + 1},
                {"AD switch", 201, 183, kAD, ad + 1},
                {"mix knob", 432, 230, kSmall, 101},
                {"gain knob", 526, 230, kSmall, 51},
                {"capture LED", 83, 189, kLed3, captureFrame},
                {"clip LED", 493, 189, kLedClip, 1},
                {"match", 404, 359, kMatch, 1},
                {"needle", 192, 47, kNeedle, ref + 1},
                {"tune box", 192, 164, kTuneBox, activity + 1},
                {"grip", 637, 457, kResize, hover == EHover::kGrip ? 2 : 1},
                {"load fingerprint face", 86, 372, kFileLoad, loadFace},
                {"save fingerprint face", 164, 410, kFileSave, saveFace},
                {"load reference face", 252, 372, kFileLoad, loadFace},
                {"save reference face", 330, 410, kFileSave, saveFace},
              };
              for (const SSample& s : samples)
              {
                const auto [bitmap, frame] = p.FrameAt(s.mX, s.mY);
                EXPECT_EQ(std::make_pair(bitmap, frame), std::make_pair(s.mBitmap, s.mFrame))
                  << s.mWhat << " at scale " << scale << ", activity " << activity << ", AD " << ad << ", ref "
                  << ref << ", capture " << capture << ", hover " << static_cast<int>(hover);
              }
              // Entries 7 to 10 of the role list are the four file selectors; their hidden state
              // must agree with the dimmed faces sampled above.
              const std::vector<int> idx = VA::ControlIndices(*p.mPlug);
              const bool loads = activity != 0;
              const bool saves = activity != 0 && capture;
              EXPECT_EQ(p.mG->GetControl(idx[7])->IsHidden(), !loads) << "load fingerprint";
              EXPECT_EQ(p.mG->GetControl(idx[9])->IsHidden(), !loads) << "load reference";
              EXPECT_EQ(p.mG->GetControl(idx[8])->IsHidden(), !saves) << "save fingerprint";
              EXPECT_EQ(p.mG->GetControl(idx[10])->IsHidden(), !saves) << "save reference";
              // Stops at the first state with a failure, so one mismatch yields one block of
              // messages instead of one per remaining state.
              if (HasFailure())
                return;
            }
  }
}

TEST(EditorLayout, OpeningTwiceBuildsTheSameControlsAtTheSameIndices)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  // The grip is not among the 27 listed controls; it is reached through GetCornerResizer.
  EXPECT_EQ(p.mG->NControls(), 27);
  EXPECT_NE(p.mG->GetCornerResizer(), nullptr);
  // Role and icon indices are fixed positions in the control list.
  const std::vector<int> first = VA::ControlIndices(*p.mPlug);
  EXPECT_EQ(first, (std::vector<int>{5, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22}));
  EXPECT_EQ(VA::FileIconIndices(*p.mPlug), (std::vector<int>{23, 24, 25, 26}));
  p.Close();
  // After a close and reopen the same indices must come back, so the layout rebuilds the list in
  // the same order rather than appending to it.
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.mG->NControls(), 27);
  EXPECT_EQ(VA::ControlIndices(*p.mPlug), first);
  EXPECT_EQ(p.mG->GetControlWithTag(kMenuControlTag), p.mG->GetControl(4));
}

TEST(EditorLayout, ControlsLieAtTheirRectangles)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  // Expected rectangles by control index in editor units: the first three are empty, and index 3
  // spans the whole 650 x 470 editor.
  const std::vector<IRECT> expected = {
    IRECT(), IRECT(), IRECT(), IRECT(0, 0, 650, 470), IRECT(25, 44, 48, 67), IRECT(64, 372, 76, 396),
    IRECT(66, 229, 292, 293), IRECT(319, 219, 399, 299), IRECT(198, 180, 242, 224), IRECT(429, 227, 493, 291),
    IRECT(523, 227, 587, 291), IRECT(238, 447, 528, 462), IRECT(80, 186, 116, 222), IRECT(490, 186, 526, 222),
    IRECT(478, 355, 539, 390), IRECT(478, 355, 539, 390), IRECT(401, 356, 457, 389), IRECT(189, 44, 601, 167),
    IRECT(189, 44, 601, 167), IRECT(84, 370, 112, 398), IRECT(162, 370, 190, 398), IRECT(250, 370, 278, 398),
    IRECT(328, 370, 356, 398), IRECT(84, 370, 116, 412), IRECT(162, 370, 194, 412), IRECT(250, 370, 282, 412),
    IRECT(328, 370, 360, 412)};
  ASSERT_EQ(p.mG->NControls(), static_cast<int>(expected.size()));
  // Row 4, the grip, is outside the list: the list's index 3 is row 5.
  for (int i = 0; i < p.mG->NControls(); ++i)
    EXPECT_EQ(p.mG->GetControl(i)->GetRECT(), expected[static_cast<size_t>(i)]) << "control " << i;
  // The grip is a 16 x 16 square in the bottom-right corner: 650 - 16 = 634 and 470 - 16 = 454.
  EXPECT_EQ(p.mG->GetCornerResizer()->GetRECT(), IRECT(634, 454, 650, 470));
  // Indices 14 and 17 expect an empty tooltip. Indices 0 to 3, 18 and 23 to 26 are not checked.
  const std::vector<std::pair<int, const char*>> tooltips = {
    {4, "Plugin info and options"}, {5, "Click to check for updates"}, {6, "Activity state"}, {7, "Reference mode"},
    {8, "AD mode"}, {9, "Mix"}, {10, "Gain"}, {11, "Custom reference file name"}, {12, "Capture status"},
    {13, "Clip status"}, {14, ""}, {15, "Max. peak, click to reset"}, {16, "Match gain to max peak"}, {17, ""},
    {19, "Load fingerprint or wave/aiff file"}, {20, "Save fingerprint"}, {21, "Load reference or wave/aiff file"},
    {22, "Save finger print as reference file"}};
  for (const auto& [i, tip] : tooltips)
    EXPECT_EQ(p.mG->GetControl(i)->GetTooltip(), tip) << "control " << i;
  // The scale range 0.5 to 3 matches the 50% to 300% entries of the menu's fixed-scale submenu.
  EXPECT_FLOAT_EQ(p.mG->GetMinScale(), 0.5f);
  EXPECT_FLOAT_EQ(p.mG->GetMaxScale(), 3.0f);
}

TEST(EditorLayout, AResizeEntersTheLayoutAgainWithoutAddingControls)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  // A resize to the same size at scale 2 goes through the layout again; the count staying at 27
  // shows no control is added twice.
  p.mG->Resize(650, 470, 2.0f);
  EXPECT_EQ(p.mG->NControls(), 27);
  EXPECT_FLOAT_EQ(p.mG->GetDrawScale(), 2.0f);
  EXPECT_DOUBLE_EQ(p->GetParam(kParamGUIScale)->Value(), 2.0) << "tag 20 stores the editor's scale";
  // No resize is requested, since the stored scale already equals the editor's scale.
  EXPECT_FALSE(VA::ResizeRequest(*p.mPlug)) << "the editor already has that scale";
}

TEST(EditorLayout, ADrawContextThatCannotBeMadeClearsTheHasUIFlag)
{
  SEditorPlug p;
  // 650 x 100 = 65000 pixels wide: more than an image can hold.
  VA::SetGUIScaleMember(*p.mPlug, 100.0);
  // Opening fails and leaves HasUI false and no layout done. Even after the scale goes back to 1,
  // OpenUI still refuses, so the failure holds for the rest of this object's life.
  EXPECT_FALSE(p.Open());
  EXPECT_FALSE(p->HasUI());
  EXPECT_FALSE(VA::LayoutDone(*p.mPlug));
  VA::SetGUIScaleMember(*p.mPlug, 1.0);
  EXPECT_FALSE(p->OpenUI()) << "the plug-in offers no editor from then on";
}

TEST(EditorLayout, TagTwentyOncePerOpening)
{
  SEditorPlug p;
  for (int opening = 1; opening <= 3; ++opening)
  {
    // The log is cleared before each opening, so each pass sees only that opening's tags: exactly
    // one kTagScaleFromEditor.
    p->mLog.clear();
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p->Tags(), std::vector<int>{kTagScaleFromEditor}) << "opening " << opening;
    p.Close();
  }
}

TEST(EditorLayout, TooltipsFollowTheParameterFromTheOpening)
{
  for (const int on : {0, 1})
  {
    SEditorPlug p;
    // The editor starts from the value set before opening; a change made while it is open switches
    // it at once.
    p->SetParameterValueFromUI(kParamTooltips, on);
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.mG->TooltipsEnabled(), on == 1);
    p->SetParameterValueFromUI(kParamTooltips, 1 - on);
    EXPECT_EQ(p.mG->TooltipsEnabled(), on == 0) << "a change switches the open editor";
  }
}

TEST(EditorRefresh, ReferenceTextCutsAtCharactersNotBytes)
{
  // Thirty-one characters show whole, while 32 are cut to 27 plus an ellipsis, so the limit counts
  // characters.
  const std::string name31 = "abcdefghijklmnopqrstuvwxyz01234";
  const std::string name32 = name31 + "5";
  EXPECT_EQ(ReferenceDisplayText("(None)"), "Custom Style: (None)");
  EXPECT_EQ(ReferenceDisplayText(name31), "Custom Style: " + name31);
  EXPECT_EQ(ReferenceDisplayText(name32), "Custom Style: " + name32.substr(0, 27) + "...");
  // 32 two-byte letters: cut after 27 letters (54 bytes), never inside one.
  std::string umlauts;
  // Each pass adds one two-byte sequence, so 32 passes make 64 bytes and the kept 27 make 54.
  for (int i = 0; i < 32; ++i)
    umlauts += "\xC3\xA4";
  std::string cut;
  for (int i = 0; i < 27; ++i)
    cut += "\xC3\xA4";
  EXPECT_EQ(ReferenceDisplayText(umlauts), "Custom Style: " + cut + "...");
  // 31 three-byte characters show whole.
  std::string euros;
  // Thirty-one three-byte sequences make 93 bytes and are kept whole, because only the character
  // count is limited.
  for (int i = 0; i < 31; ++i)
    euros += "\xE2\x82\xAC";
  EXPECT_EQ(ReferenceDisplayText(euros), "Custom Style: " + euros);
}

TEST(EditorRefresh, ReferenceTextInTheEditorAndInvalidUtf8DrawsSafely)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  const int ref = VA::ControlIndices(*p.mPlug)[1];
  auto* text = dynamic_cast<IVTextControlNX*>(p.mG->GetControl(ref));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->GetStr(), "Custom Style: (None)");
  // Invalid bytes reach the text control unchanged; what follows checks that drawing still works
  // after them.
  VA::SetReferenceName(*p.mPlug, "bad \xC3 name \xFF\xFE end");
  p->RefreshGUI();
  EXPECT_STREQ(text->GetStr(), "Custom Style: bad \xC3 name \xFF\xFE end");
  p.mG->DrawAll();
  // The context still draws after the invalid text: the peak text shows.
  p.mG->SetControlText(VA::ControlIndices(*p.mPlug)[4], "-6.0");
  p.mG->DrawAll();
  // Scans x 478..538 and y 355..389 for one pixel of the text colour, stopping at the first match.
  bool ink = false;
  for (int x = 478; x < 539 && !ink; ++x)
    for (int y = 355; y < 390 && !ink; ++y)
    {
      const IColor c = p.mG->GetPixel(x, y);
      ink = c.R == 101 && c.G == 97 && c.B == 86;
    }
  EXPECT_TRUE(ink);
}

TEST(EditorRefresh, ARefreshWithTheEditorClosedChangesNothing)
{
  SEditorPlug p;
  // A refresh before any opening must not run the layout.
  p->RefreshGUI();
  EXPECT_FALSE(VA::LayoutDone(*p.mPlug));
  ASSERT_TRUE(p.Open());
  p.Close();
  // After a close, a refresh must not bring a UI back.
  p->RefreshGUI();
  EXPECT_EQ(p->GetUI(), nullptr);
}
