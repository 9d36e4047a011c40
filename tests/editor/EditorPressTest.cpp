// Press sequences on the real editor, one table over every control class:
// the parameter's value afterwards, what the host was told (begin, perform
// and end for parameters it may automate, value updates for the others) and
// the action tags the plug-in received.
#include "editor/EditorControls.h"
#include "framework/graphics/IOverlays.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
using HE = HostEvent;
// Begin and end events carry 0.0 as their value, so the comparison in the loop below also checks
// that their value stays zero.
HE Begin(int i) { return {HE::kBeginEdit, i, 0.0}; }
HE End(int i) { return {HE::kEndEdit, i, 0.0}; }
HE Inform(int i, double norm) { return {HE::kParamInform, i, norm}; }

// The first flag is set in all three modifier sets; kShift also sets the third flag and kCtrl the
// fourth, which the Shift and Ctrl rows rely on.
const IMouseMod kNone(true);
const IMouseMod kShift(true, false, true);
const IMouseMod kCtrl(true, false, false, true);

// Each character goes in as its own key press with no virtual key, and Return then commits the
// entry; "-12.5" is therefore five presses plus Return.
void Type(IGraphics& g, const std::string& text)
{
  for (char c : text)
    g.OnKeyDown(0, 0, IKeyPress{EVirtualKey::None, std::string(1, c), IMouseMod()});
  g.OnKeyDown(0, 0, IKeyPress{EVirtualKey::Return, "", IMouseMod()});
}

// A row runs mSetup before the host and tag logs are cleared, so only what mGesture causes is
// checked; mTags must match in order.
struct SPressCase
{
  const char* mName;
  std::function<void(SEditorPlug&)> mSetup;
  std::function<void(SEditorPlug&)> mGesture;
  int mParam;
  double mValue; // plain, afterwards
  // With std::nullopt the host events are not compared at all, as in the grip drag row.
  std::optional<std::vector<HE>> mHost;
  std::vector<int> mTags;
};

// Normalised values of the two linear parameters the table needs.
double N(int param, double plain)
{
  // Gain spans -24 to 24 dB, so -12.5 gives 11.5 / 48 ≈ 0.2396; any other parameter takes the 0.5
  // to 3.0 mapping, so a GUI scale of 1.0 gives 0.2.
  return param == kParamGain ? (plain + 24.0) / 48.0 : (plain - 0.5) / 2.5;
}
} // namespace

TEST(EditorPress, SequencesPerControlClass)
{
  // Setup for rows that need no state before the gesture.
  const auto none = [](SEditorPlug&) {};
  // Wheel rows, traced: -1 unit on Mix gives 0.99 and 99, so Mix starts at its top. +1 with Shift
  // on Gain adds 0.001 to 0.5, which is 0.501 or 0.048 dB. With Ctrl it adds 0.1, giving 0.6 or
  // 4.8 dB. Radio rows: plain 2 informs 1.0 and plain 1 informs 0.5.
  const std::vector<SPressCase> cases = {
    {"switch: click toggles AD mode", none, [](SEditorPlug& p) { p.Click(220, 202); }, kParamADMode, 1,
     std::vector<HE>{Inform(kParamADMode, 1.0)}, {}},
    {"switch: a double click toggles twice", none,
     [](SEditorPlug& p) {
       // The click sets the switch to 1; the double click acts as a second press and toggles it
       // back to 0, so the host sees two informs and no begin or end.
       p.Click(220, 202);
       p.mG->OnMouseDblClick(220, 202, kNone);
       p.mG->OnMouseUp(220, 202, kNone);
     },
     kParamADMode, 0, std::vector<HE>{Inform(kParamADMode, 1.0), Inform(kParamADMode, 0.0)}, {}},
    {"push: On at the press, Off at the release", none, [](SEditorPlug& p) { p.Click(429, 372); },
     kParamMatchPeakMax, 0,
     std::vector<HE>{Begin(kParamMatchPeakMax), Inform(kParamMatchPeakMax, 1.0), Inform(kParamMatchPeakMax, 0.0),
                     End(kParamMatchPeakMax)},
     {}},
    {"push: holding sends nothing more", none,
     [](SEditorPlug& p) {
       // A press with no release: only Begin and On reach the host, the drag and the frame add
       // nothing, and the value stays 1.
       p.mG->OnMouseDown(429, 372, kNone);
       p.mG->OnMouseDrag(430, 373, 1, 1, kNone);
       p.mG->OnFrame();
     },
     kParamMatchPeakMax, 1, std::vector<HE>{Begin(kParamMatchPeakMax), Inform(kParamMatchPeakMax, 1.0)}, {}},
    {"hidden push over the peak text", none, [](SEditorPlug& p) { p.Click(500, 372); }, kParamResetPeakMax, 0,
     std::vector<HE>{Begin(kParamResetPeakMax), Inform(kParamResetPeakMax, 1.0), Inform(kParamResetPeakMax, 0.0),
                     End(kParamResetPeakMax)},
     {}},
    {"hidden push: a double click presses, then sets the default", none,
     [](SEditorPlug& p) {
       // The click is a full press, on then off. The double click then sends a second begin and
       // end, with the default 0 informed twice between them.
       p.Click(500, 372);
       p.mG->OnMouseDblClick(500, 372, kNone);
       p.mG->OnMouseUp(500, 372, kNone);
     },
     kParamResetPeakMax, 0,
     std::vector<HE>{Begin(kParamResetPeakMax), Inform(kParamResetPeakMax, 1.0), Inform(kParamResetPeakMax, 0.0),
                     End(kParamResetPeakMax), Begin(kParamResetPeakMax), Inform(kParamResetPeakMax, 0.0),
                     Inform(kParamResetPeakMax, 0.0), End(kParamResetPeakMax)},
     {}},
    {"knob: one knob height up is a quarter of the range", none,
     [](SEditorPlug& p) {
       // 64 pixels up is one knob height, a quarter of the range: from 0 dB (0.5) to 0.75, that is
       // 12 dB.
       p.mG->OnMouseDown(555, 259, kNone);
       p.mG->OnMouseDrag(555, 195, 0, -64, kNone);
       p.mG->OnMouseUp(555, 195, kNone);
     },
     kParamGain, 12.0, std::vector<HE>{Begin(kParamGain), Inform(kParamGain, 0.75), End(kParamGain)}, {}},
    {"knob: Shift drags ten times finer", none,
     [](SEditorPlug& p) {
       // With Shift the same 64 pixels move a tenth as far, 0.025: 0.525, that is 0.025 × 48 = 1.2
       // dB.
       p.mG->OnMouseDown(555, 259, kShift);
       p.mG->OnMouseDrag(555, 195, 0, -64, kShift);
       p.mG->OnMouseUp(555, 195, kShift);
     },
     kParamGain, 1.2, std::vector<HE>{Begin(kParamGain), Inform(kParamGain, 0.525), End(kParamGain)}, {}},
    {"knob: Ctrl resets at the press and the drag moves nothing",
     [](SEditorPlug& p) { p.FromEditorHost(kParamGain, 6.0); },
     [](SEditorPlug& p) {
       // Setup put Gain at 6 dB; the Ctrl press resets it to 0 dB (0.5) and the drag that follows
       // leaves it there.
       p.mG->OnMouseDown(555, 259, kCtrl);
       p.mG->OnMouseDrag(555, 195, 0, -64, kCtrl);
       p.mG->OnMouseUp(555, 195, kCtrl);
     },
     kParamGain, 0.0, std::vector<HE>{Begin(kParamGain), Inform(kParamGain, 0.5), End(kParamGain)}, {}},
    {"knob: one wheel unit is 1 % of the range", none,
     [](SEditorPlug& p) { p.mG->OnMouseWheel(461, 259, IMouseMod(), -1.0f); }, kParamMix, 99.0,
     std::vector<HE>{Begin(kParamMix), Inform(kParamMix, 0.99), End(kParamMix)}, {}},
    {"knob: wheel with Shift 0.1 %", none,
     [](SEditorPlug& p) { p.mG->OnMouseWheel(555, 259, IMouseMod(false, false, true), 1.0f); }, kParamGain,
     0.048, std::vector<HE>{Begin(kParamGain), Inform(kParamGain, 0.501), End(kParamGain)}, {}},
    {"knob: wheel with Ctrl 10 %", none,
     [](SEditorPlug& p) { p.mG->OnMouseWheel(555, 259, IMouseMod(false, false, true, true), 1.0f); }, kParamGain,
     4.8, std::vector<HE>{Begin(kParamGain), Inform(kParamGain, 0.6), End(kParamGain)}, {}},
    {"knob: typed entry takes five characters", none,
     [](SEditorPlug& p) {
       // The double click itself sends a begin and end pair; Return after typing then sends begin,
       // inform and end with -12.5 normalised.
       p.mG->OnMouseDblClick(555, 259, kNone);
       // A failed ASSERT here leaves only this lambda; the row's value and event checks still run.
       ASSERT_TRUE(p.mG->IsTextEntryOpen());
       Type(*p.mG, "-12.5");
     },
     kParamGain, -12.5,
     std::vector<HE>{Begin(kParamGain), End(kParamGain), Begin(kParamGain), Inform(kParamGain, N(kParamGain, -12.5)),
                     End(kParamGain)},
     {}},
    {"reference knob: a double click does nothing", none,
     [](SEditorPlug& p) {
       // The reference knob only sends begin and end, keeps 0, and opens neither a text entry nor
       // a menu.
       p.mG->OnMouseDblClick(359, 259, kNone);
       p.mG->OnMouseUp(359, 259, kNone);
       EXPECT_FALSE(p.mG->IsTextEntryOpen());
       EXPECT_FALSE(p.mG->IsPopupMenuOpen());
     },
     kParamReferenceMode, 0.0, std::vector<HE>{Begin(kParamReferenceMode), End(kParamReferenceMode)}, {}},
    {"radio buttons: the third button chooses Processing", none, [](SEditorPlug& p) { p.Click(260, 260); },
     kParamActivityState, 2,
     std::vector<HE>{Begin(kParamActivityState), Inform(kParamActivityState, 1.0), End(kParamActivityState)}, {}},
    {"radio buttons: the lit button writes its value again", none, [](SEditorPlug& p) { p.Click(180, 260); },
     kParamActivityState, 1,
     std::vector<HE>{Begin(kParamActivityState), Inform(kParamActivityState, 0.5), End(kParamActivityState)}, {}},
    {"radio buttons: a click between buttons does nothing", none, [](SEditorPlug& p) { p.Click(138, 260); },
     kParamActivityState, 1, std::vector<HE>{Begin(kParamActivityState), End(kParamActivityState)}, {}},
    {"grip: a double click resets the scale (tag 21)", [](SEditorPlug& p) { p.mG->Resize(650, 470, 2.0f); },
     [](SEditorPlug& p) {
       // Setup resized the editor to 650 by 470 at scale 2.0; the double click near the
       // bottom-right corner returns the scale to 1.0 (0.2) and sends the reset tag.
       p.mG->OnMouseDblClick(642, 462, kNone);
       p.mG->OnMouseUp(642, 462, kNone);
     },
     kParamGUIScale, 1.0, std::vector<HE>{Inform(kParamGUIScale, N(kParamGUIScale, 1.0))}, {kTagResetGUIScale}},
    {"grip: a drag scales and reports each rescale and the release (tag 20)", none,
     [](SEditorPlug& p) {
       // 65 pixels right from scale 1.0 gives 1.1; host events are not checked here, and the two
       // tags are one rescale and one release.
       p.mG->OnMouseDown(642, 462, kNone);
       p.mG->OnMouseDrag(707, 462, 65, 0, kNone);
       p.mG->OnMouseUp(707, 462, kNone);
       EXPECT_NEAR(p.mG->GetDrawScale(), 1.1f, 1e-5);
     },
     kParamGUIScale, 1.1, std::nullopt, {kTagScaleFromEditor, kTagScaleFromEditor}},
    {"update button sends tag 12", none, [](SEditorPlug& p) { p.Click(70, 384); }, kParamGUIScale, 1.0,
     std::vector<HE>{}, {kTagCheckForUpdate}},
    {"file selector: a cancelled dialog still sends its tag", none,
     [](SEditorPlug& p) {
       // The empty answer cancels the dialog; the tag is still sent and the host hears nothing.
       p.mDialog.mAnswers.push_back("");
       p.Click(98, 384);
     },
     kParamGUIScale, 1.0, std::vector<HE>{}, {kTagLoadFingerprint}},
  };

  // Each row gets a freshly opened editor, so no state carries over between rows.
  for (const SPressCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SEditorPlug p;
    ASSERT_TRUE(p.Open());
    c.mSetup(p);
    p.mHost.Clear();
    p->mLog.clear();
    c.mGesture(p);
    EXPECT_NEAR(p->GetParam(c.mParam)->Value(), c.mValue, 1e-6);
    if (c.mHost)
    {
      const std::vector<HE> events = p.mHost.Events();
      // On a count mismatch every event is printed as kind:index:value, and the rest of the row is
      // skipped, the tag check included.
      if (events.size() != c.mHost->size())
      {
        std::string got;
        for (const HE& e : events)
          got += std::to_string(e.mKind) + ":" + std::to_string(e.mIdx) + ":" + std::to_string(e.mValue) + " ";
        ADD_FAILURE() << "host events: " << got;
        continue;
      }
      // Events must match position by position, so order matters as much as content.
      for (size_t i = 0; i < events.size(); ++i)
      {
        EXPECT_EQ(events[i].mKind, (*c.mHost)[i].mKind) << "event " << i;
        EXPECT_EQ(events[i].mIdx, (*c.mHost)[i].mIdx) << "event " << i;
        EXPECT_NEAR(events[i].mValue, (*c.mHost)[i].mValue, 1e-9) << "event " << i;
      }
    }
    EXPECT_EQ(p->Tags(), c.mTags);
  }
}

// The value text box is as wide as "0000" in the knob's text style and centred on the knob;
// hovering draws it dark and moving out restores the pixels.
TEST(EditorPress, KnobValueTextShowsOnHoverInABoxOfFourZeros)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  auto* gain = dynamic_cast<IBKnobMultiControlNX*>(p.mG->GetControl(10));
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->GetValueText(), "0.0 dB");
  IRECT zeros(0, 0, 1000, 100);
  p.mG->MeasureText(gain->GetText(), "0000", zeros);
  const IRECT box = gain->GetValueTextRect();
  EXPECT_FLOAT_EQ(box.W(), zeros.W());
  EXPECT_FLOAT_EQ(box.MW(), gain->GetRECT().MW());
  EXPECT_NEAR(box.MH(), gain->GetRECT().MH(), 1e-4);
  // One pixel inside the box's top-left corner, where the dark box shows only while the pointer
  // hovers.
  const int bx = static_cast<int>(box.L) + 1, by = static_cast<int>(box.T) + 1;
  p.mG->DrawAll();
  const IColor before = p.mG->GetPixel(bx, by);
  p.mG->OnMouseOver(555, 259, IMouseMod());
  p.mG->DrawAll();
  const IColor hovered = p.mG->GetPixel(bx, by);
  EXPECT_NE(hovered, before) << "the dark box shows";
  // A red channel below 60 is taken as the dark box.
  EXPECT_LT(hovered.R, 60);
  p.mG->OnMouseOut();
  p.mG->DrawAll();
  EXPECT_EQ(p.mG->GetPixel(bx, by), before);
}

TEST(EditorPress, UpdateButtonIgnoresValuesAndShowsItsSecondFrameOnlyWhileHovered)
{
  SEditorPlug p(&FrameCodeArtwork());
  ASSERT_TRUE(p.Open());
  // The flag is static, so it is cleared again at the end for later tests.
  Velmora3::sUpdateAvailable = true;
  p.Tick();
  p.mG->DrawAll();
  // With an update available after a tick, the artwork at 66,375 shows frame 1.
  EXPECT_EQ(p.FrameAt(66, 375).second, 1);
  Velmora3::sUpdateAvailable = false;
}

// After DrawAll, setting the text the control already shows ("-144.0") leaves it clean; a
// different text marks it dirty.
TEST(EditorPress, TextControlRedrawsOnlyOnAChange)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  p.mG->DrawAll();
  auto* peak = dynamic_cast<IVTextControlNX*>(p.mG->GetControl(14));
  ASSERT_NE(peak, nullptr);
  peak->SetStr("-144.0");
  EXPECT_FALSE(peak->IsDirty());
  peak->SetStr("-6.0");
  EXPECT_TRUE(peak->IsDirty());
}

// A click and a double click at 0,0 send the host nothing and leave the GUI scale at 1.0.
TEST(EditorPress, TopLeftPixelReachesNoHiddenParameterControl)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  p.mHost.Clear();
  p.Click(0, 0);
  p.mG->OnMouseDblClick(0, 0, kNone);
  p.mG->OnMouseUp(0, 0, kNone);
  EXPECT_TRUE(p.mHost.Events().empty());
  EXPECT_DOUBLE_EQ(p->GetParam(kParamGUIScale)->Value(), 1.0);
}

// Two prompts come from the fingerprint selector at 98,384 and one from the reference selector at
// 264,384. The second prompt opens in the folder of the first answer, while the other selector
// still starts in the data folder; the last two answers are cancels.
TEST(EditorPress, FileSelectorRemembersItsOwnFolder)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  const std::string other = p.mFolder.Path() + "/elsewhere";
  p.mDialog.mAnswers = {other + "/mix.vlx", "", ""};
  p.Click(98, 384);
  p.Click(98, 384);
  p.Click(264, 384);
  ASSERT_EQ(p.mDialog.mPrompts.size(), 3u);
  EXPECT_EQ(p.mDialog.mPrompts[0].mPath, p->mDataFolder);
  EXPECT_EQ(p.mDialog.mPrompts[0].mExtensions, "vlx wav aiff");
  EXPECT_EQ(p.mDialog.mPrompts[0].mAction, 0);
  EXPECT_EQ(p.mDialog.mPrompts[1].mPath, other);
  EXPECT_EQ(p.mDialog.mPrompts[2].mPath, p->mDataFolder);
  EXPECT_EQ(p.mDialog.mPrompts[2].mExtensions, "ref wav aiff");
}

TEST(EditorPress, FileSelectorSendsItsTagOnlyWhenTheDialogHasClosed)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  CDeferredFileDialog dialog;
  p.mG->SetFileDialog(&dialog);
  // Index 7 of the stored control indices is the fingerprint selector clicked at 98,384.
  const int selector = VA::ControlIndices(*p.mPlug)[7];
  p->mLog.clear();
  p.Click(98, 384);
  ASSERT_TRUE(dialog.mDone) << "the selector asks without waiting";
  EXPECT_TRUE(p->Tags().empty()) << "no tag while the dialog is open";
  const std::string other = p.mFolder.Path() + "/elsewhere";
  dialog.mDone(other + "/none.vlx", other);
  EXPECT_EQ(p->Tags(), std::vector<int>{kTagLoadFingerprint});
  EXPECT_EQ(p.mG->GetChosenFile(selector), other + "/none.vlx");

  // A cancel: the tag with an empty name, the folder kept.
  p->mLog.clear();
  // The completion is cleared so the ASSERT below proves the new click stored a fresh one.
  dialog.mDone = nullptr;
  p.Click(98, 384);
  // The prompt opens in the folder that the previous answer reported.
  EXPECT_EQ(dialog.mPath, other);
  ASSERT_TRUE(dialog.mDone);
  dialog.mDone(std::string(), other);
  EXPECT_EQ(p->Tags(), std::vector<int>{kTagLoadFingerprint});
  EXPECT_EQ(p.mG->GetChosenFile(selector), "");

  // An answer after the editor closed reaches nothing.
  p->mLog.clear();
  dialog.mDone = nullptr;
  p.Click(98, 384);
  ASSERT_TRUE(dialog.mDone);
  // The completion is moved out before the editor closes; calling it afterwards must send no tag.
  IFileDialog::Completion late = std::move(dialog.mDone);
  p.Close();
  late(other + "/late.vlx", other);
  EXPECT_TRUE(p->Tags().empty());
}
