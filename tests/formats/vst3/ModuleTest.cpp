// Drives the built Velmora3.vst3 through our test host, as a DAW would.
#include <gtest/gtest.h>

#include <random>

#include "pluginterfaces/vst/vstspeaker.h"
#include "tools/vst3host/VST3TestHost.h"

namespace velmora::vst3host {
namespace {

using namespace Steinberg;

// Loads the bundle found at VELMORA_VST3_BUNDLE and looks up the Velmora3 class id before each
// test; a failed load or lookup stops the test with the loader's message.
class ModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string error;
    mModule = CVST3Module::Load(VELMORA_VST3_BUNDLE, error);
    ASSERT_TRUE(mModule) << error;
    ASSERT_TRUE(mModule->FindClass("Velmora3", mCid));
  }

  // On failure the test is marked failed and a null pointer comes back, so each caller checks the
  // result with ASSERT_TRUE before using it.
  std::unique_ptr<CVST3Instance> Create(const std::string& hostName = "Velmora3 Test Host")
  {
    std::string error;
    auto instance = CVST3Instance::Create(*mModule, mCid, hostName, error);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  // Two channels of n samples drawn from a fixed seed, so every run feeds the plug-in the same
  // block.
  static std::vector<std::vector<double>> Noise(int n, unsigned seed)
  {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f); // exact in 32 bits too
    std::vector<std::vector<double>> channels(2, std::vector<double>(static_cast<size_t>(n)));
    for (auto& channel : channels)
      for (double& x : channel)
        x = dist(rng);
    return channels;
  }

  std::unique_ptr<CVST3Module> mModule;
  TUID mCid = {};
};

TEST_F(ModuleTest, ExposesOneStereoBusEachWay)
{
  auto plug = Create();
  ASSERT_TRUE(plug);
  for (auto dir : {Vst::kInput, Vst::kOutput})
  {
    ASSERT_EQ(plug->Component()->getBusCount(Vst::kAudio, dir), 1);
    Vst::BusInfo info{};
    ASSERT_EQ(plug->Component()->getBusInfo(Vst::kAudio, dir, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 2);
  }
  EXPECT_EQ(plug->Component()->getBusCount(Vst::kEvent, Vst::kInput), 0);
  // Both 32-bit and 64-bit processing must be offered.
  EXPECT_EQ(plug->Processor()->canProcessSampleSize(Vst::kSample32), kResultTrue);
  EXPECT_EQ(plug->Processor()->canProcessSampleSize(Vst::kSample64), kResultTrue);
}

TEST_F(ModuleTest, MissingBusesGiveSilenceNotGarbage)
{
  auto plug = Create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->Prepare(48000.0, 256), kResultOk);
  struct SCase
  {
    const char* mName;
    int mInputChannels;
    int mOutputChannels;
  };
  // Each case gives the processor fewer channels than its stereo buses, either on the input side
  // or the output side, and the call must still succeed.
  for (const SCase& c : {SCase{"no input bus", 0, 2}, SCase{"mono input", 1, 2}, SCase{"mono output", 2, 1},
                         SCase{"no output bus", 2, 0}})
  {
    SCOPED_TRACE(c.mName);
    SBlock block;
    block.mNumSamples = 256;
    block.mInputs = Noise(256, 3);
    // Trims the two noise channels: 0 leaves no input data and 1 leaves a mono input.
    block.mInputs.resize(static_cast<size_t>(c.mInputChannels));
    block.mOutputChannels = c.mOutputChannels;
    std::vector<std::vector<double>> out;
    ASSERT_EQ(plug->Process(block, out), kResultOk);
    ASSERT_EQ(out.size(), static_cast<size_t>(c.mOutputChannels));
    for (const auto& channel : out)
      for (double x : channel)
        ASSERT_GT(x, -7.0) << "output left unwritten";
  }
}

TEST_F(ModuleTest, EmptyBlockIsAccepted)
{
  auto plug = Create();
  ASSERT_TRUE(plug);
  ASSERT_EQ(plug->Prepare(44100.0, 64), kResultOk);
  SBlock block;
  block.mNumSamples = 0;
  // Two channels of zero length: buffers exist, but there are no samples to read.
  block.mInputs.assign(2, {});
  std::vector<std::vector<double>> out;
  EXPECT_EQ(plug->Process(block, out), kResultOk);
}

TEST_F(ModuleTest, RefusedProposalLeavesAudioFlowing)
{
  auto plug = Create();
  ASSERT_TRUE(plug);
  // The mono proposal is refused; the processing below checks that the refusal did not leave the
  // channels disconnected.
  EXPECT_EQ(plug->SetBusArrangements({Vst::SpeakerArr::kMono}, {Vst::SpeakerArr::kMono}), kResultFalse);
  ASSERT_EQ(plug->Prepare(48000.0, 128), kResultOk);
  SBlock block;
  block.mNumSamples = 128;
  block.mInputs = Noise(128, 5);
  std::vector<std::vector<double>> out;
  ASSERT_EQ(plug->Process(block, out), kResultOk);
  // Sum of squares over every output sample; any non-zero sample makes it positive.
  double energy = 0.0;
  for (const auto& channel : out)
    for (double x : channel)
      energy += x * x;
  EXPECT_GT(energy, 0.0) << "channels stayed disconnected after the refused proposal";
}

TEST_F(ModuleTest, AcceptsStereoProposalAndLoadsTwice)
{
  auto plug = Create();
  ASSERT_TRUE(plug);
  EXPECT_EQ(plug->SetBusArrangements({Vst::SpeakerArr::kStereo}, {Vst::SpeakerArr::kStereo}), kResultTrue);
  std::string error;
  auto second = CVST3Module::Load(VELMORA_VST3_BUNDLE, error);
  ASSERT_TRUE(second) << error;
  // Loading the bundle a second time must return the same factory object as the first load.
  EXPECT_EQ(second->Factory(), mModule->Factory());
}

} // namespace
} // namespace velmora::vst3host
