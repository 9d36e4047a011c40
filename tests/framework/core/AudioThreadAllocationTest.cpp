// What the audio thread calls on the plug-in base must not allocate: every
// operator new of this test binary made on a watched thread is counted.
#include "framework/core/IPlugAPIBase.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
IPlugConfig MakeConfig()
{
  IPlugConfig config;
  config.nParams = 2;
  config.nPresets = 1;
  return config;
}

// Stands in for a wrapper that queues informs into preallocated storage.
class QueueingHost : public IHostAdapter
{
public:
  void InformHostOfParamChange(int, double) override { mInforms.fetch_add(1); }
  void BeginInformHostOfParamChange(int) override {}
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfLatencyChange(int latency) override { mLatency.store(latency); }
  void InformHostOfPresetChange() override {}

  std::atomic<int> mInforms{0};
  std::atomic<int> mLatency{-1};
};

class Plug : public IPlugAPIBase
{
public:
  Plug()
    : IPlugAPIBase(MakeConfig(), kAPITest)
  {
    GetParam(0)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(1)->InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%");
  }

  void OnParamChange(int paramIdx, EParamSource, int) override
  {
    // A handler that writes back another parameter, as "Match peak max" does.
    if (paramIdx == 1)
    {
      SetParameterValue(0, 0.25);
      SendParameterValueFromDelegate(0, GetParam(0)->Value(), false);
    }
  }
};

TEST(AudioThread, HostChangesDelegateValuesLatencyAndBlocksAllocateNothing)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  Plug plug;
  QueueingHost host;
  plug.SetHostAdapter(&host);
  double left[64] = {}, right[64] = {}, outL[64], outR[64];
  double* in[] = {left, right};
  double* out[] = {outL, outR};

  long audioAllocations = -1;
  std::thread audio([&] {
    AllocationWatch watch;
    for (int block = 0; block < 100; ++block)
    {
      plug.SetParameterValueFromHost(1, (block % 10) / 10.0, block);
      plug.SetLatency(block % 2 ? 16383 : 0);
      plug.ProcessBlock(in, out, 64);
    }
    audioAllocations = watch.Count();
  });
  audio.join();

  EXPECT_EQ(audioAllocations, 0);
  EXPECT_EQ(host.mInforms.load(), 100);
  EXPECT_EQ(host.mLatency.load(), 16383);
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), -12.0);
}
} // namespace
