// Hover and tooltips of the real editor after an overlay closes: the popup
// menu, the about box and other message boxes, the text entry. While an
// overlay is open the mouse moves reach the overlay, not the controls; once
// it closes, hover and tooltip follow where the pointer really is.
#include "editor/EditorLayout.h"
#include "framework/graphics/IOverlays.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int kMenuBitmap = 2; // pluginmenu.png in the frame-code artwork
const IMouseMod kLeft(true);
const int kDelayFrames = static_cast<int>(IGraphics::kTooltipDelayMs * 60 / 1000.0);

// Points on the editor (editor units).
constexpr float kMenuX = 36, kMenuY = 55;
constexpr float kGainX = 555, kGainY = 259;
constexpr float kMixX = 461, kMixY = 259;

// The control a plain mouse move to (x, y) would hover: the front-most
// visible one that takes the mouse there; -1 outside the editor or over none.
int ControlUnder(IGraphics& g, float x, float y)
{
  if (x < 0 || y < 0)
    return -1;
  for (int i = g.NControls() - 1; i >= 0; --i)
  {
    const IControl* c = g.GetControl(i);
    if (!c->IsHidden() && !c->GetIgnoreMouse() && !c->IsDisabled() && c->IsHit(x, y))
      return i;
  }
  return -1;
}

// Where the test last put the pointer; (-1, -1) once it left the editor.
float gPointerX = -1, gPointerY = -1;

void Move(SEditorPlug& p, float x, float y)
{
  gPointerX = x;
  gPointerY = y;
  p.mG->OnMouseOver(x, y, IMouseMod());
}

void Leave(SEditorPlug& p)
{
  gPointerX = gPointerY = -1;
  p.mG->OnMouseOut();
}

void Key(SEditorPlug& p, EVirtualKey vk)
{
  IKeyPress key;
  key.mVK = vk;
  p.mG->OnKeyDown(0, 0, key);
}

// A point of entry `item` of the open menu at x (inside the entry), after
// checking that it lies there.
void OverEntry(SEditorPlug& p, int item, float x)
{
  const IRECT r = p.mG->GetPopupMenuControl()->GetItemRect(0, item);
  ASSERT_TRUE(r.L < x && x < r.R) << "entry " << item << " spans " << r.L << ".." << r.R;
  Move(p, x, r.MH());
}

void ChooseByClick(SEditorPlug& p, int item, float x)
{
  OverEntry(p, item, x);
  const IRECT r = p.mG->GetPopupMenuControl()->GetItemRect(0, item);
  p.Click(x, r.MH());
}

// The pointer rests on the menu button long enough to build up most of the
// tooltip delay, then opens the menu.
void OpenMenuFromItsButton(SEditorPlug& p)
{
  Move(p, kMenuX, kMenuY);
  for (int i = 0; i < kDelayFrames - 6; ++i)
    p.mG->OnFrame();
  ASSERT_EQ(p.mG->GetShownTooltip(), "");
  p.Click(kMenuX, kMenuY);
  ASSERT_TRUE(p.mG->IsPopupMenuOpen());
}

// The about box: chosen from the menu, shown on the next idle tick.
void OpenAboutBox(SEditorPlug& p)
{
  OpenMenuFromItsButton(p);
  ChooseByClick(p, 2, 100);
  p.Tick();
  ASSERT_TRUE(p.mG->IsMessageBoxOpen());
  ASSERT_EQ(p.mG->GetMessageBoxControl()->GetCaption(), "About");
}

struct SHoverCase
{
  const char* mName;
  // Opens an overlay, moves the pointer and closes the overlay.
  std::function<void(SEditorPlug&)> mEvents;
  // The tooltip a user sees once the delay has passed ("" none).
  const char* mTooltip;
};
} // namespace

TEST(EditorHover, AfterAnOverlayClosesHoverAndTooltipFollowThePointer)
{
  const std::vector<SHoverCase> cases = {
    {"menu entry chosen above the capture LED",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       ChooseByClick(p, 8, 98); // "Open data folder ..."
     },
     "Capture status"},
    {"menu entry chosen with Return above the activity buttons",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       OverEntry(p, 12, 100); // "Reset GUI scale"
       Key(p, EVirtualKey::Return);
     },
     "Activity state"},
    {"Tooltips switched off from the menu",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       ChooseByClick(p, 10, 180); // "Tooltips"
     },
     ""},
    {"menu dismissed by a click on Gain",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       Move(p, kGainX, kGainY);
       p.Click(kGainX, kGainY);
     },
     "Gain"},
    {"menu dismissed with Escape over Mix",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       Move(p, kMixX, kMixY);
       Key(p, EVirtualKey::Escape);
     },
     "Mix"},
    {"menu dismissed by code over Mix",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       Move(p, kMixX, kMixY);
       p.mG->GetPopupMenuControl()->Dismiss();
     },
     "Mix"},
    {"menu dismissed with Escape after the pointer left the editor",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       Move(p, kMixX, kMixY);
       Leave(p);
       Key(p, EVirtualKey::Escape);
     },
     ""},
    {"menu dismissed with Escape, the pointer still on its button",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       Key(p, EVirtualKey::Escape);
     },
     "Plugin info and options"},
    {"about box closed with Return over Gain",
     [](SEditorPlug& p) {
       OpenAboutBox(p);
       Move(p, kGainX, kGainY);
       Key(p, EVirtualKey::Return);
     },
     "Gain"},
    {"about box closed by a click on OK",
     [](SEditorPlug& p) {
       OpenAboutBox(p);
       const IRECT ok = p.mG->GetMessageBoxControl()->GetButtons().front().second;
       Move(p, ok.MW(), ok.MH());
       p.Click(ok.MW(), ok.MH());
     },
     ""},
    {"menu dismissed with Escape after a wheel turn over Gain",
     [](SEditorPlug& p) {
       OpenMenuFromItsButton(p);
       gPointerX = kGainX, gPointerY = kGainY;
       p.mG->OnMouseWheel(kGainX, kGainY, IMouseMod(), 1.0f);
       Key(p, EVirtualKey::Escape);
     },
     "Gain"},
    {"message box dismissed by code over Mix",
     [](SEditorPlug& p) {
       Move(p, kMenuX, kMenuY);
       p.mG->ShowMessageBox("text", "Caption", kMB_OK, nullptr);
       Move(p, kMixX, kMixY);
       p.mG->DismissMessageBoxes();
     },
     "Mix"},
    {"typed Gain committed with Return over Mix",
     [](SEditorPlug& p) {
       Move(p, kGainX, kGainY);
       p.mG->OnMouseDblClick(kGainX, kGainY, kLeft);
       p.mG->OnMouseUp(kGainX, kGainY, kLeft);
       ASSERT_TRUE(p.mG->IsTextEntryOpen());
       Move(p, kMixX, kMixY);
       Key(p, EVirtualKey::Return);
     },
     "Mix"},
    {"typed Gain cancelled with Escape over the menu button",
     [](SEditorPlug& p) {
       Move(p, kGainX, kGainY);
       p.mG->OnMouseDblClick(kGainX, kGainY, kLeft);
       p.mG->OnMouseUp(kGainX, kGainY, kLeft);
       ASSERT_TRUE(p.mG->IsTextEntryOpen());
       Move(p, kMenuX, kMenuY);
       Key(p, EVirtualKey::Escape);
     },
     "Plugin info and options"},
  };
  for (const SHoverCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SEditorPlug p(&FrameCodeArtwork());
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(p.mG->TooltipsEnabled());
    Leave(p);
    c.mEvents(p);
    if (HasFatalFailure())
      return;
    ASSERT_EQ(p.mG->GetActiveOverlay(), nullptr);

    const float x = gPointerX, y = gPointerY;
    const int under = ControlUnder(*p.mG, x, y);
    EXPECT_EQ(p.mG->GetMouseOver(), under) << "pointer at " << x << ", " << y;
    // Only the control under the pointer is hovered; the menu button shows
    // its hover frame only when the pointer is on it.
    for (int i = 0; i < p.mG->NControls(); ++i)
      EXPECT_EQ(p.mG->GetControl(i)->GetMouseIsOver(), i == under) << "control " << i;
    const IControl* menu = p.mG->GetControlWithTag(kMenuControlTag);
    const bool onMenu = under == p.mG->GetControlIdx(menu);
    p.mG->DrawAll();
    EXPECT_EQ(p.FrameAt(28, 47), std::make_pair(kMenuBitmap, onMenu ? 2 : 1));

    // The tooltip delay starts anew when the overlay closes.
    for (int i = 0; i < kDelayFrames - 1; ++i)
      p.mG->OnFrame();
    EXPECT_EQ(p.mG->GetShownTooltip(), "") << "before the delay";
    for (int i = 0; i < 4; ++i)
      p.mG->OnFrame();
    EXPECT_EQ(p.mG->GetShownTooltip(), c.mTooltip);
    if (under >= 0 && p.mG->TooltipsEnabled())
    {
      EXPECT_EQ(p.mG->GetShownTooltip(), p.mG->GetControl(under)->GetTooltip());
    }
  }
}

// A box that opens while a tooltip shows (the idle handler shows the about box
// and the file jobs' results whenever they are ready) takes the tooltip
// away: the pointer is over the box now. Once it closes the tooltip of the
// control under the pointer waits its whole delay again.
TEST(EditorHover, ABoxOpeningTakesAShownTooltipAway)
{
  SEditorPlug p(&FrameCodeArtwork());
  ASSERT_TRUE(p.Open());
  Move(p, kGainX, kGainY);
  for (int i = 0; i < kDelayFrames + 1; ++i)
    p.mG->OnFrame();
  ASSERT_EQ(p.mG->GetShownTooltip(), "Gain");

  p.mG->ShowMessageBox("Result", "Load", kMB_OK, nullptr);
  EXPECT_EQ(p.mG->GetShownTooltip(), "");
  for (int i = 0; i < 2 * kDelayFrames; ++i)
    p.mG->OnFrame();
  EXPECT_EQ(p.mG->GetShownTooltip(), "") << "no tooltip while the box is open";

  Key(p, EVirtualKey::Return);
  ASSERT_FALSE(p.mG->IsMessageBoxOpen());
  for (int i = 0; i < kDelayFrames - 1; ++i)
    p.mG->OnFrame();
  EXPECT_EQ(p.mG->GetShownTooltip(), "");
  for (int i = 0; i < 4; ++i)
    p.mG->OnFrame();
  EXPECT_EQ(p.mG->GetShownTooltip(), "Gain");
}

// The desktop's chooser holds the editor: the window passes no mouse moves
// on meanwhile, only where the pointer went. The selector clicked shows no
// tooltip beside the chooser, and once the chooser answers, hover and
// tooltip follow the pointer.
TEST(EditorHover, WhileTheDesktopChooserIsOpenNoTooltipAndHoverFollowsThePointerOnceItAnswers)
{
  constexpr float kLoadX = 98, kLoadY = 384; // "Load fingerprint or wave/aiff file"
  struct SCase
  {
    const char* mName;
    float mX, mY; // where the pointer is when the chooser answers; -1: it left
    const char* mTooltip;
  };
  const SCase cases[] = {
    {"pointer moved to Gain", kGainX, kGainY, "Gain"},
    {"pointer left the editor", -1, -1, ""},
    {"pointer stayed on the selector", kLoadX, kLoadY, "Load fingerprint or wave/aiff file"},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SEditorPlug p(&FrameCodeArtwork());
    ASSERT_TRUE(p.Open());
    CDeferredFileDialog chooser;
    p.mG->SetFileDialog(&chooser);
    Move(p, kLoadX, kLoadY);
    p.Click(kLoadX, kLoadY);
    ASSERT_TRUE(chooser.mDone);
    ASSERT_TRUE(p.mG->IsFileDialogOpen());
    for (int i = 0; i < 2 * kDelayFrames; ++i)
      p.mG->OnFrame();
    EXPECT_EQ(p.mG->GetShownTooltip(), "") << "no tooltip while the chooser is open";

    if (c.mX < 0)
      Leave(p);
    else
      p.mG->OnMouseMovedWhileBlocked(c.mX, c.mY);
    chooser.Cancel();
    EXPECT_FALSE(p.mG->IsFileDialogOpen());
    EXPECT_EQ(p.mG->GetMouseOver(), ControlUnder(*p.mG, c.mX, c.mY));
    for (int i = 0; i < kDelayFrames - 1; ++i)
      p.mG->OnFrame();
    EXPECT_EQ(p.mG->GetShownTooltip(), "") << "before the delay";
    for (int i = 0; i < 4; ++i)
      p.mG->OnFrame();
    EXPECT_EQ(p.mG->GetShownTooltip(), c.mTooltip);
  }
}
