// Event dispatch over fake controls, as one table of synthetic event
// sequences; then tooltips, the frame clock, host gestures and the stock
// knob and switch bases.
#include "GraphicsTestSupport.h"
#include "framework/testing/FakeControls.h"
#include "parameters/IParam.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Log = std::vector<std::string>;
// A left-button press with no modifier keys. IMouseMod arguments read as left, right, Shift, Ctrl,
// Alt, as the wheel case's log strings show.
const IMouseMod kLeft(true);

// Knob base with an empty Draw, so only its drag and wheel handling against a bound parameter is
// exercised.
struct TestKnob : IKnobControlBase
{
  using IKnobControlBase::IKnobControlBase;
  void Draw(IGraphics&) override {}
};

// Switch base with an empty Draw; only its press handling is exercised.
struct TestSwitch : ISwitchControlBase
{
  using ISwitchControlBase::ISwitchControlBase;
  void Draw(IGraphics&) override {}
};

// Two overlapping controls: A (0,0)-(50,50) behind, B (25,25)-(75,75) in front.
struct DispatchCase
{
  const char* mName;
  // Optional; runs after both controls are attached, to hide or configure them before the events.
  std::function<void(FakeControl& a, FakeControl& b)> mSetup;
  std::function<void(IGraphics& g)> mEvents;
  // Expected log of each control, compared whole, so any extra, missing or reordered event fails.
  Log mA;
  Log mB;
};

// Each case gets a fresh context. B is attached second, so it is the one in front where the two
// overlap, 25..50 on both axes.
const DispatchCase kCases[] = {
  {"front-most wins", nullptr, [](IGraphics& g) { g.OnMouseDown(30, 30, kLeft); }, {}, {"down 30,30"}},
  {"only the back one is under the pointer", nullptr, [](IGraphics& g) { g.OnMouseDown(10, 10, kLeft); },
   {"down 10,10"}, {}},
  {"nothing under the pointer", nullptr, [](IGraphics& g) { g.OnMouseDown(90, 90, kLeft); }, {}, {}},
  {"hidden control skipped", [](FakeControl&, FakeControl& b) { b.Hide(true); },
   [](IGraphics& g) { g.OnMouseDown(30, 30, kLeft); }, {"down 30,30"}, {}},
  {"ignore-mouse control skipped", [](FakeControl&, FakeControl& b) { b.SetIgnoreMouse(true); },
   [](IGraphics& g) { g.OnMouseDown(30, 30, kLeft); }, {"down 30,30"}, {}},
  {"disabled control skipped", [](FakeControl&, FakeControl& b) { b.SetDisabled(true); },
   [](IGraphics& g) { g.OnMouseDown(30, 30, kLeft); }, {"down 30,30"}, {}},
  {"capture through the drag and the release", nullptr,
   [](IGraphics& g) {
     g.OnMouseDown(30, 30, kLeft);
     g.OnMouseDrag(10, 10, -20, -20, kLeft);
     // The capture holds even outside the window: 200 lies past its 100-unit width.
     g.OnMouseDrag(200, 5, 190, -5, kLeft);
     g.OnMouseUp(5, 5, kLeft);
     g.OnMouseDrag(6, 6, 1, 1, kLeft); // after the release nobody holds the mouse
   },
   {},
   {"down 30,30", "drag 10,10", "drag 200,5", "up 5,5"}},
  {"double click delivered as a double click", nullptr,
   [](IGraphics& g) {
     g.OnMouseDown(30, 30, kLeft);
     g.OnMouseUp(30, 30, kLeft);
     g.OnMouseDblClick(30, 30, kLeft);
     g.OnMouseUp(30, 30, kLeft);
   },
   {},
   {"down 30,30", "up 30,30", "dbl 30,30", "up 30,30"}},
  {"double click as one more mouse down where asked",
   [](FakeControl&, FakeControl& b) { b.SetMouseDblAsSingleClick(true); },
   [](IGraphics& g) {
     g.OnMouseDown(30, 30, kLeft);
     g.OnMouseUp(30, 30, kLeft);
     // With the flag set, B logs the double click as a second down rather than as dbl.
     g.OnMouseDblClick(30, 30, kLeft);
     g.OnMouseUp(30, 30, kLeft);
   },
   {},
   {"down 30,30", "up 30,30", "down 30,30", "up 30,30"}},
  {"wheel with modifiers", nullptr,
   [](IGraphics& g) {
     // Shift+Ctrl at 30,30 reaches B and Alt at 10,10 reaches A; the delta is passed on with its
     // sign.
     g.OnMouseWheel(30, 30, IMouseMod(false, false, true, true, false), 1.0f);
     g.OnMouseWheel(10, 10, IMouseMod(false, false, false, false, true), -2.0f);
   },
   {"wheel -2 A"},
   {"wheel 1 S C"}},
  {"modifiers reach a mouse down", nullptr,
   [](IGraphics& g) { g.OnMouseDown(60, 60, IMouseMod(true, false, true, false, true)); }, {}, {"down 60,60 S A"}},
  {"mouse over and out", nullptr,
   [](IGraphics& g) {
     g.EnableMouseOver(true);
     // 10,10 enters A and 12,12 stays on A, logging nothing. 30,30 moves to B in front, so A is
     // left and B entered. 90,90 leaves B, 60,60 enters B again, and OnMouseOut leaves B.
     g.OnMouseOver(10, 10, IMouseMod());
     g.OnMouseOver(12, 12, IMouseMod());
     g.OnMouseOver(30, 30, IMouseMod());
     g.OnMouseOver(90, 90, IMouseMod());
     g.OnMouseOver(60, 60, IMouseMod());
     g.OnMouseOut();
   },
   {"over", "out"},
   {"over", "out", "over", "out"}},
  {"no mouse-over tracking unless enabled", nullptr,
   [](IGraphics& g) {
     // Without EnableMouseOver no over or out reaches either control, not even OnMouseOut.
     g.OnMouseOver(10, 10, IMouseMod());
     g.OnMouseOver(30, 30, IMouseMod());
     g.OnMouseOut();
   },
   {},
   {}},
};

TEST(DispatchTest, EventSequences)
{
  for (const DispatchCase& c : kCases)
  {
    SCOPED_TRACE(c.mName);
    BareDelegate dlg;
    IGraphics g(dlg, 100, 100);
    // The cast relies on AttachControl returning the pointer passed in, which gives access to the
    // fake's log.
    auto* a = static_cast<FakeControl*>(g.AttachControl(new FakeControl(IRECT(0, 0, 50, 50))));
    auto* b = static_cast<FakeControl*>(g.AttachControl(new FakeControl(IRECT(25, 25, 75, 75))));
    if (c.mSetup) c.mSetup(*a, *b);
    c.mEvents(g);
    EXPECT_EQ(a->mLog, c.mA);
    EXPECT_EQ(b->mLog, c.mB);
  }
}

TEST(DispatchTest, ControlListIsBoundsCheckedAndFindsTags)
{
  BareDelegate dlg;
  IGraphics g(dlg, 100, 100);
  IControl* a = g.AttachControl(new FakeControl(IRECT(0, 0, 10, 10)));
  // The second argument is a tag for GetControlWithTag. Negative or unknown tags give null, as do
  // indices outside 0..NControls()-1.
  IControl* b = g.AttachControl(new FakeControl(IRECT(0, 0, 10, 10)), 7);
  EXPECT_EQ(g.NControls(), 2);
  EXPECT_EQ(g.GetControl(0), a);
  EXPECT_EQ(g.GetControl(1), b);
  EXPECT_EQ(g.GetControl(2), nullptr);
  EXPECT_EQ(g.GetControl(-1), nullptr);
  EXPECT_EQ(g.GetControlWithTag(7), b);
  EXPECT_EQ(g.GetControlWithTag(-1), nullptr);
  EXPECT_EQ(g.GetControlWithTag(3), nullptr);
}

TEST(TooltipTest, ShowsAfterTheHoverDelayOnlyWhileEnabled)
{
  BareDelegate dlg;
  // The fourth argument is the frame rate. delayFrames below turns kTooltipDelayMs into whole
  // frames at 60 per second, truncated.
  IGraphics g(dlg, 200, 100, 60);
  g.SetResources(&VelmoraFonts());
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.EnableMouseOver(true);
  IControl* c = g.AttachControl(new FakeControl(IRECT(0, 0, 50, 50)));
  c->SetTooltip("Gain");
  const int delayFrames = static_cast<int>(IGraphics::kTooltipDelayMs * 60 / 1000.0);

  // The hover starts while tooltips are off; twice the delay passes and nothing shows.
  g.OnMouseOver(10, 10, IMouseMod());
  for (int i = 0; i < delayFrames * 2; ++i)
    g.OnFrame();
  EXPECT_EQ(g.GetShownTooltip(), "") << "tooltips are off";

  // Frames that passed while disabled do not count. delayFrames - 1 frames after enabling nothing
  // shows, and the next frame shows the text.
  g.EnableTooltips(true);
  for (int i = 0; i < delayFrames - 1; ++i)
    g.OnFrame();
  EXPECT_EQ(g.GetShownTooltip(), "") << "before the delay";
  g.OnFrame();
  EXPECT_EQ(g.GetShownTooltip(), "Gain");

  // Moving to 100,80, outside the control, hides the tooltip at once, without waiting for a frame.
  g.OnMouseOver(100, 80, IMouseMod());
  EXPECT_EQ(g.GetShownTooltip(), "") << "leaving the control hides it";
  g.OnMouseOver(10, 10, IMouseMod());
  // Re-entering and then disabling keeps it hidden however many frames pass.
  g.EnableTooltips(false);
  for (int i = 0; i < delayFrames * 2; ++i)
    g.OnFrame();
  EXPECT_EQ(g.GetShownTooltip(), "");
}

TEST(FrameClockTest, RedrawsOnlyWhatIsDirty)
{
  BareDelegate dlg;
  IGraphics g(dlg, 100, 100);
  auto* a = static_cast<FakeControl*>(g.AttachControl(new FakeControl(IRECT(0, 0, 40, 40))));
  auto* b = static_cast<FakeControl*>(g.AttachControl(new FakeControl(IRECT(60, 60, 100, 100))));
  a->mColor = IColor(255, 255, 0, 0);
  b->mColor = IColor(255, 0, 0, 255);
  // The first frame draws everything. After that OnFrame returns false while nothing is dirty.
  EXPECT_TRUE(g.OnFrame());
  EXPECT_FALSE(g.OnFrame()) << "nothing dirty";
  EXPECT_EQ(g.GetPixel(10, 10), a->mColor);

  // Change both colours, mark only B: A's pixels stay as they were.
  a->mColor = IColor(255, 0, 255, 0);
  b->mColor = IColor(255, 255, 255, 0);
  b->SetDirty(false);
  IRECT area;
  // IsDirty fills in the area to redraw; with only B marked it is exactly B's rectangle.
  ASSERT_TRUE(g.IsDirty(area));
  EXPECT_EQ(area, b->GetRECT());
  EXPECT_TRUE(g.OnFrame());
  // A still shows its first red because it was not marked, even though its colour changed.
  EXPECT_EQ(g.GetPixel(10, 10), IColor(255, 255, 0, 0));
  EXPECT_EQ(g.GetPixel(70, 70), b->mColor);
}

// Host gestures: begin at the press, the changes, end at the release; one
// wheel step begin, perform, end together; nothing for a parameter the host
// may not automate.
TEST(GestureTest, DragIsWrappedInOneGesture)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  // The knob starts at 0.5 (0 dB). Each 10-unit drag up on a 40-unit knob at gearing 4 adds
  // 10/40/4 = 0.0625. So 0.5625 is 3 dB and 0.625 is 6 dB on -24..24.
  g.AttachControl(new TestKnob(IRECT(0, 0, 40, 40), 0))->SetValue(0.5);
  g.OnMouseDown(20, 20, kLeft);
  g.OnMouseDrag(20, 10, 0, -10, kLeft);
  g.OnMouseDrag(20, 0, 0, -10, kLeft);
  g.OnMouseUp(20, 0, kLeft);
  // begin comes at the press, before any change. Each drag step brings one perform and one change,
  // and end comes only at the release.
  const Log expected = {"begin 0",       "perform 0 0.5625", "change 0 3", "perform 0 0.625",
                        "change 0 3",    "end 0"};
  EXPECT_EQ(dlg.mLog, expected);
  EXPECT_DOUBLE_EQ(dlg.GetParam(0)->Value(), 6.0);
}

TEST(GestureTest, WheelStepSendsBeginPerformEndTogether)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  g.AttachControl(new TestKnob(IRECT(0, 0, 40, 40), 2));
  // One wheel step on parameter 2 moves one step, 0.1. It is wrapped in its own begin and end in
  // the same call.
  g.OnMouseWheel(20, 20, IMouseMod(), 1.0f);
  const Log expected = {"begin 2", "perform 2 0.1", "change 2 3", "end 2"};
  EXPECT_EQ(dlg.mLog, expected);
}

TEST(GestureTest, ParameterTheHostMayNotAutomateGetsNoGesture)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  g.AttachControl(new TestKnob(IRECT(0, 0, 40, 40), 3));
  g.OnMouseDown(20, 20, kLeft);
  g.OnMouseDrag(20, 10, 0, -10, kLeft);
  g.OnMouseUp(20, 10, kLeft);
  // Only the value messages arrive, without begin or end. rfind at position 0 tests the prefix, so
  // the exact value does not matter.
  ASSERT_EQ(dlg.mLog.size(), 2u);
  EXPECT_EQ(dlg.mLog[0].rfind("perform 3", 0), 0u);
  EXPECT_EQ(dlg.mLog[1], "change 3 3");
}

TEST(GestureTest, ReleasingTheCaptureEndsTheGesture)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  g.AttachControl(new TestKnob(IRECT(0, 0, 40, 40), 0));
  g.OnMouseDown(20, 20, kLeft);
  // Releasing the capture sends end at once; the later mouse up, with no control holding the
  // mouse, adds nothing.
  g.ReleaseMouseCapture();
  g.OnMouseUp(20, 20, kLeft);
  EXPECT_EQ(dlg.mLog, (Log{"begin 0", "end 0"}));
}

// The knob base against hand-computed values: gain -24..24 dB, gearing 4,
// 40-unit-high drag area, 0 dB = 0.5.
struct KnobCase
{
  const char* mName;
  int mParam;
  std::function<void(IGraphics&)> mEvents;
  // Compared, within 1e-12, with both the knob's value and the bound parameter's normalised value.
  double mExpected; // normalised
};

const KnobCase kKnobCases[] = {
  {"one knob height up raises by a quarter", 0,
   [](IGraphics& g) {
     g.OnMouseDown(20, 20, kLeft);
     // 40 units up: 40/40/4 = 0.25 added to 0.5.
     g.OnMouseDrag(20, -20, 0, -40, kLeft);
   },
   0.75},
  {"with Shift a tenth of that", 0,
   [](IGraphics& g) {
     g.OnMouseDown(20, 20, kLeft);
     // Shift divides the gain by ten: 0.025, giving 0.525.
     g.OnMouseDrag(20, -20, 0, -40, IMouseMod(true, false, true));
   },
   0.525},
  {"clamped at the top", 0,
   [](IGraphics& g) {
     g.OnMouseDown(20, 20, kLeft);
     // Five steps of 0.25 would reach 1.75; the value stops at 1.
     for (int i = 0; i < 5; ++i)
       g.OnMouseDrag(20, 0, 0, -40, kLeft);
   },
   1.0},
  {"Ctrl press resets to default, drag then moves nothing", 0,
   [](IGraphics& g) {
     g.GetControl(0)->SetValue(0.9);
     // Ctrl at the press sets the default, 0.5 (0 dB), from 0.9; the drag that follows moves
     // nothing.
     g.OnMouseDown(20, 20, IMouseMod(true, false, false, true));
     g.OnMouseDrag(20, 0, 0, -40, IMouseMod(true, false, false, true));
   },
   0.5},
  {"wheel unit 1 %", 0, [](IGraphics& g) { g.OnMouseWheel(20, 20, IMouseMod(), 1.0f); }, 0.51},
  {"wheel with Shift 0.1 %", 0, [](IGraphics& g) { g.OnMouseWheel(20, 20, IMouseMod(false, false, true), 1.0f); },
   0.501},
  {"wheel with Ctrl 10 %", 0,
   [](IGraphics& g) { g.OnMouseWheel(20, 20, IMouseMod(false, false, true, true), -1.0f); }, 0.4},
  {"stepped: one wheel event one step whatever its size", 2,
   [](IGraphics& g) { g.OnMouseWheel(20, 20, IMouseMod(), 7.0f); }, 0.1},
  {"stepped: clamped at the bottom", 2, [](IGraphics& g) { g.OnMouseWheel(20, 20, IMouseMod(), -1.0f); }, 0.0},
  {"stepped drag snaps toward zero", 2,
   [](IGraphics& g) {
     g.OnMouseDown(20, 20, kLeft);
     g.OnMouseDrag(20, 0, 0, -30, kLeft); // 0.1875 -> 1.875 -> 1
   },
   0.1},
};

TEST(KnobTest, DragAndWheel)
{
  for (const KnobCase& c : kKnobCases)
  {
    SCOPED_TRACE(c.mName);
    RecordingDelegate dlg;
    IGraphics g(dlg, 100, 100);
    IControl* knob = g.AttachControl(new TestKnob(IRECT(0, 0, 40, 40), c.mParam));
    // The knob is first set from its parameter, so each case starts where the parameter does: 0.5
    // for Gain, 0 for parameter 2.
    knob->SetValue(dlg.GetParam(c.mParam)->GetNormalized());
    c.mEvents(g);
    EXPECT_NEAR(knob->GetValue(), c.mExpected, 1e-12);
    EXPECT_NEAR(dlg.GetParam(c.mParam)->GetNormalized(), c.mExpected, 1e-12);
  }
}

TEST(KnobTest, HidesAndLocksTheCursorWhileDragging)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  g.AttachControl(new TestKnob(IRECT(0, 0, 40, 40), 0));
  g.OnMouseDown(20, 20, kLeft);
  // The cursor is hidden and locked from the press on; the release shows it again.
  EXPECT_TRUE(g.IsCursorHidden());
  EXPECT_TRUE(g.IsCursorLocked());
  g.OnMouseUp(20, 20, kLeft);
  EXPECT_FALSE(g.IsCursorHidden());
}

TEST(SwitchTest, StepsThroughItsStatesAndWraps)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  // Three states: each press adds 0.5, and the press after 1.0 wraps to 0.0.
  IControl* sw = g.AttachControl(new TestSwitch(IRECT(0, 0, 10, 10), 1, 3));
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i)
  {
    g.OnMouseDown(5, 5, kLeft);
    g.OnMouseUp(5, 5, kLeft);
    seen.push_back(sw->GetValue());
  }
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0, 0.0, 0.5}));
  // A double click on a switch is one more press.
  g.OnMouseDblClick(5, 5, kLeft);
  // The double click is a fourth press, from 0.5 to 1.0. That is the third state, whose parameter
  // value is 2.
  EXPECT_EQ(sw->GetValue(), 1.0);
  EXPECT_EQ(dlg.GetParam(1)->Value(), 2.0);
}

TEST(BitmapBaseTest, FrameByValue)
{
  struct Case
  {
    double mValue;
    int mFrames;
    int mFrame;
  };
  // The table fits frame = 1 + value*(frames-1), rounded half up and clamped to 1..frames. For
  // example, 0.25 of 3 gives 1.5, so frame 2; 0.24 gives 1.48, so frame 1.
  const Case cases[] = {{0.0, 3, 1}, {0.24, 3, 1}, {0.25, 3, 2}, {0.5, 3, 2}, {0.75, 3, 3}, {1.0, 3, 3},
                        {1.5, 3, 3}, {-1.0, 3, 1}, {0.5, 1, 1}, {0.0, 101, 1}, {0.005, 101, 2}, {1.0, 101, 101},
                        {0.25, 5, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(IBitmapBase::FrameForValue(c.mValue, c.mFrames), c.mFrame) << c.mValue << " of " << c.mFrames;
}

TEST(ControlTest, SetDirtyClampsAndHandsEachBoundValueOn)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  IControl* c = g.AttachControl(new FakeControl(IRECT(0, 0, 10, 10), 0));
  int actions = 0;
  c->SetActionFunction([&](IControl*) { ++actions; });
  // SetDirty clamps 1.7 to 1.0. Passed false, it sends nothing to the delegate and calls no
  // action.
  c->SetValue(1.7);
  c->SetDirty(false);
  EXPECT_EQ(c->GetValue(), 1.0);
  EXPECT_TRUE(dlg.mLog.empty()) << "no action without trigger";
  c->SetValue(0.25);
  // Passed true, it hands the value to the bound parameter, where 0.25 of -24..24 is -12 dB, and
  // calls the action function once.
  c->SetDirty(true);
  EXPECT_EQ(dlg.mLog, (Log{"perform 0 0.25", "change 0 3"}));
  EXPECT_EQ(actions, 1);
  EXPECT_DOUBLE_EQ(dlg.GetParam(0)->Value(), -12.0);
}

TEST(ControlTest, ValueFromDelegateRedrawsWithoutAction)
{
  RecordingDelegate dlg;
  IGraphics g(dlg, 100, 100);
  IControl* c = g.AttachControl(new FakeControl(IRECT(0, 0, 10, 10), 0));
  g.OnFrame();
  // The OnFrame above clears the first dirty state, so the dirty flag here comes from this call.
  // It sends nothing back to the delegate.
  c->SetValueFromDelegate(0.3);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_EQ(c->GetValue(), 0.3);
  EXPECT_TRUE(dlg.mLog.empty());
}

TEST(TextControlTest, EqualTextDoesNotRedraw)
{
  BareDelegate dlg;
  IGraphics g(dlg, 100, 100);
  auto* t = static_cast<ITextControl*>(g.AttachControl(new ITextControl(IRECT(0, 0, 50, 20), "-144.0")));
  // A text control ignores the mouse from construction on.
  EXPECT_TRUE(t->GetIgnoreMouse());
  g.OnFrame();
  // Setting the same string leaves the control clean; only a different string marks it dirty.
  t->SetStr("-144.0");
  EXPECT_FALSE(t->IsDirty());
  t->SetStr("-6.0");
  EXPECT_TRUE(t->IsDirty());
  EXPECT_STREQ(t->GetStr(), "-6.0");
}

// Records the order of the resizer's hooks. OnResize still runs the base version, so the grip's
// rectangle is placed.
class GripProbe : public ICornerResizerControl
{
public:
  using ICornerResizerControl::ICornerResizerControl;
  void OnInit() override { mCalls.push_back("init"); }
  void OnResize() override
  {
    ICornerResizerControl::OnResize();
    mCalls.push_back("resize");
  }
  void OnRescale() override
  {
    // Notes which resizer mode is in force when rescale runs.
    mCalls.push_back(GetUI()->GetResizerMode() == EUIResizerMode::Scale ? "rescale scale" : "rescale size");
  }
  std::vector<std::string> mCalls;
};

TEST(CornerResizerTest, AttachSetsScaleModeAndCallsItsHooks)
{
  BareDelegate dlg;
  IGraphics g(dlg, 650, 470);
  g.SetResizerMode(EUIResizerMode::Size);
  auto* grip = new GripProbe(g.GetBounds(), 16.0f);
  // Size mode is replaced by Scale before OnRescale runs, as the log shows. The 16-unit grip goes
  // in the bottom-right corner: 650-16 = 634, 470-16 = 454.
  g.AttachCornerResizer(grip, EUIResizerMode::Scale, true);
  EXPECT_EQ(grip->mCalls, (Log{"init", "resize", "rescale scale"}));
  EXPECT_EQ(grip->GetRECT(), IRECT(634, 454, 650, 470));
  EXPECT_EQ(g.NControls(), 0) << "held outside the control list";
}

TEST(CornerResizerTest, ScaleDragFollowsThePointerWithinTheLimitsAndRescalesAtRelease)
{
  BareDelegate dlg;
  IGraphics g(dlg, 650, 470);
  // The draw scale is held within 0.5..3.0 during the drag.
  g.SetScaleConstraints(0.5f, 3.0f);
  auto* grip = new GripProbe(g.GetBounds(), 16.0f);
  g.AttachCornerResizer(grip, EUIResizerMode::Scale, false);
  grip->mCalls.clear();
  // Ctrl chooses scale mode in the base grip.
  const IMouseMod ctrl(true, false, false, true);
  g.OnMouseDown(645, 465, ctrl);
  EXPECT_TRUE(g.GetResizingInProgress());
  // The pointer moves 650 window pixels to the right: the window doubles.
  g.OnMouseDrag(645 + 650, 465, 650, 0, ctrl);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.0f);
  EXPECT_EQ(g.PixelWidth(), 1300);
  // A drag far past the limit holds the scale at 3: 650*3 = 1950 by 470*3 = 1410 pixels.
  g.OnMouseDrag(5000, 5000, 0, 0, ctrl);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 3.0f);
  EXPECT_EQ(g.PixelWidth(), 1950);
  EXPECT_EQ(g.PixelHeight(), 1410);
  grip->mCalls.clear();
  // OnRescale runs once, at the release, not during the drag; the log was cleared just before.
  g.OnMouseUp(1000, 1000, ctrl);
  EXPECT_FALSE(g.GetResizingInProgress());
  EXPECT_EQ(grip->mCalls, (Log{"rescale scale"}));
}
} // namespace

namespace
{
// Hiding the front control marks its rectangle dirty, so the next frame repaints the back
// control's blue there. A further frame then has nothing to draw.
TEST(FrameClockTest, HidingAControlRedrawsWhatLiesBeneath)
{
  BareDelegate dlg;
  IGraphics g(dlg, 100, 100);
  auto* back = static_cast<FakeControl*>(g.AttachControl(new FakeControl(IRECT(0, 0, 100, 100))));
  auto* front = static_cast<FakeControl*>(g.AttachControl(new FakeControl(IRECT(20, 20, 40, 40))));
  back->mColor = IColor(255, 0, 0, 255);
  front->mColor = IColor(255, 255, 0, 0);
  g.OnFrame();
  EXPECT_EQ(g.GetPixel(30, 30), front->mColor);
  front->Hide(true);
  IRECT area;
  ASSERT_TRUE(g.IsDirty(area));
  EXPECT_EQ(area, front->GetRECT());
  g.OnFrame();
  EXPECT_EQ(g.GetPixel(30, 30), back->mColor);
  EXPECT_FALSE(g.OnFrame());
}
} // namespace
