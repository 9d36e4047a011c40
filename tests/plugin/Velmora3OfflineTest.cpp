// Offline renders: a host change that redesigns the correction waits for its
// filter, which the next block then runs; in real time the same change never
// waits for the worker.
#include "Velmora3Fixture.h"

#include <chrono>
#include <future>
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

TEST(Velmora3Offline, AHostRedesignWaitsForItsFilterOnlyOffline)
{
  for (bool offline : {false, true})
  {
    SCOPED_TRACE(offline ? "offline" : "real time");
    SPlug plug(kAPIVST3, 1);
    plug.Prepare(48000.0, 256);
    plug->DSP().EditCurves([](SCurveSet& c) {
      for (int j = 0; j < c.mCaptureCurve.mCount; ++j)
        c.mCaptureCurve.mMag[static_cast<size_t>(j)] = 0.001 * (1.0 + (j % 5));
      c.mCaptureValid = true;
      return 0;
    });
    plug.FromUI(kParamActivityState, kActivityProcessing);
    plug.WaitIdle();
    Process(*plug, SStereo(Noise(12288, 0.5, 31), Noise(12288, 0.5, 32)), 256);
    ASSERT_EQ(VA::FadeInCount(*plug), VA::FadeInSamples(*plug));
    plug->SetRenderingOffline(offline);
    const uint64_t installs = plug->DSP().GetInstallCount();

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
    EXPECT_EQ(plug->DSP().GetFadeInCount(), 0);
  }
}
} // namespace
