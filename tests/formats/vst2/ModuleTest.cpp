// The real Velmora3.so, loaded with dlopen by a small host as a DAW loads it:
// both entry names, the capture road, the linear-phase delay and chunks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <thread>

#include "framework/core/IByteChunk.h"
#include "plugin/Velmora3.h"
#include "support/FakeVST2Host.h"
#include "support/ModuleSignals.h"
#include "support/SteppedState.h"

namespace velmora::vst2 {
namespace {

using Entry = AEffect* (*)(audioMasterCallback);
using namespace module_signals;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 1024;
constexpr int kDigitalLatency = 16383;

// A loaded library and one open instance of it; closes the instance on
// destruction. The library stays mapped (it is linked with -z nodelete).
class CVST2Instance
{
public:
  CVST2Instance(Entry entry, CFakeVST2Host& host) : mEffect(entry(&CFakeVST2Host::Callback))
  {
    if (!mEffect)
      return;
    host.Attach(mEffect);
    Dispatch(effOpen);
  }
  ~CVST2Instance()
  {
    if (mEffect)
      Dispatch(effClose);
  }
  CVST2Instance(const CVST2Instance&) = delete;
  CVST2Instance& operator=(const CVST2Instance&) = delete;

  AEffect* Effect() const { return mEffect; }

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
  {
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
  }

  void Prepare(float rate, int block)
  {
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(effSetBlockSize, 0, block);
    Dispatch(effMainsChanged, 0, 1);
  }

  std::vector<uint8_t> Chunk(bool program)
  {
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, program ? 1 : 0, 0, &data);
    return size > 0 && data ? std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)
                            : std::vector<uint8_t>{};
  }

  // Runs `input` through processReplacing (32-bit) block by block.
  Channels Run(const Channels& input)
  {
    const size_t total = input[0].size();
    Channels output(2, std::vector<double>(total));
    std::vector<float> in[2], out[2];
    for (size_t pos = 0; pos < total; pos += kBlock)
    {
      const size_t n = std::min<size_t>(kBlock, total - pos);
      float* ins[2];
      float* outs[2];
      for (size_t c = 0; c < 2; ++c)
      {
        in[c].assign(n, 0.0f);
        out[c].assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i)
          in[c][i] = static_cast<float>(input[c][pos + i]);
        ins[c] = in[c].data();
        outs[c] = out[c].data();
      }
      mEffect->processReplacing(mEffect, ins, outs, static_cast<int32_t>(n));
      for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < n; ++i)
          output[c][pos + i] = out[c][i];
    }
    return output;
  }

private:
  AEffect* mEffect;
};

class VST2ModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mDataHome = std::filesystem::temp_directory_path() / ("velmora3-vst2-module-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);
    mLibrary = ::dlopen(VELMORA_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(mLibrary) << ::dlerror();
    mMain = reinterpret_cast<Entry>(::dlsym(mLibrary, "VSTPluginMain"));
    mSecond = reinterpret_cast<Entry>(::dlsym(mLibrary, "main"));
    ASSERT_TRUE(mMain);
    ASSERT_TRUE(mSecond);
  }

  void TearDown() override
  {
    if (mLibrary)
      ::dlclose(mLibrary);
    std::error_code ignored;
    std::filesystem::remove_all(mDataHome, ignored);
  }

  // High-tone gain minus low-tone gain, in dB, of "Processing" after a
  // capture of `captured`.
  double TiltAfterCapture(const Channels& captured)
  {
    CFakeVST2Host host;
    CVST2Instance plug(mMain, host);
    EXPECT_TRUE(plug.Effect());
    plug.Prepare(kRate, kBlock);
    AEffect* effect = plug.Effect();
    effect->setParameter(effect, kParamActivityState, 0.0f); // "Capture"
    plug.Run(captured);
    effect->setParameter(effect, kParamActivityState, 1.0f); // "Processing"
    plug.Run(Channels(2, std::vector<double>(kBlock)));
    // The correction is designed off the audio thread and installed by a
    // block; a real-time host's blocks would take this long.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Channels tones = TwoTones(static_cast<size_t>(kRate), 200.0, 8000.0);
    const Channels out = plug.Run(tones);
    return TiltOfTwoTones(tones, out);
  }

  std::filesystem::path mDataHome;
  void* mLibrary = nullptr;
  Entry mMain = nullptr;
  Entry mSecond = nullptr;
};

TEST_F(VST2ModuleTest, BothEntryNamesGiveEquivalentInstances)
{
  CFakeVST2Host host;
  CVST2Instance first(mMain, host);
  CVST2Instance second(mSecond, host);
  ASSERT_TRUE(first.Effect());
  ASSERT_TRUE(second.Effect());
  ASSERT_NE(first.Effect(), second.Effect());
  const AEffect& a = *first.Effect();
  const AEffect& b = *second.Effect();
  EXPECT_EQ(a.magic, 0x56737450);
  for (const AEffect* e : {&a, &b})
  {
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 10);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0x1031);
    EXPECT_EQ(e->uniqueID, 0x4E583630);
    EXPECT_EQ(e->version, 3190);
  }
  EXPECT_EQ(a.dispatcher, b.dispatcher);
  EXPECT_EQ(a.processReplacing, b.processReplacing);
  EXPECT_EQ(first.Chunk(true), second.Chunk(true));
  EXPECT_EQ(first.Chunk(false), second.Chunk(false));
}

TEST_F(VST2ModuleTest, CaptureRoadCorrectsTheCapturedColour)
{
  // Six analysis frames of white, then of low-passed noise: the correction
  // of the second lifts 8 kHz against 200 Hz by what the low-pass took away.
  const size_t frames = 6 * 16384;
  constexpr double kLowpass = 0.05;
  const double white = TiltAfterCapture(Noise(frames, 0.0, 11));
  const double dark = TiltAfterCapture(Noise(frames, kLowpass, 11));
  const double lost = OnePoleLowpassDB(200.0, kLowpass) - OnePoleLowpassDB(8000.0, kLowpass);
  EXPECT_NEAR(dark - white, lost, 3.0) << "white " << white << " dB, dark " << dark << " dB";
}

// A program chunk whose first fingerprint band lies 40 to 140 dB below the
// others (finite, accepted by the reader) restores to finite output in
// "Processing" in both AD modes.
TEST_F(VST2ModuleTest, ChunksSteppedAtTheFirstBandProcessToFiniteOutput)
{
  const Channels noise = Noise(4 * kBlock, 0.0, 12);
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    CFakeVST2Host host;
    CVST2Instance plug(mMain, host);
    ASSERT_TRUE(plug.Effect());
    plug.Prepare(kRate, kBlock);
    for (double step : stepped_state::StepsDB())
    {
      SCOPED_TRACE(testing::Message() << "AD mode " << ad << ", band 0 at -" << step << " dB");
      IByteChunk chunk;
      chunk.PutTag("tffp");
      chunk.PutInt32(0x00010000);
      const IByteChunk state = stepped_state::SteppedStateChunk(stepped_state::BandZero(step), ad);
      chunk.PutBytes(state.GetData(), state.Size());
      ASSERT_EQ(plug.Dispatch(effSetChunk, 1, chunk.Size(), chunk.GetData()), 1);
      const Channels out = plug.Run(noise);
      for (const auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
          ASSERT_TRUE(std::isfinite(channel[i])) << i;
    }
  }
}

TEST_F(VST2ModuleTest, ARestoredDigitalStateDelaysBy16383SamplesAndReportsIt)
{
  CFakeVST2Host host;
  CVST2Instance plug(mMain, host);
  ASSERT_TRUE(plug.Effect());
  plug.Prepare(kRate, kBlock);
  AEffect* effect = plug.Effect();
  // "AD mode" is the plug-in's own: the host's write changes nothing.
  effect->setParameter(effect, kParamADMode, 1.0f);
  EXPECT_EQ(effect->getParameter(effect, kParamADMode), 0.0f);

  Velmora3 digital(kAPITest);
  digital.GetParam(kParamADMode)->Set(kADModeDigital);
  digital.OnParamChange(kParamADMode, kUI, -1);
  IByteChunk chunk;
  chunk.PutTag("tffp");
  chunk.PutInt32(0x00010000);
  ASSERT_TRUE(digital.SerializeState(chunk));
  host.Clear();
  ASSERT_EQ(plug.Dispatch(effSetChunk, 1, chunk.Size(), chunk.GetData()), 1);
  EXPECT_EQ(effect->initialDelay, kDigitalLatency);
  EXPECT_EQ(host.Count(audioMasterIOChanged), 1);

  const Channels input = Noise(40000, 0.0, 3);
  const Channels out = plug.Run(input);
  for (size_t c = 0; c < 2; ++c)
  {
    for (size_t i = 0; i < static_cast<size_t>(kDigitalLatency); ++i)
      ASSERT_NEAR(out[c][i], 0.0, 1e-6) << i;
    for (size_t i = kDigitalLatency; i < out[c].size(); ++i)
      ASSERT_NEAR(out[c][i], input[c][i - kDigitalLatency], 1e-6) << i;
  }
}

// A host that answers the process level "offline" while it bounces: the
// capture-then-Processing render is the same every time, and the correction
// starts with the block that carries the switch, faded in.
TEST_F(VST2ModuleTest, OfflineRenderIsTheSameEveryTime)
{
  constexpr size_t kSwitch = 20 * kBlock;
  const size_t fadeLength = static_cast<size_t>(kRate * 0.25f);
  // The plug-in hears the input as floats.
  Channels input = Noise(kSwitch + 2 * kBlock, 0.05, 23);
  for (auto& channel : input)
    for (double& x : channel)
      x = static_cast<float>(x);
  Channels first;
  for (int run = 0; run < 5; ++run)
  {
    SCOPED_TRACE(testing::Message() << "run " << run);
    CFakeVST2Host host;
    host.mProcessLevel = kVstProcessLevelOffline;
    CVST2Instance plug(mMain, host);
    ASSERT_TRUE(plug.Effect());
    plug.Prepare(kRate, kBlock);
    AEffect* effect = plug.Effect();
    effect->setParameter(effect, kParamActivityState, 0.0f); // "Capture"
    const Channels captured = plug.Run(Channels{std::vector<double>(input[0].begin(), input[0].begin() + kSwitch),
                                                std::vector<double>(input[1].begin(), input[1].begin() + kSwitch)});
    effect->setParameter(effect, kParamActivityState, 1.0f); // "Processing"
    const Channels processed = plug.Run(Channels{std::vector<double>(input[0].begin() + kSwitch, input[0].end()),
                                                 std::vector<double>(input[1].begin() + kSwitch, input[1].end())});
    Channels out = captured;
    for (size_t c = 0; c < 2; ++c)
      out[c].insert(out[c].end(), processed[c].begin(), processed[c].end());
    if (run > 0)
    {
      ASSERT_EQ(out, first);
      continue;
    }
    first = out;
    EXPECT_TRUE(std::equal(captured[0].begin(), captured[0].end(), input[0].begin()))
      << "the capture hears the input itself";
    double fromNeutral = 0.0;
    for (size_t k = 0; k < 32; ++k)
    {
      const double gain = std::pow(static_cast<double>(k + 1) / static_cast<double>(fadeLength), 2.0);
      fromNeutral += std::fabs(processed[0][k] / gain - input[0][kSwitch + k]);
    }
    EXPECT_GT(fromNeutral / 32.0, 1e-3) << "the first samples of Processing are not corrected";
    for (size_t k = 0; k < processed[0].size(); ++k)
    {
      const double gain = std::pow(static_cast<double>(k + 1) / static_cast<double>(fadeLength), 2.0);
      ASSERT_LE(std::fabs(processed[0][k]), gain * (1.0 + 1e-6)) << k;
    }
  }
}

} // namespace
} // namespace velmora::vst2
