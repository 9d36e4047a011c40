// The editor's view in an X11 host window: the test host's window mode on a
// private Xvfb (tests/support/with_xvfb.sh), a plug-in laid out with the
// stand-in editor, and xdotool driving the real X server.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/X11FileDialog.h"
#include "framework/testing/FakeControls.h"
#include "framework/vst3/IPlugVST3.h"
#include "framework/vst3/VST3PlugView.h"
#include "tools/velmora_render/PreviewLayout.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostWindow.h"
#include "support/PreviewWindowPlug.h"
#include "support/ProcessTestTools.h"
#include "support/WindowPixels.h"
#include "support/RunWhileLooping.h"

// Xlib's macros (None, Bool) collide with our names: after every header of ours.
#include <X11/Xlib.h>

extern char** environ;

namespace velmora::vst3 {
namespace {

using namespace Steinberg;
using vst3host::CRecordingComponentHandler;
using vst3host::CTestHostApplication;
using vst3host::CTestRunLoop;
using vst3host::CX11HostWindow;

// A plug-in with the parameters the stand-in editor binds, laid out by it.
class CWindowPlug : public CPreviewWindowPlug
{
public:
  explicit CWindowPlug(bool withEditor)
    : CPreviewWindowPlug(PreviewWindowConfig(), kAPIVST3, withEditor, true)
  {
  }
  void OnIdle() override { ++mIdles; }

  int mIdles = 0;
};

// Each test starts from a fresh plug-in wrapped in IPlugVST3 and initialized against a test host
// application, with mHandler recording the edits the host would receive. Open then adds an X11
// host window, and TearDown undoes these steps in reverse order.
class VST3PlugViewTest : public ::testing::Test
{
protected:
  // Every test talks to a real X server, so a missing DISPLAY stops the test before anything is
  // built. Make(true, false) gives an editor plug-in whose host context offers no run loop.
  void SetUp() override
  {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/support/with_xvfb.sh";
    Make(true, false);
  }

  // Tests may call Make again mid-test. The previous wrapper is torn down first, so each call
  // starts with fresh counters, a fresh plug-in and a fresh host application. With contextRunLoop
  // true, mContextLoop is handed to the host application as the context's run loop.
  void Make(bool withEditor, bool contextRunLoop)
  {
    if (mWrapper)
      TearDown();
    auto plug = std::make_unique<CWindowPlug>(withEditor);
    // mPlug keeps a raw pointer while ownership moves into the wrapper, so it is valid only while
    // mWrapper holds the instance.
    mPlug = plug.get();
    mWrapper = owned(new IPlugVST3(std::move(plug), nullptr));
    mApp = std::make_unique<CTestHostApplication>("Test Host", contextRunLoop ? &mContextLoop : nullptr);
    ASSERT_EQ(mWrapper->initialize(mApp.get()), kResultOk);
    // mHandler records the begin, perform and end edits that the drag test checks as 'b', 'p' and
    // 'e'.
    mWrapper->setComponentHandler(&mHandler);
  }

  // The host window is removed before the view is released, and the view before the wrapper
  // terminates. The null checks let this run when Open was never called, and let Make call it
  // between configurations.
  void TearDown() override
  {
    if (mHost)
      mHost->Remove();
    mHost.reset();
    if (mView)
      mView->release();
    mView = nullptr;
    if (mWrapper)
    {
      mWrapper->setComponentHandler(nullptr);
      mWrapper->terminate();
    }
    mWrapper = nullptr;
  }

  // A host window with the view attached and drawn.
  void Open(bool frameRunLoop = true)
  {
    // The window is created at 650 by 470, the editor's size. RunFor(100) lets the frame's run
    // loop draw before a test captures or clicks. Passing frameRunLoop false builds a frame
    // without a run loop.
    mView = mWrapper->createView(Vst::ViewType::kEditor);
    ASSERT_NE(mView, nullptr);
    std::string error;
    mHost = CX11HostWindow::Create(650, 470, error, frameRunLoop);
    ASSERT_NE(mHost, nullptr) << error;
    ASSERT_EQ(mHost->Attach(mView), kResultOk);
    mHost->RunLoop().RunFor(100);
  }

  // Only meaningful after Open, while the editor is open.
  IGraphics* Graphics() { return IGraphics::From(mPlug->GetUI()); }
  // Relies on createView having returned a CVST3PlugView.
  CVST3PlugView& View() { return *static_cast<CVST3PlugView*>(mView); }

  // Puts "xdotool" in front of the arguments and runs the command through RunWhileLooping with the
  // host. Tests treat a return of 0 as success.
  int Xdo(std::vector<std::string> args)
  {
    args.insert(args.begin(), "xdotool");
    return RunWhileLooping(*mHost, std::move(args));
  }
  // The editor's child window id as a decimal string, for xdotool's --window option.
  std::string Child() { return std::to_string(mHost->ChildWindow()); }

  CTestRunLoop mContextLoop;
  std::unique_ptr<CTestHostApplication> mApp;
  CRecordingComponentHandler mHandler;
  CWindowPlug* mPlug = nullptr;
  IPtr<IPlugVST3> mWrapper;
  IPlugView* mView = nullptr;
  std::unique_ptr<CX11HostWindow> mHost;
};

TEST_F(VST3PlugViewTest, AttachesAChildWindowOfTheEditorsSizeDrivenByTheFramesRunLoop)
{
  // This first view is only queried and never attached, so no editor opens until Open creates a
  // second view.
  IPlugView* view = mWrapper->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->canResize(), kResultFalse);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 650);
  EXPECT_EQ(size.getHeight(), 470);
  EXPECT_FALSE(mPlug->IsUIOpen()) << "asking the size opens no editor";
  // The host's content scale is accepted and changes nothing: the GUI scale
  // is the plug-in's own.
  IPlugViewContentScaleSupport* scaling = nullptr;
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
  EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultOk);
  scaling->release();
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 650);
  // This view is released here; Open creates its own view for the rest of the test.
  view->release();

  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(mPlug->IsUIOpen());
  EXPECT_EQ(mPlug->mLayouts, 1);
  EXPECT_EQ(mPlug->mOpens, 1);
  ASSERT_NE(mHost->ChildWindow(), 0u);
  std::vector<unsigned int> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(mHost->Capture(pixels, w, h));
  EXPECT_EQ(w, 650);
  EXPECT_EQ(h, 470);
  // The X connection and the frame clock; the idle timer too, since the host
  // context offered no run loop.
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 1u);
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 2u);
  const int idles = mPlug->mIdles;
  // Running the loop for 200 ms gives the idle timer time to fire, which CWindowPlug::OnIdle
  // counts.
  mHost->RunLoop().RunFor(200);
  EXPECT_GT(mPlug->mIdles, idles);

  // After Remove, the view has unregistered every handler, timer and extra reference it took from
  // the frame's loop, and the child window id is reset to 0.
  ASSERT_EQ(mHost->Remove(), kResultOk);
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(mPlug->mCloses, 1);
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 0u);
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 0u);
  EXPECT_EQ(mHost->RunLoop().ExtraRefs(), 0u);
  EXPECT_EQ(mHost->ChildWindow(), 0u);
}

TEST_F(VST3PlugViewTest, TheHostContextsIdleTimerIsReusedNotDoubled)
{
  // With a context run loop, the instance's idle timer already lives on mContextLoop after
  // initialize, so attaching must not add a second one.
  Make(true, true);
  ASSERT_EQ(mContextLoop.mTimers.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 1u) << "only the frame clock on the frame's run loop";
  EXPECT_EQ(mContextLoop.mTimers.size(), 1u);
  mHost->Remove();
  EXPECT_EQ(mContextLoop.mTimers.size(), 1u) << "the instance's timer keeps running without the editor";
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 0u);
}

TEST_F(VST3PlugViewTest, RefusesAFrameWithoutARunLoop)
{
  mView = mWrapper->createView(Vst::ViewType::kEditor);
  ASSERT_NE(mView, nullptr);
  std::string error;
  // Passing false as the last argument builds a frame that offers no run loop. Attach must fail
  // before any editor window is opened.
  mHost = CX11HostWindow::Create(650, 470, error, false);
  ASSERT_NE(mHost, nullptr) << error;
  EXPECT_NE(mHost->Attach(mView), kResultOk);
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(mHost->ChildWindow(), 0u);
  EXPECT_TRUE(mPlug->HasUI()) << "the editor can still be shown in another host";
}

TEST_F(VST3PlugViewTest, NoViewWithoutAnEditorToLayOut)
{
  // The three ways to get no view are a plug-in built without an editor, an editor switched off
  // with SetHasUI(false), and a view type other than kEditor. Each Make starts from a new instance
  // so the cases stay apart.
  Make(false, false);
  EXPECT_EQ(mWrapper->createView(Vst::ViewType::kEditor), nullptr);
  Make(true, false);
  mPlug->SetHasUI(false);
  EXPECT_EQ(mWrapper->createView(Vst::ViewType::kEditor), nullptr);
  Make(true, false);
  EXPECT_EQ(mWrapper->createView("something else"), nullptr);
}

TEST_F(VST3PlugViewTest, NoDisplayClearsTheEditorForGood)
{
  // The value is copied before setenv, because the pointer returned by getenv may be invalidated
  // when the variable is changed.
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", "/nonexistent/socket:0", 1);
  EXPECT_EQ(mWrapper->createView(Vst::ViewType::kEditor), nullptr);
  setenv("DISPLAY", display.c_str(), 1);
  // DISPLAY is restored, yet HasUI stays false and createView still fails. The failed connection
  // is remembered for the instance.
  EXPECT_FALSE(mPlug->HasUI());
  EXPECT_EQ(mWrapper->createView(Vst::ViewType::kEditor), nullptr);
}

TEST_F(VST3PlugViewTest, TheWindowShowsTheHeadlessRender)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<unsigned int> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(mHost->Capture(pixels, w, h));

  // A second plug-in opened headless draws the same editor. Its pixels must match the window
  // capture within 2, as measured by WorstPixelDifference.
  CWindowPlug reference(true);
  ASSERT_TRUE(reference.OpenUI());
  IGraphics& g = *IGraphics::From(reference.GetUI());
  g.DrawAll();
  ASSERT_EQ(g.PixelWidth(), w);
  ASSERT_EQ(g.PixelHeight(), h);
  EXPECT_LE(WorstPixelDifference(pixels, w, h, g), 2);
  reference.CloseUI();
}

TEST_F(VST3PlugViewTest, ClickingTheADSwitchChangesTheParameterInTheHost)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_DOUBLE_EQ(mPlug->GetParam(kParamAD)->Value(), 0.0);
  // A click at the switch's coordinates inside the child window must reach both the plug-in's
  // value and the wrapper's normalized value that the host reads.
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), std::to_string(kADX), std::to_string(kADY), "click", "1"}), 0);
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kParamAD)->Value(), 1.0);
  EXPECT_DOUBLE_EQ(mWrapper->getParamNormalized(kParamAD), 1.0);
}

TEST_F(VST3PlugViewTest, DraggingTheGainKnobEditsTheParameterAndBringsThePointerBack)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  const double before = mPlug->GetParam(kParamGain)->Value();
  const std::string x = std::to_string(kGainX);
  // One xdotool call presses and moves 20 and then 40 pixels up without releasing. This leaves the
  // drag in progress for the cursor check below.
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), x, std::to_string(kGainY), "mousedown", "1", "mousemove", "--window",
                 Child(), x, std::to_string(kGainY - 20), "mousemove", "--window", Child(), x,
                 std::to_string(kGainY - 40)}),
            0);
  EXPECT_TRUE(Graphics()->IsCursorHidden()) << "hidden during the drag";
  ASSERT_EQ(Xdo({"mouseup", "1"}), 0);
  EXPECT_FALSE(Graphics()->IsCursorHidden());
  const double after = mPlug->GetParam(kParamGain)->Value();
  EXPECT_GT(after, before + 1.0) << "40 units up on a 64-unit knob";
  // The test passes only if a perform on gain arrives after a begin and before an end. Edits on
  // other parameters are skipped.
  bool began = false, performed = false, ended = false;
  for (const auto& e : mHandler.mEdits)
  {
    if (e.mId != kParamGain)
      continue;
    began |= e.mKind == 'b';
    performed |= e.mKind == 'p' && began && !ended;
    ended |= e.mKind == 'e';
  }
  // The edits string is built only for the failure message.
  std::string edits;
  for (const auto& e : mHandler.mEdits)
    edits += std::string(1, e.mKind) + std::to_string(e.mId) + " ";
  EXPECT_TRUE(began && performed && ended) << edits << " fake: " << ::testing::PrintToString(mPlug->mFake->mLog);
  // The pointer is back where the drag took it.
  std::string location;
  {
    // popen reads xdotool's shell-format output line by line. The check then looks for a line "Y="
    // followed by kGainY, the row where the drag started.
    FILE* pipe = popen("xdotool getmouselocation --shell", "r");
    ASSERT_NE(pipe, nullptr);
    char line[128];
    while (std::fgets(line, sizeof(line), pipe))
      location += line;
    pclose(pipe);
  }
  EXPECT_NE(location.find("Y=" + std::to_string(kGainY) + "\n"), std::string::npos) << location;
}

// Events that reach the editor in one batch: a move, the press, two drag
// moves. Only moves next to each other are merged; the press keeps its place.
TEST_F(VST3PlugViewTest, APressBetweenQueuedMovesStartsADrag)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  // A second Xlib connection queues all five events on the server before the editor reads any of
  // them. With an empty event mask, XSendEvent delivers each event to the client that created the
  // child window.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const ::Window child = mHost->ChildWindow();
  auto send = [&](int type, int y, unsigned int state, unsigned int button) {
    XEvent e{};
    e.type = type;
    if (type == MotionNotify)
    {
      e.xmotion.window = child;
      e.xmotion.x = kGainX;
      e.xmotion.y = y;
      e.xmotion.state = state;
      e.xmotion.same_screen = True;
    }
    else
    {
      e.xbutton.window = child;
      e.xbutton.x = kGainX;
      e.xbutton.y = y;
      e.xbutton.state = state;
      e.xbutton.button = button;
      e.xbutton.same_screen = True;
    }
    XSendEvent(d, child, False, 0, &e);
  };
  send(MotionNotify, kGainY, 0, 0);
  send(ButtonPress, kGainY, 0, Button1);
  send(MotionNotify, kGainY - 20, Button1Mask, 0);
  send(MotionNotify, kGainY - 40, Button1Mask, 0);
  send(ButtonRelease, kGainY - 40, Button1Mask, Button1);
  // XSync flushes all the events before the run loop turns, so they arrive in one batch.
  XSync(d, False);
  XCloseDisplay(d);
  mHost->RunLoop().RunFor(100);
  // The gain can only rise above 1.0 if the press, sitting between queued moves, started a drag.
  EXPECT_GT(mPlug->GetParam(kParamGain)->Value(), 1.0);
}

TEST_F(VST3PlugViewTest, TypedDigitsReachTheKnobsEntry)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  IGraphics& g = *Graphics();
  IControl* gain = nullptr;
  // Picks the first control bound to kParamGain.
  for (int i = 0; i < g.NControls() && !gain; ++i)
    if (g.GetControl(i)->GetParamIdx() == kParamGain)
      gain = g.GetControl(i);
  ASSERT_NE(gain, nullptr);
  // The click gives the editor the keyboard focus.
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), "300", "420", "click", "1"}), 0);
  // Opens the text entry directly on the knob's rectangle, bypassing any gesture.
  g.PromptUserInput(*gain, gain->GetRECT());
  ASSERT_TRUE(g.IsTextEntryOpen());
  // ctrl+a followed by BackSpace empties the entry, so the typed "-", "7.5" and Return give -7.5.
  ASSERT_EQ(Xdo({"key", "ctrl+a", "BackSpace"}), 0);
  ASSERT_EQ(Xdo({"key", "minus"}), 0);
  ASSERT_EQ(Xdo({"type", "--delay", "20", "7.5"}), 0);
  ASSERT_EQ(Xdo({"key", "Return"}), 0);
  EXPECT_FALSE(g.IsTextEntryOpen());
  EXPECT_NEAR(mPlug->GetParam(kParamGain)->Value(), -7.5, 1e-9);
}

TEST_F(VST3PlugViewTest, DoubleClicksAreTwoPressesCloseInTimeAndPlace)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<std::string>& log = mPlug->mFake->mLog;
  // Two clicks 80 ms apart at the same point are logged as one "down" followed by one "dbl".
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), "30", "120", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "dbl 30,120"), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "down 30,120"), 1);

  log.clear();
  // With 0.6 s between the clicks, both must be logged as plain presses.
  ASSERT_EQ(Xdo({"click", "1", "sleep", "0.6", "click", "1"}), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "down 30,120"), 2) << "too slow for a double click";
  log.clear();
  // The leading sleep keeps this first click from pairing with the last click of the previous
  // step. The second click is 10 pixels away.
  ASSERT_EQ(Xdo({"sleep", "0.6", "click", "1", "mousemove", "--window", Child(), "40", "120", "click", "1"}), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "down 30,120"), 1) << "too far apart for a double click";
  EXPECT_EQ(std::count(log.begin(), log.end(), "down 40,120"), 1);
}

TEST_F(VST3PlugViewTest, WheelAndMouseOverFollowThePointer)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<std::string>& log = mPlug->mFake->mLog;
  // The first point logs nothing and the second logs "over". The log ends up holding exactly one
  // entry.
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), "300", "300", "mousemove", "--window", Child(), "20", "110"}), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"over"}));
  // X buttons 4 and 5 are the wheel's up and down steps, logged as "wheel 1" and "wheel -1".
  ASSERT_EQ(Xdo({"click", "4", "click", "5"}), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"over", "wheel 1", "wheel -1"}));
  // Leaving the window takes the mouse off the control.
  ASSERT_EQ(Xdo({"mousemove", "1200", "1000"}), 0);
  EXPECT_EQ(log.back(), "out");
}

// A global, because XErrorHandler is a plain function pointer: the capture-less lambda below can
// only reach state outside itself.
int gHostXErrors = 0;

TEST_F(VST3PlugViewTest, AHostThatDestroysItsWindowFirstIsNotAborted)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  // The host's handler (Xlib's default would end the process) must see none
  // of the errors our requests cause on a window that is gone.
  const XErrorHandler hostHandler = [](Display*, XErrorEvent*) {
    ++gHostXErrors;
    return 0;
  };
  // XSetErrorHandler returns the handler it replaces. That handler is restored at the end, and the
  // value returned then proves the view left hostHandler in place.
  const XErrorHandler previous = XSetErrorHandler(hostHandler);
  gHostXErrors = 0;
  // DestroyWindowFirst destroys the host window before Remove. This forces the view's cleanup
  // requests to fail on the server.
  mHost->DestroyWindowFirst();
  mHost->RunLoop().RunFor(50);
  EXPECT_EQ(mHost->Remove(), kResultOk);
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(gHostXErrors, 0);
  EXPECT_EQ(XSetErrorHandler(previous), hostHandler) << "the host's handler is back";
}

TEST_F(VST3PlugViewTest, KeysAndWheelPassedOnByTheHostReachTheEditor)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  IGraphics& g = *Graphics();
  IControl* gain = nullptr;
  for (int i = 0; i < g.NControls() && !gain; ++i)
    if (g.GetControl(i)->GetParamIdx() == kParamGain)
      gain = g.GetControl(i);
  ASSERT_NE(gain, nullptr);
  // The pointer is put over the knob first, because the test expects a wheel step passed on by the
  // host to act on the gain knob.
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), std::to_string(kGainX), std::to_string(kGainY)}), 0);
  const double before = mPlug->GetParam(kParamGain)->GetNormalized();
  // One wheel unit adds 0.01 to the gain's normalized value.
  EXPECT_EQ(mView->onWheel(1.0f), kResultTrue);
  EXPECT_NEAR(mPlug->GetParam(kParamGain)->GetNormalized(), before + 0.01, 1e-9);

  g.PromptUserInput(*gain, gain->GetRECT());
  // Each UTF-16 character goes in as one key press, so "12" followed by virtual key 4 enters 12
  // dB.
  for (char16 c : std::u16string(u"12"))
    mView->onKeyDown(c, 0, 0);
  EXPECT_EQ(mView->onKeyDown(0, 4 /* return */, 0), kResultTrue);
  EXPECT_NEAR(mPlug->GetParam(kParamGain)->Value(), 12.0, 1e-9);
}

TEST_F(VST3PlugViewTest, AScaleChangeAsksTheHostAndFollowsItsAnswer)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  // Scale 1.5 on 650 by 470 asks the host for 975 by 705 (650 × 1.5 and 470 × 1.5). The request,
  // the captured window and getSize must all agree.
  Graphics()->Resize(650, 470, 1.5f);
  mHost->RunLoop().RunFor(100);
  ASSERT_EQ(mHost->mResizeRequests.size(), 1u);
  EXPECT_EQ(mHost->mResizeRequests[0].getWidth(), 975);
  EXPECT_EQ(mHost->mResizeRequests[0].getHeight(), 705);
  std::vector<unsigned int> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(mHost->Capture(pixels, w, h));
  EXPECT_EQ(w, 975);
  EXPECT_EQ(h, 705);
  ViewRect size;
  mView->getSize(&size);
  EXPECT_EQ(size.getWidth(), 975);
  // onSize with the same size changes nothing and asks nothing.
  EXPECT_EQ(mView->onSize(&size), kResultTrue);
  mHost->RunLoop().RunFor(50);
  EXPECT_EQ(mHost->mResizeRequests.size(), 1u);

  // mRefuseResize makes the host decline. Scale 2.0 is still requested once (it would be 1300 by
  // 940), but the window keeps its 975 width.
  mHost->mRefuseResize = true;
  Graphics()->Resize(650, 470, 2.0f);
  mHost->RunLoop().RunFor(100);
  EXPECT_EQ(mHost->mResizeRequests.size(), 2u) << "asked once";
  ASSERT_TRUE(mHost->Capture(pixels, w, h));
  EXPECT_EQ(w, 975) << "a refused size leaves the window";
}

TEST_F(VST3PlugViewTest, TenOpenCloseCyclesLeaveNothingBehind)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  // The view is detached before the baseline is counted, so descriptors held from the first attach
  // are not counted. 11 opens and closes are the first Open plus the ten cycles.
  mHost->Remove();
  const int fds = CountOpenDescriptors();
  for (int i = 0; i < 10; ++i)
  {
    ASSERT_EQ(mHost->Attach(mView), kResultOk);
    mHost->RunLoop().RunFor(20);
    EXPECT_TRUE(mPlug->IsUIOpen());
    ASSERT_EQ(mHost->Remove(), kResultOk);
    EXPECT_FALSE(mPlug->IsUIOpen());
  }
  EXPECT_EQ(CountOpenDescriptors(), fds);
  EXPECT_EQ(mPlug->mOpens, 11);
  EXPECT_EQ(mPlug->mCloses, 11);
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 0u);
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 0u);
  EXPECT_EQ(mHost->RunLoop().ExtraRefs(), 0u);
}

TEST_F(VST3PlugViewTest, TheChooserAnswersThroughTheRunLoopAboveTheHostsWindow)
{
  CStubChooser stub("sleep 0.3; echo '/data/fixtures/ref mix.wav'");
  ASSERT_NO_FATAL_FAILURE(Open());
  CX11FileDialog* dialog = View().GetFileDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->SetSearchPath(stub.mFolder);
  std::vector<std::string> answers;
  // PromptForFile returns before the chooser answers. The answer arrives through the run loop,
  // within the 5000 ms that RunUntil allows.
  Graphics()->PromptForFile("/data/start", 0, "wav aif",
                            [&](const std::string& file, const std::string& folder) {
                              answers = {file, folder};
                            });
  EXPECT_TRUE(answers.empty()) << "the host is not held while the chooser runs";
  EXPECT_TRUE(dialog->IsOpen());
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 2u) << "the chooser's pipe is watched";
  // The editor is modal while the chooser runs: a click on the switch does nothing.
  ASSERT_EQ(Xdo({"mousemove", "--window", Child(), std::to_string(kADX), std::to_string(kADY), "click", "1"}), 0);
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kParamAD)->Value(), 0.0);
  ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return !answers.empty(); }, 5000));
  EXPECT_EQ(answers, (std::vector<std::string>{"/data/fixtures/ref mix.wav", "/data/fixtures"}));
  // Once the answer is read, only the X connection's handler is left on the loop.
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 1u);
  const std::vector<std::string> args = stub.Args();
  // The chooser gets the start folder with a trailing slash and a filter built from "wav aif". It
  // also gets --attach with the host's top window id, so it is placed above the host's window
  // rather than the child.
  EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--filename=/data/start/", "--file-filter=*.wav *.aif | *.[wW][aA][vV] *.[aA][iI][fF]",
                                            "--attach=" + std::to_string(mHost->Window())}));
}

TEST_F(VST3PlugViewTest, WithoutAChooserTheEditorDrawsAMessageAndOpensPagesTheDesktopsWay)
{
  CStubChooser empty("exit 0");
  // With the stub's zenity removed, no chooser is found on the search path. The callback then
  // answers at once with an empty file and the start folder.
  std::filesystem::remove(empty.mFolder + "/zenity");
  ASSERT_NO_FATAL_FAILURE(Open());
  View().GetFileDialog()->SetSearchPath(empty.mFolder);
  std::vector<std::string> answers;
  Graphics()->PromptForFile("/data", 0, "wav", [&](const std::string& file, const std::string& folder) {
    answers = {file, folder};
  });
  EXPECT_EQ(answers, (std::vector<std::string>{"", "/data"}));
  EXPECT_TRUE(Graphics()->IsMessageBoxOpen());
  EXPECT_NE(dynamic_cast<CDesktopUrlOpener*>(Graphics()->GetUrlOpener()), nullptr);
}

TEST_F(VST3PlugViewTest, RemovingTheViewWithAChooserOpenEndsItAndAnswersNothing)
{
  // exec makes the sleeping process the chooser itself, so it is still running when the view is
  // removed.
  CStubChooser stub("exec sleep 30");
  ASSERT_NO_FATAL_FAILURE(Open());
  mHost->Remove();
  const int fds = CountOpenDescriptors();
  // Reattached after counting, so the descriptor baseline excludes the first attach. The chooser's
  // pipe must be closed again by Remove.
  ASSERT_EQ(mHost->Attach(mView), kResultOk);
  CX11FileDialog* dialog = View().GetFileDialog();
  dialog->SetSearchPath(stub.mFolder);
  bool answered = false;
  Graphics()->PromptForFile("/tmp", 1, "ref", [&](const std::string&, const std::string&) { answered = true; });
  const pid_t pid = dialog->GetPid();
  ASSERT_GT(pid, 0);
  mHost->RunLoop().RunFor(100);
  ASSERT_EQ(mHost->Remove(), kResultOk);
  EXPECT_FALSE(answered);
  errno = 0;
  // kill with signal 0 still succeeds on an unreaped zombie. ESRCH therefore shows that the
  // process was both ended and waited for.
  EXPECT_EQ(kill(pid, 0), -1) << "ended and reaped";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(CountOpenDescriptors(), fds);
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 0u);
}

TEST_F(VST3PlugViewTest, TerminatingWithTheViewAttachedClosesTheEditor)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  // terminate with the view still attached must close the editor and drop the view's run loop
  // registrations. A later removed() then reports kResultFalse.
  mWrapper->setComponentHandler(nullptr);
  mWrapper->terminate();
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 0u);
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 0u);
  EXPECT_EQ(mHost->RunLoop().ExtraRefs(), 0u);
  EXPECT_EQ(mView->removed(), kResultFalse) << "already closed";
}

} // namespace
} // namespace velmora::vst3
