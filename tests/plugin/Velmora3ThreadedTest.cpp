#include "Velmora3Fixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// One thread processes blocks while others automate the activity state, the
// reference mode and the gain, change the AD mode from the editor, and save
// and restore the state. Run under the sanitizer tree; the output stays finite
// and within full scale (the input is within it, "Idle" and "Capture" pass it,
// "Processing" clips).
TEST(Velmora3Threaded, ProcessWhileEverythingChanges)
{
  SPlug plug(kAPIVST3, 1);
  plug.Prepare(48000.0, 256);
  plug.FromHost(kParamActivityState, kActivityProcessing);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> bad{false};

  std::thread audio([&] {
    std::vector<double> inL = Noise(256, 0.9, 31), inR = Noise(256, 0.9, 32);
    std::vector<double> outL(256), outR(256);
    double* ins[2] = {inL.data(), inR.data()};
    double* outs[2] = {outL.data(), outR.data()};
    while (!stop)
    {
      plug->ProcessBlock(ins, outs, 256);
      for (int i = 0; i < 256; ++i)
      {
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]) || std::fabs(outL[i]) > 1.0 ||
            std::fabs(outR[i]) > 1.0)
          bad = true;
      }
      ++blocks;
    }
  });

  auto loop = [&](auto body) {
    return std::thread([&, body] {
      for (int i = 0; !stop; ++i)
      {
        body(i);
        std::this_thread::yield();
      }
    });
  };
  std::thread states = loop([&](int i) {
    const int cycle[] = {kActivityCapture, kActivityIdle, kActivityProcessing, kActivityCapture, kActivityProcessing};
    plug.FromHost(kParamActivityState, cycle[i % 5]);
  });
  std::thread refs = loop([&](int i) {
    plug.FromHost(kParamReferenceMode, i % 5);
    plug.FromHost(kParamGain, (i % 49) - 24.0);
  });
  std::thread ad = loop([&](int i) { plug.FromUI(kParamADMode, i % 2); });
  std::thread state = loop([&](int) {
    IByteChunk chunk;
    if (plug->SerializeState(chunk))
      plug->UnserializeState(chunk, 0);
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (blocks < 400 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  for (std::thread* t : {&audio, &states, &refs, &ad, &state})
    t->join();
  EXPECT_FALSE(bad);
  EXPECT_GT(blocks, 0);
}
} // namespace
