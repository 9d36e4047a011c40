// The plug-in's real editor in the test host's window: an instance made by
// the deliverable's create function in this process (so the test can read
// the plug-in beside what the host sees), its view attached to a top-level
// window on a private Xvfb (tests/support/with_xvfb.sh), and xdotool driving
// the real X server. What the window shows is held against the headless
// render of an instance in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/vst3/VST3Entry.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IOverlays.h"
#include "framework/testing/RecordingFileDialog.h"
#include "framework/vst3/IPlugVST3.h"
#include "framework/vst3/VST3PlugView.h"
#include "plugin/Velmora3.h"
#include "plugin/Velmora3FilesFixture.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostWindow.h"
#include "support/PrivateSessionBus.h"
#include "support/ProcessTestTools.h"
#include "support/RunWhileLooping.h"

extern char** environ;

namespace velmora::vst3 {
namespace {

using namespace Steinberg;
using vst3host::CRecordingComponentHandler;
using vst3host::CTestHostApplication;
using vst3host::CTestRunLoop;
using vst3host::CX11HostWindow;

// Points of the editor's layout, editor units (the window is at GUI scale 1).
constexpr int kADX = 198 + 22, kADY = 180 + 22;
constexpr int kGainX = 523 + 32, kGainY = 227 + 32;
constexpr int kMenuX = 25 + 11, kMenuY = 44 + 11;
constexpr int kLoadFingerprintX = 98, kLoadFingerprintY = 384;
constexpr int kSaveReferenceX = 342, kSaveReferenceY = 384;
constexpr int kSaveFingerprintX = 176, kSaveFingerprintY = 384;
constexpr int kAboutItem = 2;
// A place on the background, away from every control.
constexpr int kAsideX = 600, kAsideY = 120;

// An instance as the deliverable makes it, initialised by a host.
struct SInstance
{
  CRecordingComponentHandler mHandler;
  std::unique_ptr<CTestHostApplication> mApp;
  IPtr<IPlugVST3> mWrapper;
  Velmora3* mPlug = nullptr;

  explicit SInstance(CTestRunLoop* contextLoop)
  {
    FUnknown* made = CreateVelmora3Instance(nullptr);
    if (!made)
      return;
    mWrapper = owned(static_cast<IPlugVST3*>(static_cast<Vst::IAudioProcessor*>(made)));
    mApp = std::make_unique<CTestHostApplication>("Velmora3 Test Host", contextLoop);
    if (mWrapper->initialize(mApp.get()) != kResultOk)
    {
      mWrapper = nullptr;
      return;
    }
    mWrapper->setComponentHandler(&mHandler);
    mPlug = &static_cast<Velmora3&>(mWrapper->GetPlug());
  }
  ~SInstance()
  {
    if (!mWrapper)
      return;
    mPlug->CloseUI();
    mWrapper->setComponentHandler(nullptr);
    mWrapper->terminate();
  }
};

// The largest difference of one colour channel between the window's pixels
// and the graphics context's own.
int WorstDifference(const std::vector<unsigned int>& pixels, int w, int h, IGraphics& g)
{
  if (g.PixelWidth() != w || g.PixelHeight() != h)
    return 256;
  int worst = 0;
  int l = w, t = h, r = -1, b = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const IColor c = g.GetPixel(x, y);
      const unsigned int p = pixels[static_cast<size_t>(y * w + x)];
      const int d = std::max({std::abs(c.R - static_cast<int>((p >> 16) & 0xFF)),
                              std::abs(c.G - static_cast<int>((p >> 8) & 0xFF)), std::abs(c.B - static_cast<int>(p & 0xFF))});
      worst = std::max(worst, d);
      if (d > 2)
      {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
    }
  if (worst > 2)
    ADD_FAILURE() << "pixels differ in (" << l << ", " << t << ") - (" << r << ", " << b << ")";
  return worst;
}

// Stand-in programs (name and shell body), first on PATH for the life of
// the object.
class CProgramsOnPath
{
public:
  CProgramsOnPath(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& programs)
  {
    std::filesystem::create_directories(folder);
    for (const auto& [name, body] : programs)
    {
      std::ofstream(folder / name) << "#!/bin/sh\n" << body << "\n";
      ::chmod((folder / name).c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    mSavedPath = path ? path : "/usr/bin:/bin";
    ::setenv("PATH", (folder.string() + ":" + mSavedPath).c_str(), 1);
  }
  ~CProgramsOnPath() { ::setenv("PATH", mSavedPath.c_str(), 1); }
  CProgramsOnPath(const CProgramsOnPath&) = delete;
  CProgramsOnPath& operator=(const CProgramsOnPath&) = delete;

private:
  std::string mSavedPath;
};

// A `zenity` that runs `body`, first on PATH for the life of the object.
class CChooserOnPath : public CProgramsOnPath
{
public:
  CChooserOnPath(const std::filesystem::path& folder, const std::string& body)
    : CProgramsOnPath(folder, {{"zenity", body}})
  {
  }
};

class Velmora3WindowTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/support/with_xvfb.sh";
    // The plug-in makes its data folder under XDG_DATA_HOME: keep it here.
    mDataHome = std::filesystem::temp_directory_path() / ("velmora3-window-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);
    mInstance = std::make_unique<SInstance>(nullptr);
    ASSERT_NE(mInstance->mPlug, nullptr);

    mView = mInstance->mWrapper->createView(Vst::ViewType::kEditor);
    ASSERT_NE(mView, nullptr);
    std::string error;
    mHost = CX11HostWindow::Create(650, 470, error);
    ASSERT_NE(mHost, nullptr) << error;
    ASSERT_EQ(mHost->Attach(mView), kResultOk);
    mHost->RunLoop().RunFor(150);
    ASSERT_NE(Graphics(), nullptr);
  }

  void TearDown() override
  {
    if (mHost)
      mHost->Remove();
    mHost.reset();
    if (mView)
      mView->release();
    mView = nullptr;
    mInstance.reset();
    std::error_code ignored;
    std::filesystem::remove_all(mDataHome, ignored);
  }

  Velmora3& Plug() { return *mInstance->mPlug; }
  IPlugVST3& Wrapper() { return *mInstance->mWrapper; }
  IGraphics* Graphics() { return IGraphics::From(Plug().GetUI()); }
  int Xdo(std::vector<std::string> args)
  {
    args.insert(args.begin(), "xdotool");
    return RunWhileLooping(*mHost, std::move(args));
  }
  int Click(int x, int y, int repeat = 1)
  {
    return Xdo({"mousemove", "--window", std::to_string(mHost->ChildWindow()), std::to_string(x), std::to_string(y),
                "click", "--repeat", std::to_string(repeat), "--delay", "60", "1"});
  }
  CX11FileDialog& Dialog() { return *static_cast<CVST3PlugView*>(mView)->GetFileDialog(); }
  // Answers the drawn box with the button for `result`, clicked in the
  // window; false when the box has no such button.
  bool ClickBoxButton(EMsgBoxResult result)
  {
    for (const auto& [button, rect] : Graphics()->GetMessageBoxControl()->GetButtons())
      if (button == result)
        return Click(static_cast<int>(rect.MW()), static_cast<int>(rect.MH())) == 0;
    return false;
  }
  // Loads a fingerprint through the load selector, the chooser answering
  // `fixture` by `answerWith`, so that the save selectors show.
  void LoadCapture(const std::function<void(const std::string&)>& answerWith, const std::string& fixture)
  {
    WriteBytes(fixture, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-27.0)));
    answerWith(fixture);
    ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
    ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return VA::CaptureValid(Plug()); }, 5000));
    mHost->RunLoop().RunFor(100);
    ASSERT_FALSE(Graphics()->GetControl(VA::ControlIndices(Plug())[8])->IsHidden());
  }
  // The save fingerprint selector, through the window, with the chooser
  // answering each case's typed name by `answerWith`: a name that becomes a
  // file that exists when the selector adds ".vlx" is asked about in the
  // drawn box; only Yes replaces it. What the chooser itself asked about (a
  // name typed with its extension) is not asked twice.
  void SaveCases(const std::function<void(const std::string&)>& answerWith)
  {
    const std::string folder = Plug().mDataFolder;
    ASSERT_FALSE(folder.empty());
    ASSERT_NO_FATAL_FAILURE(LoadCapture(answerWith, folder + "/loaded.vlx"));
    const Bytes old = CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-5.0));
    const Bytes saved = CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-27.0));
    enum class EBox
    {
      kNone,
      kYes,
      kNo,
      kEscape,
    };
    struct SCase
    {
      const char* mTyped;
      EBox mBox;               // whether the box asks, and how it is answered
      const char* mFile;       // the file that results in the folder
      bool mReplaced;          // mine.vlx holds the capture afterwards
    };
    const SCase cases[] = {
      {"mine", EBox::kNo, "", false},
      {"mine", EBox::kEscape, "", false},
      {"mine", EBox::kYes, "mine.vlx", true},
      {"fresh", EBox::kNone, "fresh.vlx", false},
      {"mine.vlx", EBox::kNone, "mine.vlx", true},
    };
    const int selector = VA::ControlIndices(Plug())[8];
    for (const SCase& c : cases)
    {
      SCOPED_TRACE(std::string("typed ") + c.mTyped + ", box " + std::to_string(static_cast<int>(c.mBox)));
      WriteBytes(folder + "/mine.vlx", old);
      std::filesystem::remove(folder + "/fresh.vlx");
      answerWith(folder + "/" + c.mTyped);
      // Not a double click with the last case's press on the selector.
      mHost->RunLoop().RunFor(static_cast<int>(CX11Window::kDoubleClickMs) + 50);
      ASSERT_EQ(Click(kSaveFingerprintX, kSaveFingerprintY), 0);
      ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return !Dialog().IsOpen(); }, 5000));
      mHost->RunLoop().RunFor(100);
      if (c.mBox == EBox::kNone)
        EXPECT_FALSE(Graphics()->IsMessageBoxOpen()) << "no second question";
      else
      {
        ASSERT_TRUE(Graphics()->IsMessageBoxOpen());
        EXPECT_TRUE(Dialog().IsAsking());
        EXPECT_EQ(Graphics()->GetMessageBoxControl()->GetCaption(), "Save");
        EXPECT_EQ(Graphics()->GetMessageBoxControl()->GetMessageText(),
                  CX11FileDialog::ReplaceQuestion(folder + "/mine.vlx"));
        EXPECT_EQ(ReadBytes(folder + "/mine.vlx"), old) << "nothing is written while the box asks";
        if (c.mBox == EBox::kEscape)
          ASSERT_EQ(Xdo({"key", "--window", std::to_string(mHost->ChildWindow()), "Escape"}), 0);
        else
          ASSERT_TRUE(ClickBoxButton(c.mBox == EBox::kYes ? kMsgBoxYes : kMsgBoxNo));
        mHost->RunLoop().RunFor(100);
        EXPECT_FALSE(Graphics()->IsMessageBoxOpen());
        EXPECT_FALSE(Dialog().IsAsking());
      }
      EXPECT_EQ(ReadBytes(folder + "/mine.vlx"), c.mReplaced ? saved : old);
      EXPECT_EQ(std::filesystem::exists(folder + "/fresh.vlx"), std::string(c.mFile) == "fresh.vlx");
      if (std::string(c.mFile) == "fresh.vlx")
      {
        EXPECT_EQ(ReadBytes(folder + "/fresh.vlx"), saved);
      }
      EXPECT_EQ(Graphics()->GetChosenFile(selector), *c.mFile ? folder + "/" + c.mFile : std::string());
      EXPECT_FALSE(Graphics()->IsMessageBoxOpen()) << "the save reported nothing";
    }
  }

  // The window's pixels after the frame clock has drawn what changed.
  int DifferenceFrom(IGraphics& reference)
  {
    mHost->RunLoop().RunFor(100);
    std::vector<unsigned int> pixels;
    int w = 0, h = 0;
    if (!mHost->Capture(pixels, w, h))
      return 256;
    reference.DrawAll();
    return WorstDifference(pixels, w, h, reference);
  }

  std::filesystem::path mDataHome;
  std::unique_ptr<SInstance> mInstance;
  IPlugView* mView = nullptr;
  std::unique_ptr<CX11HostWindow> mHost;
};

// The headless editor of a second instance, to hold the window against.
struct SReference
{
  SInstance mInstance{nullptr};
  RecordingFileDialog mDialog;
  IGraphics* mG = nullptr;

  bool Open()
  {
    if (!mInstance.mPlug || !mInstance.mPlug->OpenUI())
      return false;
    mG = IGraphics::From(mInstance.mPlug->GetUI());
    if (mG)
      mG->SetFileDialog(&mDialog);
    return mG != nullptr;
  }
  // The pointer moves there, then presses and releases, as in the window.
  void Click(float x, float y)
  {
    mG->OnMouseOver(x, y, IMouseMod(true));
    mG->OnMouseDown(x, y, IMouseMod(true));
    mG->OnMouseUp(x, y, IMouseMod(true));
  }
};

TEST_F(Velmora3WindowTest, TheWindowShowsTheHeadlessRender)
{
  SReference reference;
  ASSERT_TRUE(reference.Open());
  EXPECT_LE(DifferenceFrom(*reference.mG), 2);
}

TEST_F(Velmora3WindowTest, ClickingTheADSwitchChangesTheParameterInTheHost)
{
  ASSERT_DOUBLE_EQ(Plug().GetParam(kParamADMode)->Value(), 0.0);
  ASSERT_EQ(Click(kADX, kADY), 0);
  EXPECT_DOUBLE_EQ(Plug().GetParam(kParamADMode)->Value(), 1.0);
  EXPECT_DOUBLE_EQ(Wrapper().getParamNormalized(kParamADMode), 1.0);
}

TEST_F(Velmora3WindowTest, DraggingTheGainKnobReachesTheHostAsOneEdit)
{
  const double before = Plug().GetParam(kParamGain)->Value();
  const std::string child = std::to_string(mHost->ChildWindow());
  const std::string x = std::to_string(kGainX);
  ASSERT_EQ(Xdo({"mousemove", "--window", child, x, std::to_string(kGainY), "mousedown", "1", "mousemove", "--window",
                 child, x, std::to_string(kGainY - 20), "mousemove", "--window", child, x, std::to_string(kGainY - 40),
                 "mouseup", "1"}),
            0);
  const double after = Plug().GetParam(kParamGain)->Value();
  EXPECT_GT(after, before + 1.0);
  EXPECT_DOUBLE_EQ(Wrapper().getParamNormalized(kParamGain), Plug().GetParam(kParamGain)->GetNormalized());
  std::string kinds;
  for (const auto& e : mInstance->mHandler.mEdits)
    if (e.mId == kParamGain)
      kinds += e.mKind;
  ASSERT_GE(kinds.size(), 3u) << kinds;
  EXPECT_EQ(kinds.front(), 'b') << kinds;
  EXPECT_EQ(kinds.back(), 'e') << kinds;
  EXPECT_EQ(kinds.substr(1, kinds.size() - 2), std::string(kinds.size() - 2, 'p')) << kinds;
}

TEST_F(Velmora3WindowTest, TheMenusAboutItemDrawsTheAboutBox)
{
  ASSERT_EQ(Click(kMenuX, kMenuY), 0);
  ASSERT_TRUE(Graphics()->IsPopupMenuOpen());
  const IRECT item = Graphics()->GetPopupMenuControl()->GetItemRect(0, kAboutItem);
  ASSERT_FALSE(item.W() <= 0.0f);
  ASSERT_EQ(Click(static_cast<int>(item.MW()), static_cast<int>(item.MH())), 0);
  // The box follows on the next idle tick.
  mHost->RunLoop().RunFor(100);
  ASSERT_TRUE(Graphics()->IsMessageBoxOpen());
  EXPECT_EQ(Graphics()->GetMessageBoxControl()->GetCaption(), "About");

  // Drawn as the headless editor draws it after the same two clicks.
  SReference reference;
  ASSERT_TRUE(reference.Open());
  reference.Click(kMenuX, kMenuY);
  ASSERT_TRUE(reference.mG->IsPopupMenuOpen());
  reference.Click(item.MW(), item.MH());
  reference.mInstance.mPlug->OnIdle();
  ASSERT_TRUE(reference.mG->IsMessageBoxOpen());
  EXPECT_LE(DifferenceFrom(*reference.mG), 2);
}

TEST_F(Velmora3WindowTest, TheLoadSelectorLoadsTheChoosersFileWhileTheHostRuns)
{
  const std::string fixture = (mDataHome / "chosen take.vlx").string();
  WriteBytes(fixture, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-30.0)));
  CChooserOnPath chooser(mDataHome / "stubs", "sleep 1\nprintf '%s\\n' '" + fixture + "'");
  ASSERT_FALSE(VA::CaptureValid(Plug()));
  ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
  // The host's loop turns while the chooser is open.
  EXPECT_FALSE(VA::CaptureValid(Plug())) << "the host was held until the chooser closed";
  ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return VA::CaptureValid(Plug()); }, 5000))
    << "the chooser's answer loads the fingerprint";
  EXPECT_NEAR(VA::Capture(Plug()).mMag[0], -30.0, 1e-12);
  EXPECT_EQ(Graphics()->GetChosenFile(VA::ControlIndices(Plug())[7]), fixture);
  // A valid capture offers its saving.
  EXPECT_FALSE(Graphics()->GetControl(VA::ControlIndices(Plug())[8])->IsHidden());
  // The pointer leaves, taking the selector's tooltip with it.
  ASSERT_EQ(Xdo({"mousemove", "--window", std::to_string(mHost->ChildWindow()), std::to_string(kAsideX),
                 std::to_string(kAsideY)}),
            0);

  // The window shows what the headless editor shows after the same file.
  SReference reference;
  ASSERT_TRUE(reference.Open());
  reference.mDialog.mAnswers.push_back(fixture);
  reference.Click(kLoadFingerprintX, kLoadFingerprintY);
  ASSERT_TRUE(VA::CaptureValid(*reference.mInstance.mPlug));
  reference.mG->OnMouseOver(kAsideX, kAsideY, IMouseMod(true));
  reference.mInstance.mPlug->OnIdle();
  EXPECT_LE(DifferenceFrom(*reference.mG), 2);
}

TEST_F(Velmora3WindowTest, AGainTypedIntoTheKnobsEntryReachesTheHost)
{
  ASSERT_EQ(Click(kGainX, kGainY, 2), 0);
  ASSERT_TRUE(Graphics()->IsTextEntryOpen()) << "a double click opens the knob's entry";
  ASSERT_EQ(Xdo({"key", "ctrl+a", "BackSpace"}), 0);
  ASSERT_EQ(Xdo({"key", "minus"}), 0);
  ASSERT_EQ(Xdo({"type", "--delay", "20", "7.5"}), 0);
  ASSERT_EQ(Xdo({"key", "Return"}), 0);
  EXPECT_FALSE(Graphics()->IsTextEntryOpen());
  EXPECT_NEAR(Plug().GetParam(kParamGain)->Value(), -7.5, 1e-9);
  EXPECT_DOUBLE_EQ(Wrapper().getParamNormalized(kParamGain), Plug().GetParam(kParamGain)->GetNormalized());
}

// A host that closes the editor while its chooser is open: the chooser ends,
// the selector's answer never comes, and the editor opens again as new.
TEST_F(Velmora3WindowTest, ClosingWithTheChooserOpenEndsItAndTenCyclesLeaveNothingBehind)
{
  CChooserOnPath chooser(mDataHome / "stubs", "exec sleep 30");
  mHost->Remove();
  const int fds = CountOpenDescriptors();
  ASSERT_EQ(mHost->Attach(mView), kResultOk);
  mHost->RunLoop().RunFor(100);
  ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
  const CX11FileDialog* dialog = static_cast<CVST3PlugView*>(mView)->GetFileDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->IsOpen());
  const pid_t pid = dialog->GetPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(mHost->Remove(), kResultOk);
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1) << "ended and reaped";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(Plug().IsUIOpen());

  for (int i = 0; i < 10; ++i)
  {
    ASSERT_EQ(mHost->Attach(mView), kResultOk);
    mHost->RunLoop().RunFor(30);
    EXPECT_TRUE(Plug().IsUIOpen());
    ASSERT_EQ(mHost->Remove(), kResultOk);
  }
  EXPECT_FALSE(VA::CaptureValid(Plug()));
  EXPECT_EQ(CountOpenDescriptors(), fds);
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 0u);
  EXPECT_EQ(mHost->RunLoop().NumTimers(), 0u);
  EXPECT_EQ(mHost->RunLoop().ExtraRefs(), 0u);
}


// No portal (the session bus leads nowhere): a stand-in zenity answers the
// name the user typed.
TEST_F(Velmora3WindowTest, ASaveWithZenityAsksBeforeItReplacesAFile)
{
  const std::filesystem::path answer = mDataHome / "stubs" / "answer";
  CChooserOnPath chooser(mDataHome / "stubs", "cat '" + answer.string() + "'");
  SaveCases([&](const std::string& typed) { std::ofstream(answer) << typed << "\n"; });
}

// The host closes the editor while the box asks: nothing is written, the
// answer that the closing box gives reaches nothing, and the editor opens
// again without the box.
TEST_F(Velmora3WindowTest, ClosingTheEditorWhileTheBoxAsksWritesNothing)
{
  const std::filesystem::path answer = mDataHome / "stubs" / "answer";
  CChooserOnPath chooser(mDataHome / "stubs", "cat '" + answer.string() + "'");
  const std::string folder = Plug().mDataFolder;
  auto answerWith = [&](const std::string& typed) { std::ofstream(answer) << typed << "\n"; };
  ASSERT_NO_FATAL_FAILURE(LoadCapture(answerWith, folder + "/loaded.vlx"));
  const Bytes old = CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-5.0));
  WriteBytes(folder + "/mine.vlx", old);
  answerWith(folder + "/mine");
  ASSERT_EQ(Click(kSaveFingerprintX, kSaveFingerprintY), 0);
  ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return Graphics()->IsMessageBoxOpen(); }, 5000));
  ASSERT_EQ(mHost->Remove(), kResultOk);
  EXPECT_FALSE(Plug().IsUIOpen());
  EXPECT_EQ(ReadBytes(folder + "/mine.vlx"), old);

  ASSERT_EQ(mHost->Attach(mView), kResultOk);
  mHost->RunLoop().RunFor(300);
  EXPECT_FALSE(Graphics()->IsMessageBoxOpen());
  EXPECT_FALSE(Dialog().IsAsking());
  EXPECT_EQ(ReadBytes(folder + "/mine.vlx"), old);
  EXPECT_EQ(Graphics()->GetChosenFile(VA::ControlIndices(Plug())[8]), "");
}

// The desktop portal on a bus of the test's own (the stub of
// tests/support/stub_portal.py): the selectors ask it first, and its answer
// comes through the host's run loop.
class Velmora3PortalWindowTest : public Velmora3WindowTest
{
protected:
  void SetUp() override
  {
    Velmora3WindowTest::SetUp();
    ASSERT_TRUE(mBus.Ready()) << "dbus-daemon or the stub portal did not start";
  }
  std::string FileURI(const std::string& path) const
  {
    std::string uri = "file://";
    for (const char c : path)
      uri += c == ' ' ? std::string("%20") : std::string(1, c);
    return uri;
  }
  bool WaitForCalls(size_t n)
  {
    return mHost->RunLoop().RunUntil([&] { return mBus.Calls().size() >= n; }, 5000);
  }
  // A chooser stub that records being run: it must not be.
  bool ChooserRan() const { return std::filesystem::exists(mDataHome / "stubs" / "ran"); }

  CPrivateSessionBus mBus{true};
};

TEST_F(Velmora3PortalWindowTest, TheLoadSelectorLoadsThePortalsFile)
{
  const std::string fixture = (mDataHome / "portal take.vlx").string();
  WriteBytes(fixture, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-27.0)));
  CChooserOnPath chooser(mDataHome / "stubs", "touch '" + (mDataHome / "stubs" / "ran").string() + "'");
  mBus.SetAnswer("uri " + FileURI(fixture));
  ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
  ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return VA::CaptureValid(Plug()); }, 5000))
    << "the portal's answer loads the fingerprint";
  EXPECT_NEAR(VA::Capture(Plug()).mMag[0], -27.0, 1e-12);
  EXPECT_EQ(Graphics()->GetChosenFile(VA::ControlIndices(Plug())[7]), fixture);
  const std::vector<std::string> calls = mBus.Calls();
  ASSERT_EQ(calls.size(), 1u);
  char parent[32];
  std::snprintf(parent, sizeof(parent), "\"parent\": \"x11:%lx\"", mHost->Window());
  EXPECT_NE(calls[0].find("\"method\": \"OpenFile\""), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find(parent), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("\"filters\": [[\"*.vlx *.wav *.aiff\", [[0, \"*.[vV][lL][xX]\"], [0, \"*.[wW][aA][vV]\"], "
                          "[0, \"*.[aA][iI][fF][fF]\"]]]]"),
            std::string::npos)
    << calls[0];
  EXPECT_FALSE(ChooserRan()) << "the portal answered: no second dialog";
}

// A portal dialog that ended without a choice is the user's answer: Cancel
// (response 1), or Escape and the title bar's close button (GTK's portal
// answers 2). No message, no second chooser; only a call the portal does not
// take (an error reply) hands on to zenity.
TEST_F(Velmora3PortalWindowTest, AnEndedPortalChooserChangesNothingAndStartsNoOther)
{
  CChooserOnPath chooser(mDataHome / "stubs", "touch '" + (mDataHome / "stubs" / "ran").string() + "'");
  const CX11FileDialog* dialog = static_cast<CVST3PlugView*>(mView)->GetFileDialog();
  struct SCase
  {
    const char* mPortalAnswer;
    bool mChooserRuns;
  };
  const SCase cases[] = {{"cancel", false}, {"fail", false}, {"error", true}};
  size_t calls = 0;
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mPortalAnswer);
    std::filesystem::remove(mDataHome / "stubs" / "ran");
    mBus.SetAnswer(c.mPortalAnswer);
    ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
    ASSERT_TRUE(WaitForCalls(++calls));
    ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return !dialog->IsOpen(); }, 5000));
    mHost->RunLoop().RunFor(200);
    EXPECT_FALSE(VA::CaptureValid(Plug()));
    EXPECT_EQ(Graphics()->GetChosenFile(VA::ControlIndices(Plug())[7]), "");
    EXPECT_FALSE(Graphics()->IsMessageBoxOpen());
    EXPECT_EQ(ChooserRan(), c.mChooserRuns);
  }
}

// The menu's manual and data folder go to the portal's OpenURI.OpenFile
// (its "Open With…" dialog): ended by Cancel or by Escape or its close button
// (response 2), nothing opens them otherwise, no xdg-open, no message; only a
// call the portal does not take hands on to xdg-open.
TEST_F(Velmora3PortalWindowTest, AnEndedOpenWithDialogStartsNoXdgOpen)
{
  constexpr int kManualItem = 4, kDataFolderItem = 8;
  const std::filesystem::path ran = mDataHome / "stubs" / "xdg-open ran";
  CProgramsOnPath programs(mDataHome / "stubs", {{"xdg-open", "printf '%s\\n' \"$1\" >> '" + ran.string() + "'"}});
  const std::string dataFolder = Plug().mDataFolder;
  ASSERT_FALSE(dataFolder.empty());
  WriteBytes(dataFolder + "/Velmora3 manual.pdf", Bytes{'%', 'P', 'D', 'F'});
  struct SCase
  {
    const char* mPortalAnswer;
    int mItem;
    bool mXdgOpenRuns;
  };
  const SCase cases[] = {{"cancel", kManualItem, false},
                         {"fail", kManualItem, false},
                         {"fail", kDataFolderItem, false},
                         {"error", kManualItem, true}};
  size_t calls = 0;
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(std::string(c.mPortalAnswer) + " for item " + std::to_string(c.mItem));
    std::filesystem::remove(ran);
    mBus.SetAnswer(c.mPortalAnswer);
    ASSERT_EQ(Click(kMenuX, kMenuY), 0);
    ASSERT_TRUE(Graphics()->IsPopupMenuOpen());
    const IRECT item = Graphics()->GetPopupMenuControl()->GetItemRect(0, c.mItem);
    ASSERT_GT(item.W(), 0.0f);
    ASSERT_EQ(Click(static_cast<int>(item.MW()), static_cast<int>(item.MH())), 0);
    ASSERT_TRUE(WaitForCalls(++calls));
    EXPECT_NE(mBus.Calls().back().find("\"method\": \"OpenURI.OpenFile\""), std::string::npos) << mBus.Calls().back();
    if (c.mXdgOpenRuns)
      EXPECT_TRUE(mHost->RunLoop().RunUntil([&] { return std::filesystem::exists(ran); }, 5000));
    else
    {
      mHost->RunLoop().RunFor(400); // the stub answers after 50 ms
      EXPECT_FALSE(std::filesystem::exists(ran));
    }
    EXPECT_FALSE(Graphics()->IsMessageBoxOpen());
  }
}

TEST_F(Velmora3PortalWindowTest, TheSaveSelectorAsksForAReferenceAndWritesIt)
{
  const std::string fixture = (mDataHome / "portal take.vlx").string();
  WriteBytes(fixture, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-27.0)));
  mBus.SetAnswer("uri " + FileURI(fixture));
  ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
  ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return VA::CaptureValid(Plug()); }, 5000));
  mHost->RunLoop().RunFor(100);
  ASSERT_FALSE(Graphics()->GetControl(VA::ControlIndices(Plug())[10])->IsHidden());

  // The portal's answer has no extension: the selector's own is added.
  const std::string saved = (mDataHome / "my curve").string();
  mBus.SetAnswer("uri " + FileURI(saved));
  ASSERT_EQ(Click(kSaveReferenceX, kSaveReferenceY), 0);
  ASSERT_TRUE(mHost->RunLoop().RunUntil([&] { return std::filesystem::exists(saved + ".ref"); }, 5000));
  const Bytes written = ReadBytes(saved + ".ref");
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(ReadLE32(written.data()), kReferenceFileMagic);
  const std::vector<std::string> calls = mBus.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].find("\"method\": \"SaveFile\""), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find("\"filters\": [[\"*.ref\", [[0, \"*.[rR][eE][fF]\"]]]]"), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find("\"current_folder\": \"" + mDataHome.string()), std::string::npos)
    << "it starts in the data folder: " << calls[1];
}

// The portal's SaveFile answers the name the user typed.
TEST_F(Velmora3PortalWindowTest, ASaveWithThePortalAsksBeforeItReplacesAFile)
{
  CChooserOnPath chooser(mDataHome / "stubs", "touch '" + (mDataHome / "stubs" / "ran").string() + "'");
  SaveCases([&](const std::string& typed) { mBus.SetAnswer("uri " + FileURI(typed)); });
  EXPECT_FALSE(ChooserRan());
  const std::vector<std::string> calls = mBus.Calls();
  ASSERT_EQ(calls.size(), 6u) << "one load, five saves";
  EXPECT_NE(calls[5].find("\"method\": \"SaveFile\""), std::string::npos) << calls[5];
}

// The host closes the editor while the portal's dialog is up: the request is
// closed at the portal, and the answer the portal sends later reaches nothing.
TEST_F(Velmora3PortalWindowTest, ClosingTheEditorClosesTheRequestAndALateAnswerReachesNothing)
{
  const std::string fixture = (mDataHome / "late.vlx").string();
  WriteBytes(fixture, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-27.0)));
  mBus.SetAnswer("hold " + FileURI(fixture));
  mHost->Remove();
  const int fds = CountOpenDescriptors();
  ASSERT_EQ(mHost->Attach(mView), kResultOk);
  mHost->RunLoop().RunFor(100);
  ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
  ASSERT_TRUE(WaitForCalls(1));
  mHost->RunLoop().RunFor(100);
  EXPECT_TRUE(static_cast<CVST3PlugView*>(mView)->GetFileDialog()->IsPortalOpen());
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 2u) << "the X connection and the bus";
  ASSERT_EQ(mHost->Remove(), kResultOk);
  ASSERT_TRUE(WaitForCalls(2));
  EXPECT_NE(mBus.Calls()[1].find("\"method\": \"Close\""), std::string::npos) << mBus.Calls()[1];
  EXPECT_EQ(mHost->RunLoop().NumEventHandlers(), 0u);
  EXPECT_EQ(CountOpenDescriptors(), fds) << "the bus connection is closed with the editor";

  // The editor opens again; the portal's late answer for the closed request
  // (100 ms after Close) loads nothing.
  ASSERT_EQ(mHost->Attach(mView), kResultOk);
  mHost->RunLoop().RunFor(400);
  EXPECT_FALSE(VA::CaptureValid(Plug()));
  EXPECT_EQ(Graphics()->GetChosenFile(VA::ControlIndices(Plug())[7]), "");
}

// The pointer moves to Gain while the chooser is up, where the editor gets
// no mouse moves; once the chooser has answered, Gain is hovered and no
// tooltip showed beside the chooser.
TEST_F(Velmora3WindowTest, HoverFollowsThePointerThatMovedWhileTheChooserWasOpen)
{
  CChooserOnPath chooser(mDataHome / "stubs", "sleep 1\nexit 1");
  const CX11FileDialog* dialog = static_cast<CVST3PlugView*>(mView)->GetFileDialog();
  ASSERT_EQ(Click(kLoadFingerprintX, kLoadFingerprintY), 0);
  ASSERT_TRUE(dialog->IsOpen());
  ASSERT_EQ(Xdo({"mousemove", "--window", std::to_string(mHost->ChildWindow()), std::to_string(kGainX),
                 std::to_string(kGainY)}),
            0);
  bool tooltip = false;
  ASSERT_TRUE(mHost->RunLoop().RunUntil(
    [&] {
      tooltip = tooltip || !Graphics()->GetShownTooltip().empty();
      return !dialog->IsOpen();
    },
    5000));
  EXPECT_FALSE(tooltip) << "a tooltip showed while the chooser was open";
  IGraphics* g = Graphics();
  int gain = -1;
  for (int i = 0; i < g->NControls(); ++i)
    if (g->GetControl(i)->GetParamIdx() == kParamGain)
      gain = i;
  EXPECT_EQ(g->GetMouseOver(), gain);
}

// No session bus at all (the address with_xvfb.sh sets leads nowhere): the
// chooser program starts inside the click, with no wait for a portal.
TEST_F(Velmora3WindowTest, WithoutASessionBusTheChooserStartsAtOnce)
{
  CChooserOnPath chooser(mDataHome / "stubs", "exec sleep 30");
  IGraphics* g = Graphics();
  const CX11FileDialog* dialog = static_cast<CVST3PlugView*>(mView)->GetFileDialog();
  const auto start = std::chrono::steady_clock::now();
  g->PromptForFile(mDataHome.string(), 0, "vlx", [](const std::string&, const std::string&) {});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(dialog->GetPid(), 0) << "zenity runs";
  EXPECT_FALSE(dialog->IsPortalOpen());
  EXPECT_LT(took, std::chrono::milliseconds(100));
  EXPECT_EQ(static_cast<CVST3PlugView*>(mView)->GetPortal()->GetFileDescriptor(), -1);
}

} // namespace
} // namespace velmora::vst3
