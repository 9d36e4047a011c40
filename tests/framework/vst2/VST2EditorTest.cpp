// The VST2 editor in a host's X window on a private Xvfb
// (tests/support/with_xvfb.sh): the wrapper driven through its AEffect as a
// host drives it, a plug-in laid out with the stand-in editor, effEditIdle as
// the only thing that turns the editor, and xdotool driving the real X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IOverlays.h"
#include "framework/graphics/X11FileDialog.h"
#include "framework/testing/FakeControls.h"
#include "framework/vst2/IPlugVST2.h"
#include "support/FakeVST2Host.h"
#include "support/VST2EditGesture.h"
#include "support/PreviewWindowPlug.h"
#include "support/PrivateSessionBus.h"
#include "support/ProcessTestTools.h"
#include "support/RunProgram.h"
#include "support/WindowPixels.h"
#include "tools/velmora_render/PreviewLayout.h"

// Xlib's macros (None, Bool) collide with our names: after every header of ours.
#include "support/X11ParentWindow.h"

namespace velmora::vst2 {
namespace {

IPlugConfig WindowConfig()
{
  IPlugConfig config = PreviewWindowConfig();
  config.plugDoesChunks = true;
  return config;
}

// A plug-in with the parameters the stand-in editor binds, laid out by it.
class CWindowPlug : public CPreviewWindowPlug
{
public:
  explicit CWindowPlug(bool withEditor) : CPreviewWindowPlug(WindowConfig(), kAPIVST2, withEditor, false) {}

  void OnRestoreState() override
  {
    CPreviewWindowPlug::OnRestoreState();
    if (mOnRestore)
      mOnRestore();
  }
  void OnIdle() override
  {
    if (mOnIdle)
      mOnIdle();
  }

  // Run inside a restore and inside each idle step, on the thread of the call.
  std::function<void()> mOnRestore;
  std::function<void()> mOnIdle;
};

class VST2EditorTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/support/with_xvfb.sh";
    Make(true);
  }

  void TearDown() override
  {
    if (mEffect)
      Dispatch(effClose);
    mEffect = nullptr;
  }

  void Make(bool withEditor)
  {
    TearDown();
    auto plug = std::make_unique<CWindowPlug>(withEditor);
    mPlug = plug.get();
    auto* wrapper = new IPlugVST2(std::move(plug), &CFakeVST2Host::Callback);
    mWrapper = wrapper;
    mEffect = wrapper->GetAEffect();
    mHost.Attach(mEffect);
    Dispatch(effOpen);
  }

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
  {
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
  }

  // The host's UI loop: effEditIdle every 5 ms until `done` or `ms` passed.
  bool IdleUntil(const std::function<bool()>& done, int ms)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
      Dispatch(effEditIdle);
      if (done && done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void IdleFor(int ms) { IdleUntil(nullptr, ms); }

  void Open()
  {
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 1);
    IdleFor(100);
  }

  IGraphics* Graphics() { return IGraphics::From(mPlug->GetUI()); }
  ::Window Child() { return mWrapper->GetEditor().GetWindow().GetWindow(); }

  // Runs a program to its end while the host keeps calling effEditIdle.
  int Run(std::vector<std::string> args)
  {
    return RunProgramWith(std::move(args), [&](const std::function<bool()>& ended) {
      IdleUntil(ended, 20000);
      // Events the program caused may still be on their way.
      IdleFor(150);
    });
  }
  int Xdo(std::vector<std::string> args)
  {
    args.insert(args.begin(), "xdotool");
    return Run(std::move(args));
  }
  std::string ChildText() { return std::to_string(Child()); }

  CX11ParentWindow mWindow;
  CFakeVST2Host mHost;
  CWindowPlug* mPlug = nullptr;
  IPlugVST2* mWrapper = nullptr;
  AEffect* mEffect = nullptr;
};

TEST_F(VST2EditorTest, OpensAChildOfTheHostsWindowShowingTheEditorAndClosesIt)
{
  EXPECT_EQ(mEffect->flags, 0x1031);
  ERect* rect = nullptr;
  ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 650);
  EXPECT_EQ(rect->bottom - rect->top, 470);
  EXPECT_FALSE(mPlug->IsUIOpen()) << "asking the size opens no editor";

  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(mPlug->IsUIOpen());
  EXPECT_EQ(mPlug->mLayouts, 1);
  EXPECT_EQ(mPlug->mOpens, 1);
  ASSERT_EQ(mWindow.Children(), std::vector<::Window>{Child()});

  // What the window shows is the headless render of the same editor.
  std::vector<unsigned int> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(mWindow.Capture(Child(), pixels, w, h));
  CWindowPlug reference(true);
  ASSERT_TRUE(reference.OpenUI());
  IGraphics& g = *IGraphics::From(reference.GetUI());
  g.DrawAll();
  ASSERT_EQ(g.PixelWidth(), w);
  ASSERT_EQ(g.PixelHeight(), h);
  EXPECT_LE(WorstPixelDifference(pixels, w, h, g), 2);
  reference.CloseUI();

  ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
  EXPECT_EQ(rect->right, 650);
  EXPECT_EQ(Dispatch(effEditClose), 1);
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(mPlug->mCloses, 1);
  EXPECT_TRUE(mWindow.Children().empty());
  EXPECT_EQ(Dispatch(effEditClose), 0) << "already closed";
  EXPECT_EQ(Dispatch(effEditIdle), 0);
}

TEST_F(VST2EditorTest, WithoutALayoutNothingOpens)
{
  Make(false);
  EXPECT_EQ(mEffect->flags, 0x1030);
  ERect* rect = nullptr;
  EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 0);
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_TRUE(mWindow.Children().empty());
  EXPECT_EQ(mPlug->mLayouts, 0);
}

TEST_F(VST2EditorTest, AParentThatIsNoWindowOpensNothingAndKeepsTheEditor)
{
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7FFFFFF})), 0);
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_TRUE(mPlug->HasUI());
  EXPECT_EQ(mEffect->flags, 0x1031);
  ASSERT_NO_FATAL_FAILURE(Open());
}

TEST_F(VST2EditorTest, EffEditIdlePresentsWhatChanged)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<unsigned int> before, held, after;
  int w = 0, h = 0;
  ASSERT_TRUE(mWindow.Capture(Child(), before, w, h));
  mEffect->setParameter(mEffect, kParamGain, 1.0f);
  ASSERT_TRUE(mWindow.Capture(Child(), held, w, h));
  EXPECT_EQ(held, before) << "nothing reaches the window between two idle calls";
  Dispatch(effEditIdle);
  ASSERT_TRUE(mWindow.Capture(Child(), after, w, h));
  // Only the gain knob's rectangle changed.
  int changed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (after[static_cast<size_t>(y * w + x)] != before[static_cast<size_t>(y * w + x)])
      {
        ++changed;
        EXPECT_TRUE(x >= 523 && x < 523 + 64 && y >= 227 && y < 227 + 64) << x << "," << y;
      }
  EXPECT_GT(changed, 0);
}

TEST_F(VST2EditorTest, ClicksAndDragsChangeParametersAndTheHostRecordsTheGestures)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  // A switch the host may not automate: the value changes and reaches the
  // host as the value alone, no edit it would record, then a display update.
  ASSERT_DOUBLE_EQ(mPlug->GetParam(kParamAD)->Value(), 0.0);
  ASSERT_EQ(Xdo({"mousemove", "--window", ChildText(), std::to_string(kADX), std::to_string(kADY), "click", "1"}), 0);
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kParamAD)->Value(), 1.0);
  const std::vector<SHostCall> ad = mHost.EditCalls(kParamAD);
  ASSERT_EQ(ad.size(), 1u);
  EXPECT_EQ(ad[0].mOpcode, audioMasterAutomate);
  EXPECT_EQ(ad[0].mOpt, 1.0f);
  EXPECT_GE(mHost.Count(audioMasterUpdateDisplay), 1);

  // A knob drag: begin, automate the values, end, on the host's UI thread.
  const double before = mPlug->GetParam(kParamGain)->Value();
  const std::string x = std::to_string(kGainX);
  ASSERT_EQ(Xdo({"mousemove", "--window", ChildText(), x, std::to_string(kGainY), "mousedown", "1", "mousemove",
                 "--window", ChildText(), x, std::to_string(kGainY - 20), "mousemove", "--window", ChildText(), x,
                 std::to_string(kGainY - 40), "mouseup", "1"}),
            0);
  const double after = mPlug->GetParam(kParamGain)->Value();
  EXPECT_GT(after, before + 1.0) << "40 units up on a 64-unit knob";
  ASSERT_NO_FATAL_FAILURE(ExpectOneEditGesture(mHost.EditCalls(kParamGain),
                                               static_cast<float>(mPlug->GetParam(kParamGain)->GetNormalized()),
                                               std::this_thread::get_id()));
}

TEST_F(VST2EditorTest, AScaleChangeAsksTheHostWithSizeWindowAndFollowsItsAnswer)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  mHost.Clear();
  Graphics()->Resize(650, 470, 1.5f);
  IdleFor(50);
  ASSERT_EQ(mHost.Count(audioMasterSizeWindow), 1);
  for (const SHostCall& call : mHost.Calls())
    if (call.mOpcode == audioMasterSizeWindow)
    {
      EXPECT_EQ(call.mIndex, 975);
      EXPECT_EQ(call.mValue, 705);
    }
  std::vector<unsigned int> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(mWindow.Capture(Child(), pixels, w, h));
  EXPECT_EQ(w, 975);
  EXPECT_EQ(h, 705);
  ERect* rect = nullptr;
  ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
  EXPECT_EQ(rect->right, 975);
  EXPECT_EQ(rect->bottom, 705);

  // A host that cannot resize is asked once and the window keeps its size.
  mHost.mSizeWindowAnswer = 0;
  Graphics()->Resize(650, 470, 2.0f);
  IdleFor(100);
  EXPECT_EQ(mHost.Count(audioMasterSizeWindow), 2) << "asked once";
  ASSERT_TRUE(mWindow.Capture(Child(), pixels, w, h));
  EXPECT_EQ(w, 975) << "a refused size leaves the window";
}

TEST_F(VST2EditorTest, TenOpenCloseCyclesLeaveNothingBehind)
{
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(Dispatch(effEditClose), 1);
  const int fds = CountOpenDescriptors();
  for (int i = 0; i < 10; ++i)
  {
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 1);
    IdleFor(20);
    EXPECT_TRUE(mPlug->IsUIOpen());
    EXPECT_EQ(mWindow.Children().size(), 1u);
    ASSERT_EQ(Dispatch(effEditClose), 1);
    EXPECT_FALSE(mPlug->IsUIOpen());
  }
  EXPECT_EQ(CountOpenDescriptors(), fds);
  EXPECT_EQ(mPlug->mOpens, 11);
  EXPECT_EQ(mPlug->mCloses, 11);
  EXPECT_TRUE(mWindow.Children().empty());

  // A second effEditOpen without a close builds anew instead of leaking.
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 1);
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 1);
  EXPECT_EQ(mWindow.Children().size(), 1u);
  EXPECT_EQ(mPlug->mCloses, 12);
  ASSERT_EQ(Dispatch(effEditClose), 1);
  EXPECT_EQ(CountOpenDescriptors(), fds);
}

// Ardour closes the editor on its GUI thread while its main thread restores a
// state (they hold different locks of the host). The restore began off the UI
// thread; when it ends the role is back on the main thread, and its idle step
// must hold the role: an editor the GUI thread opens meanwhile waits for it.
TEST_F(VST2EditorTest, AnIdleStepOnTheThreadTheRoleCameBackToHoldsIt)
{
  std::thread([&] { ASSERT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 1); }).join();
  const std::vector<uint8_t> state = [&] {
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, 1, 0, &data);
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  }();

  std::thread gui;
  std::atomic<bool> overlapped{false};
  mPlug->mOnRestore = [&] { std::thread([&] { EXPECT_EQ(Dispatch(effEditClose), 1); }).join(); };
  const std::thread::id main = std::this_thread::get_id();
  mPlug->mOnIdle = [&] {
    // Only the restore's own idle step: the opening editor idles too.
    if (std::this_thread::get_id() != main || gui.joinable())
      return;
    const int opens = mPlug->mOpens;
    gui = std::thread([&] { EXPECT_EQ(Dispatch(effEditOpen, 0, 0, mWindow.Handle()), 1); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end && !overlapped)
    {
      overlapped = mPlug->mOpens != opens;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  std::vector<uint8_t> copy = state;
  EXPECT_EQ(Dispatch(effSetChunk, 1, static_cast<intptr_t>(copy.size()), copy.data()), 1);
  ASSERT_TRUE(gui.joinable()) << "the restore ran no idle step on the main thread";
  gui.join();
  mPlug->mOnIdle = nullptr;
  EXPECT_FALSE(overlapped) << "the editor opened during the main thread's idle step";
  EXPECT_TRUE(mPlug->IsUIOpen());
  EXPECT_EQ(Dispatch(effEditClose), 1);
}

TEST_F(VST2EditorTest, ClosingThePlugInWithTheEditorShownClosesIt)
{
  const int fds = CountOpenDescriptors();
  ASSERT_NO_FATAL_FAILURE(Open());
  Dispatch(effClose);
  mEffect = nullptr;
  EXPECT_TRUE(mWindow.Children().empty());
  EXPECT_EQ(CountOpenDescriptors(), fds);
}

TEST_F(VST2EditorTest, TheChooserIsWaitedForFromEffEditIdleAboveTheHostsWindow)
{
  CStubChooser stub("sleep 0.3; echo '/data/fixtures/ref mix.wav'");
  ASSERT_NO_FATAL_FAILURE(Open());
  CX11FileDialog* dialog = mWrapper->GetEditor().GetFileDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->SetSearchPath(stub.mFolder);
  std::vector<std::string> answers;
  Graphics()->PromptForFile("/data/start", 0, "wav aif", [&](const std::string& file, const std::string& folder) {
    answers = {file, folder};
  });
  EXPECT_TRUE(answers.empty()) << "the host is not held while the chooser runs";
  EXPECT_TRUE(dialog->IsOpen());
  // The editor is modal while the chooser runs: a click on the switch does nothing.
  ASSERT_EQ(Xdo({"mousemove", "--window", ChildText(), std::to_string(kADX), std::to_string(kADY), "click", "1"}), 0);
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kParamAD)->Value(), 0.0);
  ASSERT_TRUE(IdleUntil([&] { return !answers.empty(); }, 5000));
  EXPECT_EQ(answers, (std::vector<std::string>{"/data/fixtures/ref mix.wav", "/data/fixtures"}));
  EXPECT_FALSE(dialog->IsOpen());
  EXPECT_EQ(stub.Args(), (std::vector<std::string>{"--file-selection", "--filename=/data/start/",
                                                   "--file-filter=*.wav *.aif | *.[wW][aA][vV] *.[aA][iI][fF]",
                                                   "--attach=" + std::to_string(mWindow.Id())}));
}

TEST_F(VST2EditorTest, ClosingTheEditorWithAChooserOpenEndsItAndAnswersNothing)
{
  CStubChooser stub("exec sleep 30");
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(Dispatch(effEditClose), 1);
  const int fds = CountOpenDescriptors();
  ASSERT_NO_FATAL_FAILURE(Open());
  CX11FileDialog* dialog = mWrapper->GetEditor().GetFileDialog();
  dialog->SetSearchPath(stub.mFolder);
  bool answered = false;
  Graphics()->PromptForFile("/tmp", 1, "ref", [&](const std::string&, const std::string&) { answered = true; });
  const pid_t pid = dialog->GetPid();
  ASSERT_GT(pid, 0);
  IdleFor(100);
  ASSERT_EQ(Dispatch(effEditClose), 1);
  EXPECT_FALSE(answered);
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1) << "ended and reaped";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(CountOpenDescriptors(), fds);
}


// A save whose typed name becomes a file that exists once the first
// extension is added: the VST2 editor asks in its drawn box, answered by a
// click in the window; Yes answers with the file, No with nothing. Closing
// the editor with the box up answers nothing.
TEST_F(VST2EditorTest, ASaveThatWouldReplaceAFileNoChooserAskedAboutAsksInTheDrawnBox)
{
  CStubFolder folder("velmora_save");
  std::ofstream(folder.mFolder + "/mine.vlx") << "old";
  CStubChooser stub("echo '" + folder.mFolder + "/mine'");
  ASSERT_NO_FATAL_FAILURE(Open());
  CX11FileDialog* dialog = mWrapper->GetEditor().GetFileDialog();
  dialog->SetSearchPath(stub.mFolder);
  struct SCase
  {
    EMsgBoxResult mButton; // kMsgBoxNoResult: the editor closes instead
    const char* mAnswered; // null: no answer
  };
  const SCase cases[] = {{kMsgBoxYes, "mine.vlx"}, {kMsgBoxNo, ""}, {kMsgBoxNoResult, nullptr}};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mButton);
    std::optional<std::vector<std::string>> answers;
    Graphics()->PromptForFile(folder.mFolder, 1, "vlx", [&](const std::string& file, const std::string& path) {
      answers = {file, path};
    });
    ASSERT_TRUE(IdleUntil([&] { return Graphics()->IsMessageBoxOpen(); }, 5000));
    EXPECT_EQ(Graphics()->GetMessageBoxControl()->GetCaption(), "Save");
    EXPECT_EQ(Graphics()->GetMessageBoxControl()->GetMessageText(),
              CX11FileDialog::ReplaceQuestion(folder.mFolder + "/mine.vlx"));
    EXPECT_FALSE(answers) << "the completion waits for the box";
    if (c.mButton == kMsgBoxNoResult)
    {
      ASSERT_EQ(Dispatch(effEditClose), 1);
      EXPECT_FALSE(answers);
      continue;
    }
    IRECT button;
    for (const auto& [result, rect] : Graphics()->GetMessageBoxControl()->GetButtons())
      if (result == c.mButton)
        button = rect;
    ASSERT_GT(button.W(), 0.0f);
    ASSERT_EQ(Xdo({"mousemove", "--window", ChildText(), std::to_string(static_cast<int>(button.MW())),
                   std::to_string(static_cast<int>(button.MH())), "click", "1"}),
              0);
    ASSERT_TRUE(IdleUntil([&] { return answers.has_value(); }, 5000));
    const std::string file = *c.mAnswered ? folder.mFolder + "/" + c.mAnswered : std::string();
    EXPECT_EQ(*answers, (std::vector<std::string>{file, folder.mFolder}));
    EXPECT_FALSE(Graphics()->IsMessageBoxOpen());
  }
}

// With the desktop portal on the session bus (a stub on a bus of the test's
// own), the portal's answer comes through effEditIdle; closing the editor
// closes the request at the portal and leaves the bus.
TEST_F(VST2EditorTest, ThePortalIsAnsweredThroughEffEditIdleAndClosedWithTheEditor)
{
  CPrivateSessionBus bus(true);
  ASSERT_TRUE(bus.Ready());
  ASSERT_NO_FATAL_FAILURE(Open());
  bus.SetAnswer("uri file:///data/fixtures/ref%20mix.wav");
  std::vector<std::string> answers;
  Graphics()->PromptForFile("/data/start", 0, "wav aif", [&](const std::string& file, const std::string& folder) {
    answers = {file, folder};
  });
  CX11FileDialog* dialog = mWrapper->GetEditor().GetFileDialog();
  EXPECT_TRUE(dialog->IsPortalOpen());
  ASSERT_TRUE(IdleUntil([&] { return !answers.empty(); }, 5000));
  EXPECT_EQ(answers, (std::vector<std::string>{"/data/fixtures/ref mix.wav", "/data/fixtures"}));
  char parent[40];
  std::snprintf(parent, sizeof(parent), "\"parent\": \"x11:%lx\"", mWindow.Id());
  ASSERT_EQ(bus.Calls().size(), 1u);
  EXPECT_NE(bus.Calls()[0].find(parent), std::string::npos) << bus.Calls()[0];

  bus.SetAnswer("hold file:///data/late.wav");
  answers.clear();
  Graphics()->PromptForFile("/data/start", 0, "wav", [&](const std::string& file, const std::string& folder) {
    answers = {file, folder};
  });
  ASSERT_TRUE(IdleUntil([&] { return bus.Calls().size() == 2; }, 5000));
  ASSERT_EQ(Dispatch(effEditClose), 1);
  for (int i = 0; i < 300 && bus.Calls().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(bus.Calls().size(), 3u);
  EXPECT_NE(bus.Calls()[2].find("\"method\": \"Close\""), std::string::npos) << bus.Calls()[2];
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(answers.empty());
}

} // namespace
} // namespace velmora::vst2
