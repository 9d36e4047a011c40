// Offline renders: a host change that redesigns the correction waits for its
// filter, which the next block then runs; in real time the same change never
// waits for the worker.
#include "Velmora3Fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Keeps the DSP's worker from designing: a thread of its own holds a curve
// transaction open until Release.
class CHeldWorker
{
public:
  explicit CHeldWorker(CVelmora3DSP& dsp)
  {
    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    mThread = std::thread([&dsp, &holding, this] {
      dsp.EditCurves([&](SCurveSet&) {
        holding.set_value();
        mRelease.get_future().wait();
        return 0;
      });
    });
    held.wait();
  }
  ~CHeldWorker() { Release(); }
  void Release()
  {
    if (!mThread.joinable())
      return;
    mRelease.set_value();
    mThread.join();
  }

private:
  std::promise<void> mRelease;
  std::thread mThread;
};

// Holds the DSP's worker, once armed, at the next design it starts: that
// design's settings are taken and its filter is not made until Release.
class CDesignGate final : public CVelmora3DSP::IDesignHook
{
public:
  void OnDesignStart() override
  {
    std::unique_lock lock(mMutex);
    if (!mArmed)
      return;
    mArmed = false;
    mHolding = true;
    mChanged.notify_all();
    mChanged.wait(lock, [&] { return !mHolding; });
  }
  void Arm()
  {
    std::lock_guard lock(mMutex);
    mArmed = true;
  }
  // False when the worker did not come within 10 s.
  bool WaitUntilHolding()
  {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, 10s, [&] { return mHolding; });
  }
  // Lets the worker go on, and disarms the gate.
  void Release()
  {
    {
      std::lock_guard lock(mMutex);
      mArmed = false;
      mHolding = false;
    }
    mChanged.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mArmed = false;
  bool mHolding = false;
};

void SetColouredFingerprint(Velmora3& plug)
{
  plug.DSP().EditCurves([](SCurveSet& c) {
    for (int j = 0; j < c.mCaptureCurve.mCount; ++j)
      c.mCaptureCurve.mMag[static_cast<size_t>(j)] = 0.001 * (1.0 + (j % 5));
    c.mCaptureValid = true;
    return 0;
  });
}

// The largest difference between two outputs over samples [from, to), as a
// share of the largest magnitude of `expected` there.
double RelativeDifference(const SStereo& actual, const SStereo& expected, size_t from, size_t to)
{
  double diff = 0.0;
  double peak = 0.0;
  for (size_t i = from; i < to; ++i)
  {
    diff = std::max({diff, std::fabs(actual.mL[i] - expected.mL[i]), std::fabs(actual.mR[i] - expected.mR[i])});
    peak = std::max({peak, std::fabs(expected.mL[i]), std::fabs(expected.mR[i])});
  }
  return peak > 0.0 ? diff / peak : diff;
}

// Offline, a host change that arrives while the worker is still designing an
// older request waits for its own design, not for the one in flight: the
// block right after runs the newest filter. The oracle is an instance that
// was only ever set to the newest reference mode, fed the same audio from
// silence; the older mode's instance shows what the fault would sound like.
TEST(Velmora3Offline, TheBlockAfterAChangeRunsTheNewestDesignNotTheOneInFlight)
{
  constexpr int kBlock = 256;
  constexpr int kOlderMode = 1;
  constexpr int kNewestMode = 3;
  const SStereo noise(Noise(4 * kBlock, 0.5, 41), Noise(4 * kBlock, 0.5, 42));
  const auto runOnly = [&](int mode) {
    SPlug plug(kAPIVST3, 1);
    plug.Prepare(48000.0, kBlock);
    SetColouredFingerprint(*plug);
    plug.FromUI(kParamActivityState, kActivityProcessing);
    plug.FromUI(kParamReferenceMode, mode);
    return Process(*plug, noise, kBlock);
  };
  const SStereo newest = runOnly(kNewestMode);
  const SStereo older = runOnly(kOlderMode);
  ASSERT_GT(RelativeDifference(older, newest, 0, kBlock), 0.1) << "the two reference modes must sound apart";

  CDesignGate gate;
  SPlug plug(kAPIVST3, 1);
  plug->DSP().SetDesignHookForTest(&gate);
  // A failed assertion must not leave the worker held: the plug-in joins it.
  const std::unique_ptr<CDesignGate, void (*)(CDesignGate*)> releaseOnExit(&gate, [](CDesignGate* g) { g->Release(); });
  plug.Prepare(48000.0, kBlock);
  SetColouredFingerprint(*plug);
  plug.FromUI(kParamActivityState, kActivityProcessing);
  plug.WaitIdle();
  Process(*plug, SStereo(4 * kBlock), kBlock);
  const uint64_t installs = plug->DSP().GetInstallCount();

  // In real time the host's change does not wait; the worker takes it up.
  gate.Arm();
  plug.FromHostNoWait(kParamReferenceMode, kOlderMode);
  ASSERT_TRUE(gate.WaitUntilHolding());
  const uint64_t inFlight = plug->DSP().GetRequestCount();

  // The host starts its offline render: on its audio thread, a newer change
  // and right after it the next block.
  plug->SetRenderingOffline(true);
  uint64_t installsAtTheBlock = 0;
  auto render = std::async(std::launch::async, [&] {
    plug.FromHostNoWait(kParamReferenceMode, kNewestMode);
    installsAtTheBlock = plug->DSP().GetInstallCount();
    return Process(*plug, noise, kBlock);
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (plug->DSP().GetRequestCount() == inFlight && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_GT(plug->DSP().GetRequestCount(), inFlight) << "the newer change was never asked for";
  gate.Release();
  ASSERT_EQ(render.wait_for(10s), std::future_status::ready);
  const SStereo out = render.get();

  EXPECT_EQ(installsAtTheBlock, installs + 2) << "the older design, then the newest";
  for (size_t from = 0; from < noise.Size(); from += kBlock)
  {
    SCOPED_TRACE(::testing::Message() << "block at " << from);
    EXPECT_LT(RelativeDifference(out, newest, from, from + kBlock), 1e-6);
  }
}

TEST(Velmora3Offline, AHostRedesignWaitsForItsFilterOnlyOffline)
{
  for (bool offline : {false, true})
  {
    SCOPED_TRACE(offline ? "offline" : "real time");
    SPlug plug(kAPIVST3, 1);
    plug.Prepare(48000.0, 256);
    SetColouredFingerprint(*plug);
    plug.FromUI(kParamActivityState, kActivityProcessing);
    plug.WaitIdle();
    Process(*plug, SStereo(Noise(12288, 0.5, 31), Noise(12288, 0.5, 32)), 256);
    ASSERT_EQ(VA::FadeInCount(*plug), VA::FadeInSamples(*plug));
    plug->SetRenderingOffline(offline);
    const uint64_t installs = plug->DSP().GetInstallCount();
    const uint64_t takeOvers = plug->DSP().GetTakeOverCount();

    CHeldWorker held(plug->DSP());
    // The host's change of reference mode, as the audio thread delivers it.
    auto change = std::async(std::launch::async, [&] { plug.FromHostNoWait(kParamReferenceMode, 2); });
    if (!offline)
    {
      ASSERT_EQ(change.wait_for(5s), std::future_status::ready) << "the audio thread waited for the worker";
      EXPECT_EQ(plug->DSP().GetInstallCount(), installs) << "installed with the worker held";
      held.Release();
      continue;
    }
    EXPECT_EQ(change.wait_for(200ms), std::future_status::timeout) << "the change did not wait for its filter";
    held.Release();
    ASSERT_EQ(change.wait_for(10s), std::future_status::ready);
    // Installed before the next block, with the fade-in restarted there.
    EXPECT_EQ(plug->DSP().GetInstallCount(), installs + 1);
    EXPECT_EQ(plug->DSP().GetTakeOverCount(), takeOvers)
      << "the waiting block installs the design once published; the worker does not take it over after a wait";
    EXPECT_EQ(plug->DSP().GetFadeInCount(), 0);
  }
}
} // namespace
