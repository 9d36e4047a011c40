// The real Velmora3.vst3, loaded through our test host as a DAW loads it:
// the capture road, the linear-phase delay, state round trips, hostile state
// streams and latency reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <thread>

#include "framework/core/IByteChunk.h"
#include "plugin/Velmora3.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tools/vst3host/VST3TestHost.h"
#include "support/ModuleSignals.h"
#include "support/SteppedState.h"

namespace velmora::vst3host {
namespace {

using namespace Steinberg;

constexpr Vst::ParamID kBypassID = 0x62797073;
constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;
constexpr int kDigitalLatency = 16383;

using namespace module_signals;

class Velmora3ModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The plug-in makes its data folder under XDG_DATA_HOME: keep it here.
    mDataHome = std::filesystem::temp_directory_path() /
                ("velmora3-vst3-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);
    std::string error;
    mModule = CVST3Module::Load(VELMORA_VST3_BUNDLE, error);
    ASSERT_TRUE(mModule) << error;
    ASSERT_TRUE(mModule->FindClass("Velmora3", mCid));
  }

  void TearDown() override
  {
    mModule.reset();
    std::error_code ignored;
    std::filesystem::remove_all(mDataHome, ignored);
  }

  std::unique_ptr<CVST3Instance> Create(const std::string& hostName = "Velmora3 Test Host", bool offerRunLoop = false)
  {
    std::string error;
    auto instance = CVST3Instance::Create(*mModule, mCid, hostName, error, offerRunLoop);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  // Runs `input` through the instance block by block; the first block
  // carries `params`.
  static Channels Run(CVST3Instance& plug, const Channels& input, std::vector<SParamPoint> params = {},
                      bool use64 = true)
  {
    const size_t total = input[0].size();
    Channels output(2, std::vector<double>(total));
    for (size_t pos = 0; pos < total; pos += kBlock)
    {
      const size_t n = std::min<size_t>(kBlock, total - pos);
      SBlock block;
      block.mNumSamples = static_cast<int>(n);
      block.m64Bit = use64;
      block.mParams = pos == 0 ? params : std::vector<SParamPoint>{};
      for (const auto& channel : input)
        block.mInputs.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(pos),
                                   channel.begin() + static_cast<std::ptrdiff_t>(pos + n));
      Channels out;
      EXPECT_EQ(plug.Process(block, out), kResultOk);
      for (size_t c = 0; c < 2; ++c)
        std::copy(out[c].begin(), out[c].end(), output[c].begin() + static_cast<std::ptrdiff_t>(pos));
    }
    return output;
  }

  // The first sample index at which two renders differ in either channel;
  // their length when they are the same.
  static size_t FirstDifference(const Channels& a, const Channels& b)
  {
    size_t i = 0;
    while (i < a[0].size() && i < b[0].size() && a[0][i] == b[0][i] && a[1][i] == b[1][i])
      ++i;
    return i;
  }

  // Runs `input` through the instance in blocks of `block` samples; the
  // block that starts at each position of `changes` carries its points.
  static Channels RenderWithChanges(CVST3Instance& plug, const Channels& input, int block,
                                    const std::map<size_t, std::vector<SParamPoint>>& changes)
  {
    const size_t total = input[0].size();
    Channels output(2, std::vector<double>(total));
    SBlock one;
    one.m64Bit = true;
    one.mInputs.assign(2, {});
    Channels out;
    for (size_t pos = 0; pos < total; pos += static_cast<size_t>(block))
    {
      const size_t n = std::min<size_t>(static_cast<size_t>(block), total - pos);
      one.mNumSamples = static_cast<int>(n);
      const auto at = changes.find(pos);
      one.mParams = at != changes.end() ? at->second : std::vector<SParamPoint>{};
      for (size_t c = 0; c < 2; ++c)
        one.mInputs[c].assign(input[c].begin() + static_cast<std::ptrdiff_t>(pos),
                              input[c].begin() + static_cast<std::ptrdiff_t>(pos + n));
      EXPECT_EQ(plug.Process(one, out), kResultOk);
      for (size_t c = 0; c < 2; ++c)
        std::copy(out[c].begin(), out[c].end(), output[c].begin() + static_cast<std::ptrdiff_t>(pos));
    }
    return output;
  }

  // A state the host could have saved: the plug-in's chunk with "AD mode" set
  // to "Digital", then the bypass flag.
  static std::vector<uint8_t> DigitalState()
  {
    Velmora3 plug(kAPITest);
    plug.GetParam(kParamADMode)->Set(kADModeDigital);
    plug.OnParamChange(kParamADMode, kUI, -1);
    IByteChunk chunk;
    EXPECT_TRUE(plug.SerializeState(chunk));
    chunk.PutInt32(0);
    return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
  }

  // The values a saved VST3 state holds, read by the headless plug-in: each
  // parameter's normalised value and the bypass flag.
  struct SSavedValues
  {
    std::vector<double> mValues;
    double mBypass = -1.0;
    bool operator==(const SSavedValues&) const = default;
  };
  static SSavedValues Decode(const std::vector<uint8_t>& state)
  {
    SSavedValues saved;
    Velmora3 plug(kAPITest);
    IByteChunk chunk;
    chunk.PutBytes(state.data(), static_cast<int>(state.size()));
    const int end = plug.UnserializeState(chunk, 0);
    EXPECT_EQ(end + 4, chunk.Size());
    int32_t bypass = -1;
    chunk.GetInt32(bypass, end);
    saved.mBypass = bypass;
    for (int i = 0; i < kNumParams; ++i)
      saved.mValues.push_back(plug.GetParam(i)->GetNormalized());
    return saved;
  }

  // High-tone gain minus low-tone gain, in dB, of "Processing" after a capture
  // of `captured`.
  double TiltAfterCapture(const Channels& captured)
  {
    auto plug = Create();
    EXPECT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
    Run(*plug, captured, {{kParamActivityState, 0, 0.0}});
    // The correction is designed off the audio thread and installed by a
    // block: this host runs far faster than real time, so it pauses as a
    // real-time host's blocks would take that long.
    Run(*plug, Channels(2, std::vector<double>(kBlock)), {{kParamActivityState, 0, 1.0}});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Channels tones = TwoTones(static_cast<size_t>(kRate), 200.0, 8000.0);
    const Channels out = Run(*plug, tones);
    // After the quarter-second fade-in: the last half second.
    return TiltOfTwoTones(tones, out);
  }

  std::filesystem::path mDataHome;
  std::unique_ptr<CVST3Module> mModule;
  TUID mCid = {};
};

TEST_F(Velmora3ModuleTest, ExportsTheTenParametersAndTheBypass)
{
  auto plug = Create();
  ASSERT_TRUE(plug);
  Vst::IEditController* controller = plug->Controller();
  ASSERT_EQ(controller->getParameterCount(), 11);
  bool sawBypass = false;
  for (int32 i = 0; i < controller->getParameterCount(); ++i)
  {
    Vst::ParameterInfo info;
    ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
    const bool bypass = info.flags & Vst::ParameterInfo::kIsBypass;
    sawBypass = sawBypass || bypass;
    EXPECT_EQ(info.id, bypass ? kBypassID : static_cast<Vst::ParamID>(i));
    EXPECT_NE(info.title[0], 0);
  }
  EXPECT_TRUE(sawBypass);
  Vst::ParameterInfo info;
  controller->getParameterInfo(kParamActivityState, info);
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_TRUE(info.flags & Vst::ParameterInfo::kIsList);
  EXPECT_TRUE(info.flags & Vst::ParameterInfo::kCanAutomate);
  // The four the host cannot automate are read-only for it; the rest are
  // automatable and writable.
  const bool readOnly[kNumParams] = {true, true, false, false, true, false, false, false, false, true};
  for (int32 i = 0; i < kNumParams; ++i)
  {
    controller->getParameterInfo(i, info);
    const int32 expected = readOnly[i] ? Vst::ParameterInfo::kIsReadOnly : Vst::ParameterInfo::kCanAutomate;
    EXPECT_EQ(info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kCanAutomate), expected) << i;
  }
  Vst::String128 text;
  ASSERT_EQ(controller->getParamStringByValue(kParamActivityState, 0.0, text), kResultOk);
  EXPECT_EQ(text[0], 'C');
}

TEST_F(Velmora3ModuleTest, ControllerReadsBackWhatTheHostSets)
{
  auto plug = Create();
  ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
  Vst::IEditController* controller = plug->Controller();
  const std::vector<uint8_t> before = plug->GetState();
  struct SCase
  {
    Vst::ParamID mId;
    double mValue;
    bool mReadOnly;
  };
  const SCase cases[] = {
    {kParamGUIScale, 0.8, true},
    {kParamTooltips, 0.0, true},
    {kParamActivityState, 1.0, false},
    {kParamReferenceMode, 0.75, false},
    {kParamADMode, 1.0, true},
    {kParamGain, 0.625, false},
    {kParamMix, 0.3, false},
    {kParamResetPeakMax, 1.0, false},
    {kParamMatchPeakMax, 1.0, false},
    {kParamOnlineUpdateCheck, 0.0, true},
    {kBypassID, 1.0, false},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "parameter " << c.mId);
    const double old = controller->getParamNormalized(c.mId);
    ASSERT_NE(old, c.mValue);
    EXPECT_EQ(controller->setParamNormalized(c.mId, c.mValue), c.mReadOnly ? kResultFalse : kResultOk);
    EXPECT_EQ(controller->getParamNormalized(c.mId), c.mReadOnly ? old : c.mValue);
  }
  // The processor takes the host's changes from process() only: a block
  // that carries none sounds as in an instance the host left alone.
  auto alone = Create();
  ASSERT_EQ(alone->Prepare(kRate, kBlock), kResultOk);
  const Channels input = Noise(kBlock, 0.0, 12);
  EXPECT_EQ(Run(*plug, input), Run(*alone, input));
}

// A save right after the host set a value through the controller, with no
// block in between (engine stopped, or running with the transport stopped),
// holds the new value, for every parameter the host may write and for the
// bypass; the other values stay as they were.
TEST_F(Velmora3ModuleTest, SaveRightAfterAControllerWriteHoldsTheNewValue)
{
  struct SCase
  {
    Vst::ParamID mId;
    double mValue;
  };
  const SCase cases[] = {
    {kParamActivityState, 1.0}, {kParamReferenceMode, 0.75}, {kParamGain, 0.625}, {kParamMix, 0.3},
    {kParamResetPeakMax, 1.0},  {kParamMatchPeakMax, 1.0},   {kBypassID, 1.0},
  };
  for (bool engineRunning : {false, true})
    for (const SCase& c : cases)
    {
      SCOPED_TRACE(testing::Message() << "parameter " << c.mId << (engineRunning ? ", engine running" : ""));
      auto plug = Create();
      if (engineRunning)
      {
        ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
        Run(*plug, Noise(kBlock, 0.0, 13));
      }
      const SSavedValues before = Decode(plug->GetState());
      Vst::IEditController* controller = plug->Controller();
      ASSERT_NE(controller->getParamNormalized(c.mId), c.mValue);
      ASSERT_EQ(controller->setParamNormalized(c.mId, c.mValue), kResultOk);
      SSavedValues expected = before;
      (c.mId == kBypassID ? expected.mBypass : expected.mValues[c.mId]) = c.mValue;
      EXPECT_EQ(Decode(plug->GetState()), expected);
    }
}

// The newest value the host gave wins, whichever way it came: a restore
// supersedes host values before it, a later host value is not undone by it,
// and a block that carries a value later than the controller's wins.
TEST_F(Velmora3ModuleTest, SavedValueIsTheHostsNewestAcrossRestoresAndBlocks)
{
  auto source = Create();
  ASSERT_EQ(source->Prepare(kRate, kBlock), kResultOk);
  Run(*source, Noise(kBlock, 0.0, 14), {{kParamGain, 0, 0.5625}});
  const std::vector<uint8_t> restored = source->GetState();
  ASSERT_EQ(Decode(restored).mValues[kParamGain], 0.5625);

  auto plug = Create();
  ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
  Vst::IEditController* controller = plug->Controller();
  auto savedGain = [&] { return Decode(plug->GetState()).mValues[kParamGain]; };
  controller->setParamNormalized(kParamGain, 0.25);
  ASSERT_EQ(plug->SetState(restored), kResultOk);
  EXPECT_EQ(savedGain(), 0.5625) << "a host value before the restore";
  controller->setParamNormalized(kParamGain, 0.75);
  EXPECT_EQ(savedGain(), 0.75) << "a host value after the restore";
  Run(*plug, Noise(kBlock, 0.0, 15));
  EXPECT_EQ(savedGain(), 0.75) << "a block that carries nothing";
  Run(*plug, Noise(kBlock, 0.0, 15), {{kParamGain, 0, 0.375}});
  EXPECT_EQ(savedGain(), 0.375) << "a block that carries a later value";
  controller->setParamNormalized(kParamGain, 0.75);

  // Reopened, the session has the host's value.
  auto reopened = Create();
  ASSERT_EQ(reopened->SetState(plug->GetState()), kResultOk);
  EXPECT_EQ(reopened->Controller()->getParamNormalized(kParamGain), 0.75);
}

// An offline render of the capture road: a capture from the first sample,
// then "Processing" from kSwitch on. Offline, the block that carries the
// switch starts with the correction and its fade-in, however long the design
// takes: five renders are the same, sample for sample, and every block size
// starts the correction at the same sample.
TEST_F(Velmora3ModuleTest, OfflineRenderIsTheSameEveryTime)
{
  // Blocks of 32, 1000 and 4096 samples all begin here.
  constexpr size_t kSwitch = 512000;
  const size_t fadeLength = static_cast<size_t>(kRate * 0.25);
  const Channels input = Noise(kSwitch + 16384, 0.05, 21);
  std::vector<Channels> first;
  const std::pair<int, int> renders[] = {{1000, 5}, {32, 1}, {4096, 1}}; // block size, runs
  for (const auto& [block, runs] : renders)
  {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    for (int run = 0; run < runs; ++run)
    {
      auto plug = Create();
      ASSERT_EQ(plug->Prepare(kRate, block, true, Vst::kOffline), kResultOk);
      const Channels out = RenderWithChanges(
        *plug, input, block, {{0, {{kParamActivityState, 0, 0.0}}}, {kSwitch, {{kParamActivityState, 0, 1.0}}}});
      if (run > 0)
      {
        ASSERT_EQ(FirstDifference(out, first.back()), out[0].size()) << "run " << run;
        continue;
      }
      first.push_back(out);
      // The capture hears the input itself; the correction starts at the
      // switch, faded in from (1 / len)^2.
      size_t onset = 0;
      while (onset < out[0].size() && out[0][onset] == input[0][onset])
        ++onset;
      EXPECT_EQ(onset, kSwitch);
      double fromNeutral = 0.0;
      for (size_t k = 0; k < 32; ++k)
      {
        const double gain = std::pow(static_cast<double>(k + 1) / static_cast<double>(fadeLength), 2.0);
        fromNeutral += std::fabs(out[0][kSwitch + k] / gain - std::clamp(input[0][kSwitch + k], -1.0, 1.0));
      }
      EXPECT_GT(fromNeutral / 32.0, 1e-3) << "the first samples of Processing are not corrected";
      for (size_t k = 0; k < fadeLength; ++k)
      {
        const double gain = std::pow(static_cast<double>(k + 1) / static_cast<double>(fadeLength), 2.0);
        ASSERT_LE(std::fabs(out[0][kSwitch + k]), gain) << k;
      }
    }
  }
  // The block size only changes the engines' single-precision rounding.
  for (size_t b = 1; b < first.size(); ++b)
    for (size_t i = 0; i < first[0][0].size(); ++i)
      ASSERT_NEAR(first[b][0][i], first[0][0][i], 1e-6) << "blocks of " << renders[b].first << ", sample " << i;
}

// Offline, a change of reference mode restarts the fade-in with the new
// filter at the first sample of the block that carries it.
TEST_F(Velmora3ModuleTest, OfflineReferenceChangeTakesEffectAtItsBlock)
{
  constexpr int kOfflineBlock = 1024;
  constexpr size_t kProcessing = 20 * kOfflineBlock;
  constexpr size_t kChange = 36 * kOfflineBlock; // after the fade-in of "Processing"
  const Channels input = Noise(kChange + 4 * kOfflineBlock, 0.05, 22);
  auto plug = Create();
  ASSERT_EQ(plug->Prepare(kRate, kOfflineBlock, true, Vst::kOffline), kResultOk);
  const Channels out = RenderWithChanges(*plug, input, kOfflineBlock,
                                         {{0, {{kParamActivityState, 0, 0.0}}},
                                          {kProcessing, {{kParamActivityState, 0, 1.0}}},
                                          {kChange, {{kParamReferenceMode, 0, 0.5}}}});
  const double fadeLength = kRate * 0.25;
  double before = 0.0;
  for (size_t i = kChange - kOfflineBlock; i < kChange; ++i)
    before = std::max(before, std::fabs(out[0][i]));
  EXPECT_GT(before, 0.01) << "Processing was not heard before the change";
  for (size_t k = 0; k < kOfflineBlock; ++k)
  {
    const double gain = std::pow(static_cast<double>(k + 1) / fadeLength, 2.0);
    ASSERT_LE(std::fabs(out[0][kChange + k]), gain) << k;
  }
}

TEST_F(Velmora3ModuleTest, ReportsTheFilterLengthAsItsTail)
{
  // Hosts that stop processing on silence must let the correction ring out.
  auto plug = Create();
  ASSERT_TRUE(plug);
  EXPECT_EQ(plug->Processor()->getTailSamples(), 32768u);
}

TEST_F(Velmora3ModuleTest, CaptureRoadCorrectsTheCapturedColour)
{
  // Six analysis frames of white, then of low-passed noise: the correction
  // of the second lifts 8 kHz against 200 Hz by what the low-pass took away
  // there (the reference drops out of the difference).
  const size_t frames = 6 * 16384;
  constexpr double kLowpass = 0.05;
  const double white = TiltAfterCapture(Noise(frames, 0.0, 11));
  const double dark = TiltAfterCapture(Noise(frames, kLowpass, 11));
  const double lost = OnePoleLowpassDB(200.0, kLowpass) - OnePoleLowpassDB(8000.0, kLowpass);
  EXPECT_NEAR(dark - white, lost, 3.0) << "white " << white << " dB, dark " << dark << " dB";
}

TEST_F(Velmora3ModuleTest, IdleInDigitalDelaysBy16383Samples)
{
  for (bool use64 : {true, false})
  {
    SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
    auto plug = Create();
    ASSERT_EQ(plug->Prepare(kRate, kBlock, use64), kResultOk);
    ASSERT_EQ(plug->SetState(DigitalState()), kResultOk);
    EXPECT_EQ(plug->Latency(), static_cast<uint32>(kDigitalLatency));
    Channels input = Noise(40000, 0.0, 3);
    const Channels out = Run(*plug, input, {}, use64);
    const double tolerance = use64 ? 1e-9 : 1e-6;
    for (size_t c = 0; c < 2; ++c)
    {
      for (size_t i = 0; i < static_cast<size_t>(kDigitalLatency); ++i)
        ASSERT_NEAR(out[c][i], 0.0, tolerance) << i;
      for (size_t i = kDigitalLatency; i < out[c].size(); ++i)
        ASSERT_NEAR(out[c][i], input[c][i - kDigitalLatency], tolerance) << i;
    }
  }
}

TEST_F(Velmora3ModuleTest, StateRestoresIntoAFreshInstanceByteForByte)
{
  auto first = Create();
  ASSERT_EQ(first->Prepare(kRate, kBlock), kResultOk);
  // A bypassed plug-in is not processed, so the capture runs before bypassing.
  Run(*first, Noise(3 * 16384, 0.05, 7), {{kParamActivityState, 0, 0.0}, {kParamGain, 0, 0.6}});
  Run(*first, Noise(kBlock, 0.0, 8), {{kParamActivityState, 0, 1.0}, {kParamMix, 0, 0.4}, {kBypassID, 0, 1.0}});
  tresult result = kResultFalse;
  const std::vector<uint8_t> saved = first->GetState(&result);
  ASSERT_EQ(result, kResultOk);
  ASSERT_GT(saved.size(), 1000u) << "the fingerprint belongs to the state";

  auto second = Create();
  ASSERT_EQ(second->SetState(saved), kResultOk);
  EXPECT_EQ(second->Controller()->getParamNormalized(kBypassID), 1.0);
  EXPECT_NEAR(second->Controller()->getParamNormalized(kParamGain), 0.6, 1e-9);
  EXPECT_EQ(second->GetState(), saved);
}

TEST_F(Velmora3ModuleTest, TruncatedAndForeignStatesNeitherCrashNorBypass)
{
  auto source = Create();
  ASSERT_EQ(source->Prepare(kRate, kBlock), kResultOk);
  Run(*source, Noise(kBlock, 0.0, 9), {{kParamGain, 0, 0.25}, {kBypassID, 0, 1.0}});
  const std::vector<uint8_t> saved = source->GetState();

  auto target = Create();
  ASSERT_EQ(target->Prepare(kRate, kBlock), kResultOk);
  for (size_t length = 0; length < saved.size(); ++length)
  {
    target->SetState(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(length)));
    ASSERT_EQ(target->Controller()->getParamNormalized(kBypassID), 0.0) << "length " << length;
  }
  std::mt19937 rng(1);
  const std::vector<std::vector<uint8_t>> foreign = {
    {'t', 'f', 'f', 'p', 0, 0, 1, 0, 1, 0, 0, 0},
    {'<', '?', 'x', 'm', 'l', '>', 1, 0, 0, 0},
    std::vector<uint8_t>(4096, 0xFF),
  };
  for (const auto& stream : foreign)
  {
    EXPECT_EQ(target->SetState(stream), kResultFalse);
    EXPECT_EQ(target->Controller()->getParamNormalized(kBypassID), 0.0);
  }
  // Still a working instance.
  const Channels out = Run(*target, TwoTones(kBlock, 200.0, 8000.0));
  EXPECT_GT(Amplitude(out[0], 200.0), 0.0);
}

// A state whose first fingerprint band lies 40 to 140 dB below the others
// (finite, accepted by the reader) restores to finite output in "Processing"
// in both AD modes.
TEST_F(Velmora3ModuleTest, StatesSteppedAtTheFirstBandProcessToFiniteOutput)
{
  const Channels noise = Noise(4 * kBlock, 0.0, 12);
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    auto plug = Create();
    ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
    for (double step : stepped_state::StepsDB())
    {
      SCOPED_TRACE(testing::Message() << "AD mode " << ad << ", band 0 at -" << step << " dB");
      IByteChunk chunk = stepped_state::SteppedStateChunk(stepped_state::BandZero(step), ad);
      chunk.PutInt32(0); // the bypass flag
      ASSERT_EQ(plug->SetState(stepped_state::Bytes(chunk)), kResultOk);
      const Channels out = Run(*plug, noise);
      for (const auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
          ASSERT_TRUE(std::isfinite(channel[i])) << i;
    }
  }
}

TEST_F(Velmora3ModuleTest, HostChangeOfADModeThroughProcessChangesNothing)
{
  // Two instances fed alike, one of them told "Digital" by the host: latency,
  // sound and the saved state stay those of the one left alone.
  auto told = Create();
  auto alone = Create();
  ASSERT_EQ(told->Prepare(kRate, kBlock), kResultOk);
  ASSERT_EQ(alone->Prepare(kRate, kBlock), kResultOk);
  const Channels input = Noise(4 * kBlock, 0.0, 5);
  const Channels toldOut = Run(*told, input, {{kParamActivityState, 0, 1.0}, {kParamADMode, 0, 1.0}});
  const Channels aloneOut = Run(*alone, input, {{kParamActivityState, 0, 1.0}});
  EXPECT_EQ(told->Latency(), 0u);
  EXPECT_EQ(toldOut, aloneOut);
  EXPECT_EQ(told->GetState(), alone->GetState());
  EXPECT_EQ(told->Controller()->getParamNormalized(kParamADMode), 0.0);
}

TEST_F(Velmora3ModuleTest, StateThatChangesADModeIsOneValueUpdateOnTheNextIdleTick)
{
  auto plug = Create("Velmora3 Test Host", true);
  ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
  auto& handler = plug->Handler();
  handler.mRestarts.clear();
  handler.mEdits.clear();
  auto valuesRestarts = [&] {
    return std::count_if(handler.mRestarts.begin(), handler.mRestarts.end(),
                         [](int32 flags) { return (flags & Vst::kParamValuesChanged) != 0; });
  };
  ASSERT_EQ(plug->SetState(DigitalState()), kResultOk);
  EXPECT_EQ(valuesRestarts(), 0);
  plug->FireIdleTimers();
  EXPECT_EQ(valuesRestarts(), 1);
  plug->FireIdleTimers();
  EXPECT_EQ(valuesRestarts(), 1);
  EXPECT_TRUE(handler.mEdits.empty());
  EXPECT_EQ(plug->Controller()->getParamNormalized(kParamADMode), 1.0);
  EXPECT_EQ(plug->Latency(), static_cast<uint32>(kDigitalLatency));
}

TEST_F(Velmora3ModuleTest, MatchPeakMaxFromTheHostGoesOutAsAnOutputChange)
{
  auto plug = Create();
  ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
  Run(*plug, TwoTones(4 * kBlock, 200.0, 8000.0), {{kParamActivityState, 0, 1.0}});
  plug->Handler().mEdits.clear();
  SBlock block;
  block.mNumSamples = kBlock;
  block.m64Bit = true;
  block.mInputs.assign(2, std::vector<double>(kBlock, 0.0));
  block.mParams = {{kParamMatchPeakMax, 0, 1.0}};
  Channels out;
  ASSERT_EQ(plug->Process(block, out), kResultOk);
  const auto& changes = plug->OutputChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].mId, static_cast<Vst::ParamID>(kParamGain));
  EXPECT_GT(changes[0].mValue, 0.5) << "a quiet peak raises the gain";
  EXPECT_EQ(plug->Controller()->getParamNormalized(kParamGain), changes[0].mValue);
  EXPECT_TRUE(plug->Handler().mEdits.empty());
}

TEST_F(Velmora3ModuleTest, DigitalInFLStudioReportsTheLatencyAtOnce)
{
  auto plug = Create("FL Studio");
  ASSERT_EQ(plug->Prepare(kRate, kBlock), kResultOk);
  Run(*plug, Noise(kBlock, 0.0, 2));
  plug->Handler().mRestarts.clear();
  plug->Handler().mLatencyAtRestart.clear();
  ASSERT_EQ(plug->SetState(DigitalState()), kResultOk);
  const auto& restarts = plug->Handler().mRestarts;
  const auto latency = std::find(restarts.begin(), restarts.end(), Vst::kLatencyChanged);
  ASSERT_NE(latency, restarts.end());
  EXPECT_EQ(plug->Handler().mLatencyAtRestart[static_cast<size_t>(latency - restarts.begin())],
            static_cast<uint32>(kDigitalLatency));
}

TEST_F(Velmora3ModuleTest, ArdourKeepsTheBusesAndInstancesBuildInParallel)
{
  auto ardour = Create("Ardour");
  ASSERT_TRUE(ardour);
  EXPECT_EQ(ardour->SetBusArrangements({Vst::SpeakerArr::kStereoSurround}, {Vst::SpeakerArr::kStereoSurround}),
            kResultTrue);
  Vst::SpeakerArrangement arr = 0;
  ardour->Processor()->getBusArrangement(Vst::kInput, 0, arr);
  EXPECT_EQ(arr, Vst::SpeakerArr::kStereo);

  std::vector<std::unique_ptr<CVST3Instance>> made(4);
  std::vector<std::thread> threads;
  for (auto& slot : made)
    threads.emplace_back([&] { slot = Create(); });
  for (auto& thread : threads)
    thread.join();
  for (const auto& instance : made)
    EXPECT_TRUE(instance);
}

} // namespace
} // namespace velmora::vst3host
