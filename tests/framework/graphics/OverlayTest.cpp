// The drawn overlays driven by synthetic clicks and keys: popup menu with a
// submenu, text entry, typed and chosen parameter values, queued message
// boxes.
#include "GraphicsTestSupport.h"
#include "framework/graphics/IOverlays.h"
#include "framework/graphics/IPopupMenu.h"
#include "framework/testing/FakeControls.h"
#include "parameters/IParam.h"

#include <gtest/gtest.h>

namespace
{
using Log = std::vector<std::string>;
// The modifier passed with every synthetic press and release below; the tests rely on it reading
// as a left click.
const IMouseMod kLeft(true);

// Builds a press that carries only a virtual key and no text, so overlays handle it as Escape,
// Return, Backspace or an arrow rather than as typed input.
IKeyPress Key(EVirtualKey vk)
{
  IKeyPress k;
  k.mVK = vk;
  return k;
}

// Builds a press that carries only UTF-8 text, the way a typed character reaches an open text
// entry.
IKeyPress Char(const char* utf8)
{
  IKeyPress k;
  k.mUtf8 = utf8;
  return k;
}

// Sends each byte of `text` as its own one-character press, so it suits ASCII only; a multi-byte
// character has to go through `Char` whole, as the length test does.
void Type(IGraphics& g, const char* text)
{
  for (const char* p = text; *p; ++p)
  {
    // A null-terminated one-byte string that lives until `OnKeyDown` returns.
    const char s[2] = {*p, 0};
    g.OnKeyDown(0, 0, Char(s));
  }
}

// Presses and releases at the rectangle's centre, so the hit lands inside the item or button and
// never on an edge it shares with a neighbour.
void Click(IGraphics& g, const IRECT& r)
{
  g.OnMouseDown(r.MW(), r.MH(), kLeft);
  g.OnMouseUp(r.MW(), r.MH(), kLeft);
}

// Builds one control at (10,10)-(40,30) and a menu whose item indexes the tests use directly: 0
// "One", 1 separator, 2 "More" with the submenu Alpha (0) and Beta (1, checked), 3 "Off"
// (disabled).
class OverlayTest : public testing::Test
{
protected:
  OverlayTest()
  {
    mGraphics.SetResources(&VelmoraFonts());
    mGraphics.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    mControl = static_cast<FakeControl*>(mGraphics.AttachControl(new FakeControl(IRECT(10, 10, 40, 30))));
    mMenu.AddItem("One");
    mMenu.AddSeparator();
    auto* sub = new IPopupMenu();
    sub->AddItem("Alpha");
    sub->AddItem("Beta", IPopupMenu::Item::kChecked);
    mMenu.AddItem("More", sub);
    mMenu.AddItem("Off", IPopupMenu::Item::kDisabled);
  }

  // Panel 0 is the root menu and panel 1 the open submenu, for the panel and item indexes passed
  // to `GetItemRect` and `GetPanelRect`.
  IPopupMenuControl& Popup() { return *mGraphics.GetPopupMenuControl(); }

  // Declared before `mGraphics`, so the delegate exists when the graphics is built with a
  // reference to it.
  RecordingDelegate mDelegate;
  IGraphics mGraphics{mDelegate, 300, 200};
  FakeControl* mControl;
  IPopupMenu mMenu;
};

TEST_F(OverlayTest, SubmenuOpensOnHoverAndItsEntryIsChosen)
{
  mGraphics.CreatePopupMenu(*mControl, mMenu, mControl->GetRECT());
  ASSERT_TRUE(mGraphics.IsPopupMenuOpen());
  EXPECT_EQ(Popup().NPanels(), 1);
  // Item 2 of the root panel is "More", the submenu's parent.
  const IRECT more = Popup().GetItemRect(0, 2);
  mGraphics.OnMouseOver(more.MW(), more.MH(), IMouseMod());
  ASSERT_EQ(Popup().NPanels(), 2);
  // The submenu may overlap the root panel by at most 4 units.
  EXPECT_GE(Popup().GetPanelRect(1).L, Popup().GetPanelRect(0).R - 4.0f) << "opens beside its entry";
  mGraphics.DrawAll();
  // Item 1 of panel 1 is "Beta": the control logs the index within the submenu, and `mChosenMenu`
  // is the submenu rather than `mMenu`.
  Click(mGraphics, Popup().GetItemRect(1, 1));
  EXPECT_FALSE(mGraphics.IsPopupMenuOpen());
  EXPECT_EQ(mControl->mLog, Log{"menu 1"});
  ASSERT_NE(mControl->mChosenMenu, nullptr);
  EXPECT_EQ(mControl->mChosenMenu, mMenu.GetItem(2)->GetSubmenu());
}

TEST_F(OverlayTest, ClickOutsideOrEscapeDismissesWithNone)
{
  mGraphics.CreatePopupMenu(*mControl, mMenu, mControl->GetRECT());
  // A press in the editor's far corner, away from the menu anchored at the control, closes it
  // without a choice.
  mGraphics.OnMouseDown(290, 190, kLeft);
  EXPECT_FALSE(mGraphics.IsPopupMenuOpen());
  mGraphics.CreatePopupMenu(*mControl, mMenu, mControl->GetRECT());
  // Escape is the second way; each dismissal logs "menu none" once.
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Escape));
  EXPECT_FALSE(mGraphics.IsPopupMenuOpen());
  EXPECT_EQ(mControl->mLog, (Log{"menu none", "menu none"}));
}

TEST_F(OverlayTest, SeparatorsDisabledEntriesAndSubmenuParentsChooseNothing)
{
  mGraphics.CreatePopupMenu(*mControl, mMenu, mControl->GetRECT());
  // The separator (1), the disabled "Off" (3) and the parent "More" (2) are clicked in turn; none
  // closes the menu or logs anything.
  Click(mGraphics, Popup().GetItemRect(0, 1));
  Click(mGraphics, Popup().GetItemRect(0, 3));
  Click(mGraphics, Popup().GetItemRect(0, 2));
  EXPECT_TRUE(mGraphics.IsPopupMenuOpen());
  EXPECT_TRUE(mControl->mLog.empty());
  Click(mGraphics, Popup().GetItemRect(0, 0));
  EXPECT_EQ(mControl->mLog, Log{"menu 0"});
}

TEST_F(OverlayTest, MenusStayInsideTheEditor)
{
  // Anchored at the bottom-right corner: the menu moves up and left, its
  // submenu opens to the left of it.
  mGraphics.CreatePopupMenu(*mControl, mMenu, IRECT(280, 185, 300, 200));
  const IRECT bounds = mGraphics.GetBounds();
  const IRECT root = Popup().GetPanelRect(0);
  EXPECT_GE(root.L, bounds.L);
  EXPECT_LE(root.R, bounds.R);
  EXPECT_LE(root.B, bounds.B);
  const IRECT more = Popup().GetItemRect(0, 2);
  mGraphics.OnMouseOver(more.MW(), more.MH(), IMouseMod());
  const IRECT sub = Popup().GetPanelRect(1);
  EXPECT_GE(sub.L, bounds.L);
  EXPECT_LE(sub.R, bounds.R);
  EXPECT_LE(sub.B, bounds.B);
  EXPECT_LE(sub.R, root.L + 4.0f);
}

TEST_F(OverlayTest, ControlsBeneathAnOpenMenuGetNoClick)
{
  // Anchored away from the control, so the press at (20,20) falls on the control itself and not on
  // the menu.
  mGraphics.CreatePopupMenu(*mControl, mMenu, IRECT(200, 150, 220, 160));
  mGraphics.OnMouseDown(20, 20, kLeft);
  EXPECT_EQ(mControl->mLog, Log{"menu none"}) << "the click only dismissed the menu";
}

TEST_F(OverlayTest, TextEntryCommitsOnEnterAndCancelsOnEscape)
{
  // A limit far above anything typed here, so only the editing keys shape the result.
  mControl->SetTextEntryLength(16);
  mGraphics.CreateTextEntry(*mControl, IText(), IRECT(10, 10, 100, 30), "old");
  ASSERT_TRUE(mGraphics.IsTextEntryOpen());
  // The first key replaces "old" whole: "new", then Backspace gives "ne", then "t" gives "net",
  // which Return commits.
  Type(mGraphics, "new");
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Backspace));
  Type(mGraphics, "t");
  mGraphics.DrawAll();
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
  EXPECT_FALSE(mGraphics.IsTextEntryOpen());

  // A second entry cancelled with Escape leaves "keep" uncommitted and adds nothing to the log.
  mGraphics.CreateTextEntry(*mControl, IText(), IRECT(10, 10, 100, 30), "keep");
  Type(mGraphics, "zzz");
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Escape));
  EXPECT_FALSE(mGraphics.IsTextEntryOpen());
  EXPECT_EQ(mControl->mLog, Log{"text net"}) << "the first key replaces the whole text; Escape sends nothing";
}

TEST_F(OverlayTest, TextEntryHonoursTheControlsLengthInCharacters)
{
  mControl->SetTextEntryLength(4);
  mGraphics.CreateTextEntry(*mControl, IText(), IRECT(10, 10, 100, 30), "");
  // With a limit of 4 characters, "5" and "6" are refused and "1234" stays.
  Type(mGraphics, "123456");
  mGraphics.OnKeyDown(0, 0, Char("\xC3\xA9")); // one character, two bytes: still over the limit
  EXPECT_EQ(mGraphics.GetTextEntryControl()->GetEditText(), "1234");
  // After Backspace, "123" plus the two-byte character is 4 characters but 5 bytes, and it is
  // accepted: the limit counts characters.
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Backspace));
  mGraphics.OnKeyDown(0, 0, Char("\xC3\xA9"));
  EXPECT_EQ(mGraphics.GetTextEntryControl()->GetEditText(), "123\xC3\xA9");
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
  EXPECT_EQ(mControl->mLog, Log{"text 123\xC3\xA9"});
}

TEST_F(OverlayTest, TypedValueGoesThroughStringToValueWithAGesture)
{
  // The trailing 0 ties this control to parameter 0, which the checks below read through
  // `mDelegate.GetParam(0)`.
  auto* knob = static_cast<FakeControl*>(mGraphics.AttachControl(new FakeControl(IRECT(50, 50, 90, 90), 0)));
  mGraphics.PromptUserInput(*knob, IRECT(50, 60, 90, 80));
  ASSERT_TRUE(mGraphics.IsTextEntryOpen());
  // The typed text is converted by the parameter itself; the delegate then sees a whole gesture.
  Type(mGraphics, "-6.5");
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
  EXPECT_DOUBLE_EQ(mDelegate.GetParam(0)->Value(), -6.5);
  ASSERT_EQ(mDelegate.mLog.size(), 4u);
  EXPECT_EQ(mDelegate.mLog[0], "begin 0");
  // `rfind` from position 0 only checks that the entry starts with "perform 0 "; the value after
  // it is not pinned here.
  EXPECT_EQ(mDelegate.mLog[1].rfind("perform 0 ", 0), 0u);
  EXPECT_EQ(mDelegate.mLog[2], "change 0 3");
  EXPECT_EQ(mDelegate.mLog[3], "end 0");
}

TEST_F(OverlayTest, EnumeratedParameterPromptsWithItsDisplayTexts)
{
  // Tied to parameter 1, which has three display texts, so the prompt opens a menu instead of a
  // text entry.
  auto* sw = static_cast<FakeControl*>(mGraphics.AttachControl(new FakeControl(IRECT(50, 50, 90, 90), 1)));
  mGraphics.PromptUserInput(*sw, sw->GetRECT());
  ASSERT_TRUE(mGraphics.IsPopupMenuOpen());
  EXPECT_FALSE(mGraphics.IsTextEntryOpen());
  IPopupMenu* menu = Popup().GetPromptMenu();
  ASSERT_EQ(menu->NItems(), 3);
  EXPECT_STREQ(menu->GetItem(2)->GetText(), "Gamma");
  EXPECT_TRUE(menu->GetItem(0)->GetChecked());
  // Choosing the third entry sets the value 2.0 through a complete begin, perform, change and end
  // gesture.
  Click(mGraphics, Popup().GetItemRect(0, 2));
  EXPECT_EQ(mDelegate.GetParam(1)->Value(), 2.0);
  EXPECT_EQ(mDelegate.mLog, (Log{"begin 1", "perform 1 1", "change 1 3", "end 1"}));
  // The control's own log stays empty because the choice goes to the parameter and not to the
  // control's menu handler.
  EXPECT_TRUE(sw->mLog.empty()) << "the answer is a value, not a menu selection";
}

TEST_F(OverlayTest, MessageBoxesQueueAndAnswerOnlyWhenClosed)
{
  std::vector<std::pair<std::string, EMsgBoxResult>> answers;
  // Two boxes are queued; only the first is shown, and each completion records which box answered.
  mGraphics.ShowMessageBox("First line\nsecond line", "One", kMB_OK,
                           [&](EMsgBoxResult r) { answers.emplace_back("one", r); });
  mGraphics.ShowMessageBox("Sure?", "Two", kMB_YESNO, [&](EMsgBoxResult r) { answers.emplace_back("two", r); });
  EXPECT_TRUE(answers.empty()) << "never inside ShowMessageBox";
  IMessageBoxControl& boxes = *mGraphics.GetMessageBoxControl();
  // Both boxes count as queued while the first is shown.
  EXPECT_EQ(boxes.NQueued(), 2);
  EXPECT_EQ(boxes.GetCaption(), "One");
  mGraphics.DrawAll();

  // The controls beneath get nothing while a box is open.
  mGraphics.OnMouseDown(20, 20, kLeft);
  // Neither the press nor the wheel reaches `mControl` while a box is open.
  mGraphics.OnMouseWheel(20, 20, IMouseMod(), 1.0f);
  EXPECT_TRUE(mControl->mLog.empty());

  // Each button is a pair of its result and its rectangle; an OK box has one.
  const auto buttons = boxes.GetButtons();
  ASSERT_EQ(buttons.size(), 1u);
  Click(mGraphics, buttons[0].second);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(std::string("one"), kMsgBoxOK));
  EXPECT_EQ(boxes.GetCaption(), "Two");
  ASSERT_EQ(boxes.GetButtons().size(), 2u);
  EXPECT_EQ(boxes.GetButtons()[1].first, kMsgBoxNo);
  // Escape on a Yes/No box answers No, and it closes the last box.
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Escape));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::make_pair(std::string("two"), kMsgBoxNo));
  EXPECT_FALSE(mGraphics.IsMessageBoxOpen());
  // Once every box has closed, presses reach the control again.
  mGraphics.OnMouseDown(20, 20, kLeft);
  EXPECT_EQ(mControl->mLog, Log{"down 20,20"});
}

TEST_F(OverlayTest, DismissingRunsEveryCompletionWithNoResultInOrder)
{
  std::vector<std::pair<int, EMsgBoxResult>> answers;
  for (int i = 0; i < 3; ++i)
    mGraphics.ShowMessageBox("x", "y", kMB_OKCANCEL, [&answers, i](EMsgBoxResult r) { answers.emplace_back(i, r); });
  // Runs each queued completion with `kMsgBoxNoResult`, in the order the boxes were shown.
  mGraphics.DismissMessageBoxes();
  EXPECT_EQ(answers, (std::vector<std::pair<int, EMsgBoxResult>>{
                       {0, kMsgBoxNoResult}, {1, kMsgBoxNoResult}, {2, kMsgBoxNoResult}}));
  EXPECT_FALSE(mGraphics.IsMessageBoxOpen());
}

TEST_F(OverlayTest, ACompletionMayShowTheNextBox)
{
  int shown = 0;
  // `again` captures itself by reference and stays alive for the whole test; each run shows one
  // more box until `shown` reaches 3.
  std::function<void(EMsgBoxResult)> again = [&](EMsgBoxResult) {
    if (++shown < 3) mGraphics.ShowMessageBox("again", "A", kMB_OK, again);
  };
  mGraphics.ShowMessageBox("first", "A", kMB_OK, again);
  // Three Returns answer the first box and the two it chained; the third completion shows nothing
  // more.
  for (int i = 0; i < 3; ++i)
    mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
  EXPECT_EQ(shown, 3);
  EXPECT_FALSE(mGraphics.IsMessageBoxOpen());
}

// While overlays are open the controls keep the hover they had; once the last
// one has closed (a completion may open the next), the control under the
// pointer has it, after the overlay's answer has run.
TEST_F(OverlayTest, HoverFollowsThePointerOnceTheLastOverlayHasClosed)
{
  // Needed for `OnMouseOver` to move the hover at all.
  mGraphics.EnableMouseOver(true);
  // Attached after `mControl`, so it is control 1, the index `GetMouseOver` reports later.
  auto* other = static_cast<FakeControl*>(mGraphics.AttachControl(new FakeControl(IRECT(100, 100, 150, 150))));
  mGraphics.OnMouseOver(20, 20, IMouseMod());
  ASSERT_EQ(mControl->mLog, Log{"over"});

  bool chained = false;
  mGraphics.ShowMessageBox("one", "A", kMB_OK, nullptr);
  mGraphics.ShowMessageBox("two", "A", kMB_OK, [&](EMsgBoxResult) {
    chained = true;
    // Queues a third box from inside the second box's completion, so closing box two never leaves
    // the editor without an overlay.
    mGraphics.ShowMessageBox("three", "A", kMB_OK, [&](EMsgBoxResult) { other->mLog.push_back("answer"); });
  });
  // The pointer moves onto `other` while boxes are open, but the hover stays with control 0.
  mGraphics.OnMouseOver(120, 120, IMouseMod());
  for (int i = 0; i < 2; ++i)
  {
    mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
    EXPECT_TRUE(mGraphics.IsMessageBoxOpen());
    EXPECT_EQ(mGraphics.GetMouseOver(), 0) << "box " << i;
    EXPECT_EQ(mControl->mLog, Log{"over"});
    EXPECT_TRUE(other->mLog.empty());
  }
  EXPECT_TRUE(chained);
  // Closing the third box is what moves the hover: `mControl` gets "out", and `other` logs
  // "answer" before "over", so the completion ran first.
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
  EXPECT_FALSE(mGraphics.IsMessageBoxOpen());
  EXPECT_EQ(mGraphics.GetMouseOver(), 1);
  EXPECT_EQ(mControl->mLog, (Log{"over", "out"}));
  EXPECT_EQ(other->mLog, (Log{"answer", "over"}));

  // A text entry that is not open cancels nothing and moves no hover.
  mGraphics.AttachTextEntryControl();
  // Cancelling an entry that is not open leaves the hover log unchanged.
  mGraphics.GetTextEntryControl()->Cancel();
  EXPECT_EQ(other->mLog, (Log{"answer", "over"}));
}
} // namespace

namespace
{
TEST_F(OverlayTest, ArrowKeysSkipSeparatorsAndDisabledEntriesAndEnterChooses)
{
  // Indexes: 0 First, 1 separator, 2 Off (disabled), 3 Last. Down from no selection gives First,
  // Down skips 1 and 2 to Last, Down wraps to First, Up returns to Last, and Return logs index 3.
  IPopupMenu flat;
  flat.AddItem("First");
  flat.AddSeparator();
  flat.AddItem("Off", IPopupMenu::Item::kDisabled);
  flat.AddItem("Last");
  mGraphics.CreatePopupMenu(*mControl, flat, mControl->GetRECT());
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Down)); // First
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Down)); // Last
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Down)); // wraps to First
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Up));   // Last
  mGraphics.OnKeyDown(0, 0, Key(EVirtualKey::Return));
  EXPECT_EQ(mControl->mLog, Log{"menu 3"});
}
} // namespace
