// The plug-in's real VST2 editor in a host's X window on a private Xvfb
// (tests/support/with_xvfb.sh), driven as two kinds of Linux host drive it:
//   - as Ardour: effOpen, setParameter and effGetChunk on the host's main
//     thread, effEditOpen and effEditIdle on a GUI thread of its own;
//   - as Qtractor and MusE: every dispatcher call on one UI thread.
// Both also run blocks on an audio thread. xdotool drives the real X server;
// what the window shows is held against the headless render of a second
// instance in the same state.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "formats/vst2/VST2Entry.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IOverlays.h"
#include "framework/vst2/IPlugVST2.h"
#include "plugin/Velmora3.h"
#include "support/DigitalProgram.h"
#include "support/FakeVST2Host.h"
#include "support/RunProgram.h"
#include "support/VST2EditGesture.h"
#include "support/WindowPixels.h"

// Xlib's macros (None, Bool) collide with our names: after every header of ours.
#include "support/X11ParentWindow.h"

namespace velmora::vst2 {
namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kDigitalLatency = 16383;
// Ardour idles its Linux VST editors every 40 ms; the one-thread host below
// idles as often.
constexpr int kHostIdleMs = 40;
// "A few idle ticks": what the window must show by then. Counted in the
// host's effEditIdle calls, not in time, so a loaded machine only slows the
// test down.
constexpr int kFewTicks = 6;
// Points of the editor's layout, editor units (the window is at GUI scale 1).
constexpr int kADX = 198 + 22, kADY = 180 + 22;
constexpr int kGainX = 523 + 32, kGainY = 227 + 32;
constexpr int kMenuX = 25 + 11, kMenuY = 44 + 11;
constexpr int kAboutItem = 2;
constexpr const char* kHostName = "Ardour";

intptr_t Dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f)
{
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

Velmora3& PlugOf(AEffect* effect)
{
  return static_cast<Velmora3&>(IPlugVST2::FromEffect(effect)->GetPlug());
}

// One instance made by the deliverable's entry and prepared as a host
// prepares it, on the calling thread.
AEffect* MakePrepared(CFakeVST2Host& host)
{
  AEffect* effect = CreateVelmora3Effect(&CFakeVST2Host::Callback);
  if (!effect)
    return nullptr;
  host.Attach(effect);
  Dispatch(effect, effOpen);
  Dispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
  Dispatch(effect, effSetBlockSize, 0, kBlock);
  Dispatch(effect, effMainsChanged, 0, 1);
  return effect;
}

// A thread of the host's that runs what it is handed and, while `idling`,
// calls effEditIdle every kHostIdleMs: Ardour's GUI thread for Linux VST.
class CHostThread
{
public:
  explicit CHostThread(AEffect* effect) : mEffect(effect), mThread([this] { Loop(); }) {}
  ~CHostThread()
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    mWake.notify_all();
    mThread.join();
  }
  CHostThread(const CHostThread&) = delete;
  CHostThread& operator=(const CHostThread&) = delete;

  // Runs `task` on this thread and returns its result.
  template <typename F>
  auto Run(F task) -> decltype(task())
  {
    std::packaged_task<decltype(task())()> packaged(std::move(task));
    auto result = packaged.get_future();
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mTasks.emplace_back([&packaged] { packaged(); });
    }
    mWake.notify_all();
    return result.get();
  }
  void SetIdling(bool idling) { mIdling.store(idling); }
  std::thread::id Id() const { return mThread.get_id(); }
  // Waits until the thread has called effEditIdle `n` more times (at most
  // 20 s).
  void WaitForIdles(int n)
  {
    const int until = mIdles.load() + n;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mIdles.load() < until && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

private:
  void Loop()
  {
    auto nextIdle = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop)
    {
      while (!mTasks.empty())
      {
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
      }
      if (std::chrono::steady_clock::now() >= nextIdle)
      {
        if (mIdling.load())
        {
          lock.unlock();
          Dispatch(mEffect, effEditIdle);
          mIdles.fetch_add(1);
          lock.lock();
        }
        // As Ardour's loop: the next pass an interval after this one ended,
        // never a burst to catch up.
        nextIdle = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostIdleMs);
        continue;
      }
      mWake.wait_until(lock, nextIdle);
    }
  }

  AEffect* mEffect;
  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mTasks;
  std::atomic<bool> mIdling{false};
  std::atomic<int> mIdles{0};
  bool mStop = false;
  std::thread mThread;
};

// The host's audio thread: silent blocks through processReplacing, as an
// engine runs them, for as long as it lives.
class CAudioThread
{
public:
  explicit CAudioThread(AEffect* effect)
    : mThread([this, effect] {
      std::vector<float> in[2], out[2];
      for (auto& b : in)
        b.assign(kBlock, 0.0f);
      for (auto& b : out)
        b.assign(kBlock, 0.0f);
      float* ins[] = {in[0].data(), in[1].data()};
      float* outs[] = {out[0].data(), out[1].data()};
      while (!mStop.load())
      {
        effect->processReplacing(effect, ins, outs, kBlock);
        if (const auto write = mWrite.exchange(-1); write >= 0)
          effect->setParameter(effect, write >> 16, static_cast<float>(write & 0xFFFF) / 65535.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    })
  {
  }
  ~CAudioThread()
  {
    mStop.store(true);
    mThread.join();
  }
  CAudioThread(const CAudioThread&) = delete;
  CAudioThread& operator=(const CAudioThread&) = delete;

  // The host's automation: `value` written to `paramIdx` between two blocks.
  void Write(int paramIdx, float value) { mWrite.store(paramIdx << 16 | static_cast<int>(value * 65535.0f + 0.5f)); }

private:
  std::atomic<bool> mStop{false};
  std::atomic<int> mWrite{-1};
  std::thread mThread;
};

// The headless editor of a second instance, to hold the window against.
class CReference
{
public:
  CReference()
  {
    mHost.mProduct = kHostName;
    mEffect = MakePrepared(mHost);
  }
  ~CReference()
  {
    if (!mEffect)
      return;
    PlugOf(mEffect).CloseUI();
    Dispatch(mEffect, effClose);
  }
  CReference(const CReference&) = delete;
  CReference& operator=(const CReference&) = delete;

  AEffect* Effect() const { return mEffect; }
  Velmora3& Plug() { return PlugOf(mEffect); }
  IGraphics* Open()
  {
    if (!mEffect || !Plug().OpenUI())
      return nullptr;
    return Graphics();
  }
  IGraphics* Graphics() { return IGraphics::From(Plug().GetUI()); }
  // The pointer moves there, then presses and releases, as in the window.
  void Click(float x, float y)
  {
    IGraphics* g = Graphics();
    g->OnMouseOver(x, y, IMouseMod(true));
    g->OnMouseDown(x, y, IMouseMod(true));
    g->OnMouseUp(x, y, IMouseMod(true));
  }
  // What the editor shows after the idle ticks that served every request.
  IGraphics& Settled()
  {
    Plug().OnTimer();
    Graphics()->DrawAll();
    return *Graphics();
  }

private:
  CFakeVST2Host mHost;
  AEffect* mEffect = nullptr;
};

// The parts both hosts share: the data folder, the host's window and its
// callback, the instance, the reference and the pixel comparison.
class Velmora3VST2WindowTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/support/with_xvfb.sh";
    mDataHome = std::filesystem::temp_directory_path() / ("velmora3-vst2-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);
    mHost.mProduct = kHostName;
    mEffect = MakePrepared(mHost);
    ASSERT_NE(mEffect, nullptr);
  }

  void TearDown() override
  {
    if (mEffect)
      Dispatch(mEffect, effClose);
    mEffect = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(mDataHome, ignored);
  }

  // Lets the host's thread that drives the editor call effEditIdle `n` times.
  virtual void IdleTicks(int n) = 0;
  // Runs `what` on the thread that drives the editor.
  virtual void OnEditorThread(const std::function<void()>& what) = 0;
  // What the host's main thread does while a program runs.
  virtual void MainThreadTurn() = 0;
  // A session save on the host's main thread: both chunks.
  void Save()
  {
    void* data = nullptr;
    Dispatch(mEffect, effGetChunk, 0, 0, &data);
    Dispatch(mEffect, effGetChunk, 1, 0, &data);
  }

  ::Window Child()
  {
    ::Window child = 0;
    OnEditorThread([&] { child = IPlugVST2::FromEffect(mEffect)->GetEditor().GetWindow().GetWindow(); });
    return child;
  }
  // `meanwhile` replaces the main thread's turn while the program runs.
  int Xdo(std::vector<std::string> args, const std::function<void()>& meanwhile = nullptr)
  {
    args.insert(args.begin(), "xdotool");
    const int result = RunProgram(std::move(args), meanwhile ? meanwhile : [&] { MainThreadTurn(); });
    // Events the program caused may still be on their way.
    IdleTicks(3);
    return result;
  }
  int Click(int x, int y)
  {
    return Xdo({"mousemove", "--window", std::to_string(Child()), std::to_string(x), std::to_string(y), "click", "1"});
  }
  int DragGainUp(const std::function<void()>& meanwhile = nullptr)
  {
    const std::string child = std::to_string(Child());
    const std::string x = std::to_string(kGainX);
    return Xdo({"mousemove", "--window", child, x, std::to_string(kGainY), "mousedown", "1", "mousemove", "--window",
                child, x, std::to_string(kGainY - 20), "mousemove", "--window", child, x,
                std::to_string(kGainY - 40), "mouseup", "1"},
               meanwhile);
  }

  // The worst channel difference between the window, after the host has
  // idled the editor `ticks` times, and the headless editor of a second instance
  // that `prepare` sets up and opens (false: no reference); 256 when the
  // sizes differ. The reference lives on the thread that drives the editor,
  // so no two threads draw at once (Cairo's caches use atomics the thread
  // sanitizer cannot see).
  int DifferenceAfter(int ticks, const std::function<bool(CReference&)>& prepare)
  {
    IdleTicks(ticks);
    const ::Window child = Child();
    std::vector<unsigned int> pixels;
    int w = 0, h = 0;
    if (!mWindow.Capture(child, pixels, w, h))
      return 256;
    int worst = 256;
    OnEditorThread([&] {
      CReference reference;
      if (!prepare(reference))
        return;
      IGraphics& g = reference.Settled();
      if (w != g.PixelWidth() || h != g.PixelHeight())
        return;
      WriteShots(pixels, w, h, g);
      worst = WorstPixelDifference(pixels, w, h, g);
    });
    return worst;
  }

  // With VELMORA_WINDOW_SHOTS set to a folder, the window and the reference
  // as PNG files named after the test, to look at.
  static void WriteShots(std::vector<unsigned int> pixels, int w, int h, const IGraphics& reference)
  {
    const char* folder = std::getenv("VELMORA_WINDOW_SHOTS");
    if (!folder)
      return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static int shot = 0;
    const std::string stem = std::string(folder) + "/" + info->test_suite_name() + "." + info->name() + "." +
                             std::to_string(++shot);
    for (unsigned int& p : pixels)
      p |= 0xFF000000u;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_surface_write_to_png(surface, (stem + ".window.png").c_str());
    cairo_surface_destroy(surface);
    reference.WritePNG((stem + ".reference.png").c_str());
  }

  std::filesystem::path mDataHome;
  CX11ParentWindow mWindow;
  CFakeVST2Host mHost;
  AEffect* mEffect = nullptr;
};

// --- As Ardour: the editor on a GUI thread of the host's own ---

class Velmora3VST2ArdourTest : public Velmora3VST2WindowTest
{
protected:
  void SetUp() override
  {
    Velmora3VST2WindowTest::SetUp();
    if (HasFatalFailure())
      return;
    mGUI = std::make_unique<CHostThread>(mEffect);
    mAudio = std::make_unique<CAudioThread>(mEffect);
    void* parent = mWindow.Handle();
    ASSERT_EQ(mGUI->Run([&] { return Dispatch(mEffect, effEditOpen, 0, 0, parent); }), 1);
    ERect* rect = nullptr;
    ASSERT_EQ(mGUI->Run([&] { return Dispatch(mEffect, effEditGetRect, 0, 0, &rect); }), 1);
    mGUI->SetIdling(true);
  }

  void TearDown() override
  {
    if (mGUI)
    {
      mGUI->SetIdling(false);
      mGUI->Run([&] { return Dispatch(mEffect, effEditClose); });
    }
    mAudio.reset();
    mGUI.reset();
    Velmora3VST2WindowTest::TearDown();
  }

  void IdleTicks(int n) override { mGUI->WaitForIdles(n); }
  void OnEditorThread(const std::function<void()>& what) override
  {
    mGUI->Run([&] {
      what();
      return 0;
    });
  }

  // The host's main thread meanwhile reads the parameters (its generic view
  // and automation lanes) and makes no dispatcher call.
  void MainThreadTurn() override
  {
    for (int i = 0; i < mEffect->numParams; ++i)
      mEffect->getParameter(mEffect, i);
  }

  std::unique_ptr<CHostThread> mGUI;
  std::unique_ptr<CAudioThread> mAudio;
};

TEST_F(Velmora3VST2ArdourTest, TheEditorsFirstPictureIsTheHeadlessRender)
{
  EXPECT_LE(DifferenceAfter(kFewTicks, [](CReference& reference) { return reference.Open() != nullptr; }), 2);
}

TEST_F(Velmora3VST2ArdourTest, AGainDragReachesTheHostAsOneEditFromTheEditorsThread)
{
  Velmora3& plug = PlugOf(mEffect);
  const double before = plug.GetParam(kParamGain)->Value();
  mHost.Clear();
  // The host saves and writes Mix from its main thread during the drag.
  float mix = 0.0f;
  ASSERT_EQ(DragGainUp([&] {
              Save();
              mEffect->setParameter(mEffect, kParamMix, mix);
              mix = mix < 1.0f ? mix + 0.125f : 0.0f;
            }),
            0);
  const double after = plug.GetParam(kParamGain)->Value();
  EXPECT_GT(after, before + 1.0) << "40 units up on a 64-unit knob";
  ASSERT_NO_FATAL_FAILURE(ExpectOneEditGesture(
    mHost.EditCalls(kParamGain), static_cast<float>(plug.GetParam(kParamGain)->GetNormalized()), mGUI->Id()));
}

// The host's main thread changes the activity state and saves while the GUI
// thread idles the editor: the lamps follow within a few ticks.
// The host's main thread changes the activity state (its generic view) and
// makes no other call: the GUI thread's idle ticks redraw the lamps. Then
// the host saves while its GUI thread idles the editor.
TEST_F(Velmora3VST2ArdourTest, AnActivityChangeFromTheHostRedrawsTheLamps)
{
  constexpr float kProcessing = 1.0f;
  mEffect->setParameter(mEffect, kParamActivityState, kProcessing);
  // The reference opens its editor in that state.
  const auto processing = [](CReference& reference) {
    reference.Effect()->setParameter(reference.Effect(), kParamActivityState, kProcessing);
    return reference.Open() != nullptr;
  };
  EXPECT_LE(DifferenceAfter(kFewTicks, processing), 2);

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFewTicks * kHostIdleMs);
  while (std::chrono::steady_clock::now() < end)
    Save();
  EXPECT_LE(DifferenceAfter(0, processing), 2);
  EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, kParamActivityState), kProcessing);
}

TEST_F(Velmora3VST2ArdourTest, TheMenusAboutItemShowsTheBoxAndEscapeClosesIt)
{
  ASSERT_EQ(Click(kMenuX, kMenuY), 0);
  IRECT item;
  OnEditorThread([&] {
    IGraphics* g = IGraphics::From(PlugOf(mEffect).GetUI());
    if (g && g->IsPopupMenuOpen())
      item = g->GetPopupMenuControl()->GetItemRect(0, kAboutItem);
  });
  ASSERT_GT(item.W(), 0.0f) << "the menu is open";
  ASSERT_EQ(Click(static_cast<int>(item.MW()), static_cast<int>(item.MH())), 0);
  IdleTicks(kFewTicks);
  std::string caption;
  OnEditorThread([&] {
    IGraphics* g = IGraphics::From(PlugOf(mEffect).GetUI());
    if (g && g->IsMessageBoxOpen())
      caption = g->GetMessageBoxControl()->GetCaption();
  });
  EXPECT_EQ(caption, "About");

  // Drawn as the headless editor draws it after the same two clicks.
  EXPECT_LE(DifferenceAfter(0,
                            [&](CReference& reference) {
                              IGraphics* g = reference.Open();
                              if (!g)
                                return false;
                              reference.Click(kMenuX, kMenuY);
                              reference.Click(item.MW(), item.MH());
                              return true;
                            }),
            2);

  ASSERT_EQ(Xdo({"key", "--window", std::to_string(Child()), "Escape"}), 0);
  bool open = true;
  OnEditorThread([&] { open = IGraphics::From(PlugOf(mEffect).GetUI())->IsMessageBoxOpen(); });
  EXPECT_FALSE(open);
}

TEST_F(Velmora3VST2ArdourTest, AnADClickGivesTheHostTheValueAndTheLatencyWithinTwoSeconds)
{
  mHost.Clear();
  const auto clicked = std::chrono::steady_clock::now();
  ASSERT_EQ(Click(kADX, kADY), 0);
  bool reported = false;
  while (!reported && std::chrono::steady_clock::now() < clicked + std::chrono::seconds(2))
  {
    for (const SHostCall& call : mHost.Calls())
      reported = reported || (call.mOpcode == audioMasterIOChanged && call.mInitialDelay == kDigitalLatency);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reported) << "initialDelay 16383 and audioMasterIOChanged";
  const std::vector<SHostCall> ad = mHost.EditCalls(kParamADMode);
  ASSERT_EQ(ad.size(), 1u);
  EXPECT_EQ(ad[0].mOpcode, audioMasterAutomate);
  EXPECT_EQ(ad[0].mOpt, 1.0f);
  // Every notice comes from the thread that drives the editor.
  for (const SHostCall& call : mHost.Calls())
  {
    if (call.mOpcode == audioMasterAutomate || call.mOpcode == audioMasterIOChanged ||
        call.mOpcode == audioMasterUpdateDisplay)
    {
      EXPECT_EQ(call.mThread, mGUI->Id()) << "opcode " << call.mOpcode;
    }
  }
}

// Closing the editor on the GUI thread hands the UI thread back to the
// host's main thread: a state with the other AD mode that the host restores
// there (a preset the user loads) reports its latency from that very call,
// though the GUI thread no longer idles the plug-in.
TEST_F(Velmora3VST2ArdourTest, AfterTheEditorClosesARestoredLatencyReachesTheHostFromTheMainThread)
{
  std::vector<uint8_t> digital = DigitalProgram();
  mGUI->SetIdling(false);
  ASSERT_EQ(mGUI->Run([&] { return Dispatch(mEffect, effEditClose); }), 1);
  mHost.Clear();
  ASSERT_EQ(Dispatch(mEffect, effSetChunk, 1, static_cast<intptr_t>(digital.size()), digital.data()), 1);
  EXPECT_EQ(mEffect->initialDelay, kDigitalLatency);
  ASSERT_EQ(mHost.Count(audioMasterIOChanged), 1);
  for (const SHostCall& call : mHost.Calls())
  {
    if (call.mOpcode == audioMasterIOChanged)
    {
      EXPECT_EQ(call.mInitialDelay, kDigitalLatency);
      EXPECT_EQ(call.mThread, std::this_thread::get_id());
    }
  }
  EXPECT_FALSE(PlugOf(mEffect).IsUIOpen());
}

// --- As Qtractor and MusE: one UI thread for everything ---

class Velmora3VST2OneThreadTest : public Velmora3VST2WindowTest
{
protected:
  void SetUp() override
  {
    Velmora3VST2WindowTest::SetUp();
    if (HasFatalFailure())
      return;
    mAudio = std::make_unique<CAudioThread>(mEffect);
    ASSERT_EQ(Dispatch(mEffect, effEditOpen, 0, 0, mWindow.Handle()), 1);
    IdleTicks(3);
  }

  void TearDown() override
  {
    if (mEffect)
      Dispatch(mEffect, effEditClose);
    mAudio.reset();
    Velmora3VST2WindowTest::TearDown();
  }

  // The host's UI loop: effEditIdle every kHostIdleMs.
  void IdleTicks(int n) override
  {
    for (int i = 0; i < n; ++i)
    {
      std::this_thread::sleep_until(mNextIdle);
      IdleTurn();
    }
  }
  // One turn of the host's loop: effEditIdle when it is due.
  void IdleTurn()
  {
    if (std::chrono::steady_clock::now() < mNextIdle)
      return;
    Dispatch(mEffect, effEditIdle);
    mNextIdle = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostIdleMs);
  }
  void OnEditorThread(const std::function<void()>& what) override { what(); }
  void MainThreadTurn() override { IdleTurn(); }

  std::unique_ptr<CAudioThread> mAudio;
  std::chrono::steady_clock::time_point mNextIdle{};
};

// A host write of Gain, from the UI thread (the host's generic view) and
// from the audio thread (automation): the editor's knob follows.
TEST_F(Velmora3VST2OneThreadTest, AHostGainMovesTheEditorsKnob)
{
  struct SCase
  {
    const char* mFrom;
    float mValue;
    bool mAudioThread;
  };
  const SCase cases[] = {{"the UI thread", 0.8f, false}, {"the audio thread", 0.25f, true}};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mFrom);
    if (c.mAudioThread)
      mAudio->Write(kParamGain, c.mValue);
    else
      mEffect->setParameter(mEffect, kParamGain, c.mValue);
    // The reference opens its editor with that gain.
    EXPECT_LE(DifferenceAfter(kFewTicks,
                              [&](CReference& reference) {
                                reference.Effect()->setParameter(reference.Effect(), kParamGain, c.mValue);
                                return reference.Open() != nullptr;
                              }),
              2);
  }
}

TEST_F(Velmora3VST2OneThreadTest, AnADClickReachesTheHostAsTheValueAlone)
{
  mHost.Clear();
  ASSERT_EQ(Click(kADX, kADY), 0);
  EXPECT_DOUBLE_EQ(PlugOf(mEffect).GetParam(kParamADMode)->Value(), 1.0);
  const std::vector<SHostCall> ad = mHost.EditCalls(kParamADMode);
  ASSERT_EQ(ad.size(), 1u) << "no gesture the host would record";
  EXPECT_EQ(ad[0].mOpcode, audioMasterAutomate);
  EXPECT_EQ(ad[0].mOpt, 1.0f);
  EXPECT_EQ(ad[0].mThread, std::this_thread::get_id());
  EXPECT_GE(mHost.Count(audioMasterUpdateDisplay), 1);
  EXPECT_EQ(Dispatch(mEffect, effCanBeAutomated, kParamADMode), 0);
  // The host's own write of it stays ignored.
  mEffect->setParameter(mEffect, kParamADMode, 0.0f);
  EXPECT_DOUBLE_EQ(PlugOf(mEffect).GetParam(kParamADMode)->Value(), 1.0);
}

// What a host is told before it opens the editor (it sizes its window from
// that) is the size the opened editor has, at every GUI scale.
TEST_F(Velmora3VST2OneThreadTest, TheClosedEditorsRectIsTheOpenEditorsSize)
{
  struct SCase
  {
    double mScale;
    int mWidth;
    int mHeight;
  };
  const SCase cases[] = {{1.0, 650, 470}, {1.5, 975, 705}, {2.0, 1300, 940}};
  Velmora3& plug = PlugOf(mEffect);
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mScale);
    ASSERT_EQ(Dispatch(mEffect, effEditClose), 1);
    plug.GetParam(kParamGUIScale)->Set(c.mScale);
    plug.OnParamChange(kParamGUIScale, kUI, -1);
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(mEffect, effEditGetRect, 0, 0, &rect), 1);
    const ERect closed = *rect;
    EXPECT_FALSE(plug.IsUIOpen()) << "asking the size opens no editor";

    ASSERT_EQ(Dispatch(mEffect, effEditOpen, 0, 0, mWindow.Handle()), 1);
    IdleTicks(3);
    std::vector<unsigned int> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(mWindow.Capture(Child(), pixels, w, h));
    ASSERT_EQ(Dispatch(mEffect, effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(w, c.mWidth);
    EXPECT_EQ(h, c.mHeight);
    EXPECT_EQ(rect->right - rect->left, w);
    EXPECT_EQ(rect->bottom - rect->top, h);
    EXPECT_EQ(closed.top, 0);
    EXPECT_EQ(closed.left, 0);
    EXPECT_EQ(closed.right, w);
    EXPECT_EQ(closed.bottom, h);
  }
}

} // namespace
} // namespace velmora::vst2
