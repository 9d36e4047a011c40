// The VST2 entry in process: the AEffect of Velmora3, the creation lock, the
// preset fill-in, chunks of the real state and latency without an editor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "formats/vst2/VST2Entry.h"
#include "framework/core/CreationLock.h"
#include "framework/vst2/IPlugVST2.h"
#include "plugin/Velmora3.h"
#include "support/AllocationCounter.h"
#include "support/DigitalProgram.h"
#include "support/FakeVST2Host.h"
#include "support/VST2HostControls.h"

namespace velmora::vst2 {
namespace {

constexpr int kDigitalLatency = 16383;

// Fixture that gives each test its own data folder and closes every effect it recorded, in
// TearDown, which gtest runs even after a failed ASSERT, so no effect stays open.
class VST2EntryTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The process id in the folder name keeps parallel test processes apart. XDG_DATA_HOME points
    // there, so the plug-in's data folder, checked in the first test as Velmora3/VST2, is made
    // inside it and removed with it.
    mDataHome = std::filesystem::temp_directory_path() / ("velmora3-vst2-entry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);
  }

  void TearDown() override
  {
    // Every effect in mOpen is closed here with effClose, so a test must not close one of them
    // itself, or it would be closed twice.
    for (AEffect* effect : mOpen)
      effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // remove_all with an error_code reports a failure instead of throwing, so a folder that cannot
    // be removed does not fail an otherwise passing test.
    std::error_code ignored;
    std::filesystem::remove_all(mDataHome, ignored);
  }

  // Builds the real plug-in through its entry with the fake host's static callback, binds the host
  // to the new effect and records it for closing. A null effect is returned as it is and nothing
  // is recorded.
  AEffect* Create(CFakeVST2Host& host)
  {
    AEffect* effect = CreateVelmora3Effect(&CFakeVST2Host::Callback);
    if (effect)
    {
      host.Attach(effect);
      mOpen.push_back(effect);
    }
    return effect;
  }

  static intptr_t Dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f)
  {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }

  // Index 1 asks for the program chunk and 0 for the bank. The plug-in stores a pointer to its own
  // bytes in `data` and returns their size, and the bytes are copied at once. A size of zero or
  // less, or a null pointer, gives an empty vector.
  static std::vector<uint8_t> GetChunk(AEffect* effect, bool program)
  {
    void* data = nullptr;
    const intptr_t size = Dispatch(effect, effGetChunk, program ? 1 : 0, 0, &data);
    if (size <= 0 || !data)
      return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  }

  static intptr_t SetChunk(AEffect* effect, const std::vector<uint8_t>& bytes, bool program)
  {
    // The bytes go into a heap buffer of exactly their size, at least one byte so an empty chunk
    // still passes a valid pointer. The dispatcher's result is returned as it is: the tests expect
    // 1 for an accepted chunk and 0 for a rejected one.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return Dispatch(effect, effSetChunk, program ? 1 : 0, static_cast<intptr_t>(bytes.size()), copy.get());
  }

  static std::string Text(AEffect* effect, int32_t opcode, int32_t index = 0)
  {
    // The buffer starts zeroed, so an opcode that writes nothing reads back as an empty string.
    char buffer[256] = {};
    Dispatch(effect, opcode, index, 0, buffer);
    return buffer;
  }

  std::filesystem::path mDataHome;
  std::vector<AEffect*> mOpen;
};

TEST_F(VST2EntryTest, TheEffectCarriesVelmora3sValues)
{
  CFakeVST2Host host;
  AEffect* effect = Create(host);
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->magic, 0x56737450);
  EXPECT_EQ(effect->numPrograms, 1);
  EXPECT_EQ(effect->numParams, 10);
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->flags, 0x1031); // with the editor flag: the plug-in lays its editor out
  EXPECT_EQ(effect->uniqueID, 0x4E583630);
  EXPECT_EQ(effect->version, 3190);
  EXPECT_EQ(effect->initialDelay, 0);
  EXPECT_EQ(effect->ioRatio, 1.0f);
  // The flags are checked again after effOpen, so opening must leave them as they were at
  // creation.
  Dispatch(effect, effOpen);
  EXPECT_EQ(effect->flags, 0x1031);
  EXPECT_EQ(Text(effect, effGetEffectName), "Velmora3");
  EXPECT_EQ(Text(effect, effGetVendorString), "Norvexa");
  EXPECT_EQ(Text(effect, effGetProductString), "Velmora3");
  EXPECT_EQ(Dispatch(effect, effGetVendorVersion), 3190);
  EXPECT_EQ(Dispatch(effect, effIdentify), 0x4E764566);
  ERect* rect = nullptr;
  // The editor rect is asked for before any editor is opened, and it must already give 650 by 470.
  ASSERT_NE(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f), 0);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->right - rect->left, 650);
  EXPECT_EQ(rect->bottom - rect->top, 470);
  // The names hosts give their controls, automation lanes and stored values,
  // whole.
  const char* const names[10] = {"GUI scale", "Toggle tooltips", "Activity state", "Reference mode",
                                 "AD mode",   "Gain",            "Mix",            "Reset peak max",
                                 "Match peak max", "Online Update Check"};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Text(effect, effGetParamName, i), names[i]) << i;
  // The four the host cannot automate, asked by index as the interface does,
  // and with the index in `value` as Audacity does (index 0).
  const bool automatable[10] = {false, false, true, true, false, true, true, true, true, false};
  // Each parameter is asked in two ways: with its number in `index`, and with index 0 and the
  // number in `value`. For parameter 0 the two calls are the same.
  for (int i = 0; i < 10; ++i)
  {
    EXPECT_EQ(Dispatch(effect, effCanBeAutomated, i), automatable[i] ? 1 : 0) << i;
    EXPECT_EQ(Dispatch(effect, effCanBeAutomated, 0, i), automatable[i] ? 1 : 0) << i;
  }
  // FromEffect returns the wrapper behind the AEffect, through which the test reaches the plug-in
  // object. Its preset 0 is initialized right after creation, before effOpen.
  auto* wrapper = IPlugVST2::FromEffect(effect);
  EXPECT_TRUE(wrapper->GetPlug().GetPreset(0)->mInitialized);
  EXPECT_STREQ(wrapper->GetPlug().GetAPIString(), "VST2");
  EXPECT_TRUE(std::filesystem::is_directory(mDataHome / "Velmora3" / "VST2"));
}

// What a host reads to build its own controls. setParameter takes 0..1
// whatever the properties say, and hosts that read an integer range pass its
// numbers to setParameter: only the two-valued parameters (0..1) give one; the
// three-state "Activity state" gives equal float steps over 0..1; the
// continuous ones give neither and the host steps over 0..1.
TEST_F(VST2EntryTest, ParameterPropertiesGiveTheStepsOfEveryEnumeratedParameter)
{
  struct SCase
  {
    int mIndex;
    const char* mName;
    int32_t mFlags;
    int32_t mMaxInteger;
    float mStepFloat;
  };
  // A two-valued parameter reports an integer range with both integer flags. Its max, step and
  // large step all equal mMaxInteger, which is 1, and min is 0. Every other case expects 0 in all
  // four integer fields.
  const int32_t integer01 = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
  const SCase cases[] = {
    {kParamGUIScale, "GUI scale", 0, 0, 0.0f},
    {kParamTooltips, "Toggle tooltips", integer01, 1, 0.0f},
    {kParamActivityState, "Activity state", kVstParameterUsesFloatStep, 0, 0.5f},
    {kParamReferenceMode, "Reference mode", 0, 0, 0.0f},
    {kParamADMode, "AD mode", integer01, 1, 0.0f},
    {kParamGain, "Gain", 0, 0, 0.0f},
    {kParamMix, "Mix", 0, 0, 0.0f},
    {kParamResetPeakMax, "Reset peak max", integer01, 1, 0.0f},
    {kParamMatchPeakMax, "Match peak max", integer01, 1, 0.0f},
    {kParamOnlineUpdateCheck, "Online Update Check", integer01, 1, 0.0f},
  };
  CFakeVST2Host host;
  AEffect* effect = Create(host);
  ASSERT_TRUE(effect);
  Dispatch(effect, effOpen);
  ASSERT_EQ(effect->numParams, static_cast<int32_t>(std::size(cases)));
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    VstParameterProperties props;
    // Filling the struct with 0x5A bytes first means a field the plug-in leaves unwritten fails
    // its expectation instead of passing by being zero.
    std::memset(&props, 0x5A, sizeof(props));
    ASSERT_EQ(Dispatch(effect, effGetParameterProperties, c.mIndex, 0, &props), 1);
    EXPECT_STREQ(props.label, c.mName);
    EXPECT_EQ(props.flags, c.mFlags); // never a switch: no parameter is boolean
    EXPECT_EQ(props.minInteger, 0);
    EXPECT_EQ(props.maxInteger, c.mMaxInteger);
    EXPECT_EQ(props.stepInteger, c.mMaxInteger);
    EXPECT_EQ(props.largeStepInteger, c.mMaxInteger);
    EXPECT_EQ(props.stepFloat, c.mStepFloat);
    EXPECT_EQ(props.smallStepFloat, c.mStepFloat);
    EXPECT_EQ(props.largeStepFloat, c.mStepFloat);
  }
}

// A host that reads the properties as Ardour or Qtractor does, or keeps to
// 0..1, over every parameter it may write: its own control reaches every value
// of the parameter, lowest to highest (a stepped control gives exactly one
// value per position, and the display names it), and a value the plug-in set
// itself, stored by the host and sent again (Qtractor does so when its
// generic controls are shown again, and when a project is reopened), is the
// value it was.
TEST_F(VST2EntryTest, HostsThatTakeTheRangeAtFaceValueReachEveryValueInOrder)
{
  struct SCase
  {
    int mIndex;
    int mValues; // 0: continuous
    std::vector<std::string> mDisplays; // by value, as effGetParamDisplay gives them
  };
  const SCase cases[] = {
    {kParamActivityState, 3, {"Capture", "Idle", "Processing"}},
    {kParamReferenceMode, 0, {}},
    {kParamGain, 0, {}},
    {kParamMix, 0, {}},
    {kParamResetPeakMax, 2, {"Off", "On"}},
    {kParamMatchPeakMax, 2, {"Off", "On"}},
  };
  // Each rule gets a fresh host and effect, so a value written under one rule cannot carry over
  // into the next.
  for (const EHostControlRule rule : {EHostControlRule::kArdour, EHostControlRule::kQtractor, EHostControlRule::kZeroToOne})
  {
    CFakeVST2Host host;
    AEffect* effect = Create(host);
    ASSERT_TRUE(effect);
    Dispatch(effect, effOpen);
    int writable = 0;
    for (int i = 0; i < effect->numParams; ++i)
      writable += Dispatch(effect, effCanBeAutomated, i) == 1 ? 1 : 0;
    // Exactly six of the ten parameters are automatable, one for each case below.
    ASSERT_EQ(writable, static_cast<int>(std::size(cases)));
    for (const SCase& c : cases)
    {
      SCOPED_TRACE(testing::Message() << HostControlRuleName(rule) << ", " << Text(effect, effGetParamName, c.mIndex));
      ASSERT_EQ(Dispatch(effect, effCanBeAutomated, c.mIndex), 1);
      const SHostControl control = ExpectHostReachesEveryValue(effect, c.mIndex, rule, c.mValues);
      // Each of the control's positions is set in turn, and position k must display the k-th name.
      // Continuous cases have no names, so for them this loop does nothing.
      for (size_t k = 0; k < control.mPositions.size() && k < c.mDisplays.size(); ++k)
      {
        effect->setParameter(effect, c.mIndex, control.mPositions[k]);
        EXPECT_EQ(Text(effect, effGetParamDisplay, c.mIndex), c.mDisplays[k]) << "position " << k;
      }
    }
  }
}

// A minimal VST2 plug-in object with one parameter and a chosen number of presets, which tests the
// entry without the real plug-in.
class CBarePlug : public IPlugAPIBase
{
public:
  explicit CBarePlug(int presets) : IPlugAPIBase(Config(presets), kAPIVST2) {}
  static IPlugConfig Config(int presets)
  {
    IPlugConfig config;
    config.nParams = 1;
    config.nPresets = presets;
    return config;
  }
};

TEST_F(VST2EntryTest, FillsEmptySlotsAndKeepsAtLeastOneProgram)
{
  for (int presets : {0, 3})
  {
    SCOPED_TRACE(presets);
    // CreateEffect takes a factory for the plug-in object. This effect does not go through Create,
    // so it is pushed into mOpen by hand.
    AEffect* effect = CreateEffect(&CFakeVST2Host::Callback, [&] { return std::make_unique<CBarePlug>(presets); });
    ASSERT_TRUE(effect);
    mOpen.push_back(effect);
    // With 0 presets the entry still reports one program, and with 3 it reports 3. Every slot ends
    // up initialized and named "Empty".
    EXPECT_EQ(effect->numPrograms, std::max(presets, 1));
    IPlugAPIBase& plug = IPlugVST2::FromEffect(effect)->GetPlug();
    for (int i = 0; i < plug.NPresets(); ++i)
    {
      EXPECT_TRUE(plug.GetPreset(i)->mInitialized);
      EXPECT_STREQ(plug.GetPresetName(i), "Empty");
    }
  }
}

TEST_F(VST2EntryTest, NoObjectGivesNullAndLeavesTheLockFree)
{
  // A factory that returns null and one that throws both give a null effect, with no exception
  // reaching the caller.
  EXPECT_EQ(CreateEffect(&CFakeVST2Host::Callback, []() -> std::unique_ptr<IPlugAPIBase> { return nullptr; }),
            nullptr);
  EXPECT_EQ(CreateEffect(&CFakeVST2Host::Callback,
                         []() -> std::unique_ptr<IPlugAPIBase> { throw std::runtime_error("no plug-in"); }),
            nullptr);
  bool free = false;
  // The lock is tried from another thread, so a lock still held by this thread shows as taken even
  // if it could be taken again here. It is released at once if it was taken.
  std::thread([&] {
    free = GetPlugCreationLock().try_lock();
    if (free)
      GetPlugCreationLock().unlock();
  }).join();
  EXPECT_TRUE(free);
}

TEST_F(VST2EntryTest, ConcurrentCreationsRunOneAfterAnother)
{
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  // Each creation counts itself in and out of `inside`, and `most` records the peak. The 30 ms
  // sleep gives the other thread time to enter if nothing kept them apart, so a peak of 1 shows
  // that the two creations did not overlap.
  auto make = [&]() -> std::unique_ptr<IPlugAPIBase> {
    const int now = ++inside;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    --inside;
    return std::make_unique<CBarePlug>(1);
  };
  AEffect* effects[2] = {};
  std::thread a([&] { effects[0] = CreateEffect(&CFakeVST2Host::Callback, make); });
  std::thread b([&] { effects[1] = CreateEffect(&CFakeVST2Host::Callback, make); });
  a.join();
  b.join();
  EXPECT_EQ(most.load(), 1);
  for (AEffect* effect : effects)
  {
    ASSERT_TRUE(effect);
    mOpen.push_back(effect);
  }

  // And the real plug-in, twice at once.
  AEffect* real[2] = {};
  // The real plug-in created from two threads at once must still give two complete effects, each
  // with ten parameters and an initialized first preset.
  std::thread c([&] { real[0] = CreateVelmora3Effect(&CFakeVST2Host::Callback); });
  std::thread d([&] { real[1] = CreateVelmora3Effect(&CFakeVST2Host::Callback); });
  c.join();
  d.join();
  for (AEffect* effect : real)
  {
    ASSERT_TRUE(effect);
    mOpen.push_back(effect);
    EXPECT_EQ(effect->numParams, 10);
    EXPECT_TRUE(IPlugVST2::FromEffect(effect)->GetPlug().GetPreset(0)->mInitialized);
  }
}

TEST_F(VST2EntryTest, ARestoredDigitalStateReachesInitialDelayWithoutAnEditor)
{
  CFakeVST2Host host;
  host.mProduct = "REAPER";
  AEffect* effect = Create(host);
  Dispatch(effect, effOpen);
  Dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(effect, effSetBlockSize, 0, 1024);
  Dispatch(effect, effMainsChanged, 0, 1);
  // Calls made while preparing are dropped, so the counts below hold only what loading the chunk
  // caused.
  host.Clear();
  ASSERT_EQ(SetChunk(effect, DigitalProgram(), true), 1);
  EXPECT_EQ(effect->initialDelay, kDigitalLatency);
  ASSERT_EQ(host.Count(audioMasterIOChanged), 1);
  // Every host call must come from the thread that loaded the chunk, with no editor open.
  for (const SHostCall& call : host.Calls())
    EXPECT_EQ(call.mThread, std::this_thread::get_id());
  for (const SHostCall& call : host.Calls())
  {
    if (call.mOpcode == audioMasterIOChanged)
    {
      EXPECT_EQ(call.mInitialDelay, kDigitalLatency);
    }
  }
}

TEST_F(VST2EntryTest, ChunksOfTheRealStateRoundTripAndSurviveEveryCut)
{
  CFakeVST2Host host;
  AEffect* effect = Create(host);
  Dispatch(effect, effOpen);
  effect->setParameter(effect, kParamGain, 0.625f);
  effect->setParameter(effect, kParamMix, 0.3f);
  const std::vector<uint8_t> program = GetChunk(effect, true);
  const std::vector<uint8_t> bank = GetChunk(effect, false);
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(bank.empty());

  for (bool isProgram : {true, false})
  {
    SCOPED_TRACE(isProgram ? "program" : "bank");
    CFakeVST2Host freshHost;
    AEffect* fresh = Create(freshHost);
    Dispatch(fresh, effOpen);
    // The fresh effect's bank chunk is taken first. After each cut chunk is rejected with 0, the
    // bank must still equal it, so a rejected load changes no state.
    const std::vector<uint8_t> before = GetChunk(fresh, false);
    const std::vector<uint8_t>& whole = isProgram ? program : bank;
    // Every prefix is tried, from 0 bytes up to one short of the whole. For a chunk of N bytes
    // that is N loads, each of which must be rejected.
    for (size_t n = 0; n < whole.size(); ++n)
    {
      ASSERT_EQ(SetChunk(fresh, std::vector<uint8_t>(whole.begin(), whole.begin() + n), isProgram), 0) << n;
      ASSERT_EQ(GetChunk(fresh, false), before) << n;
    }
    ASSERT_EQ(SetChunk(fresh, whole, isProgram), 1);
    EXPECT_FLOAT_EQ(fresh->getParameter(fresh, kParamGain), 0.625f);
    EXPECT_FLOAT_EQ(fresh->getParameter(fresh, kParamMix), 0.3f);
    // Reading back the same kind of chunk must give exactly the bytes that were loaded.
    EXPECT_EQ(GetChunk(fresh, isProgram), whole);
  }

  // The state without the framework's header, read from its first byte.
  CFakeVST2Host otherHost;
  AEffect* other = Create(otherHost);
  // The first 8 bytes of the program chunk are dropped. The rest must still be accepted and give
  // back the stored gain.
  ASSERT_EQ(SetChunk(other, std::vector<uint8_t>(program.begin() + 8, program.end()), true), 1);
  EXPECT_FLOAT_EQ(other->getParameter(other, kParamGain), 0.625f);
}

TEST_F(VST2EntryTest, ProcessingSplitsLongBlocksWithoutAllocating)
{
  // The test is skipped when allocations cannot be counted in this build.
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  CFakeVST2Host host;
  AEffect* effect = Create(host);
  Dispatch(effect, effOpen);
  Dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(effect, effSetBlockSize, 0, 256);
  Dispatch(effect, effMainsChanged, 0, 1);
  constexpr int kFrames = 1000; // longer than the block size the host set
  std::vector<float> l(kFrames, 0.01f), r(kFrames, -0.01f);
  std::vector<double> dl(kFrames, 0.01), dr(kFrames, -0.01);
  float* floats[] = {l.data(), r.data()};
  double* doubles[] = {dl.data(), dr.data()};
  // One float pass and one double pass run before the watch starts, so allocations made on first
  // use are not counted. Then all three process calls, at 1000 frames against a block size of 256,
  // must allocate nothing.
  effect->processReplacing(effect, floats, floats, kFrames);
  effect->processDoubleReplacing(effect, doubles, doubles, kFrames);
  long allocations = 0;
  {
    AllocationWatch watch;
    effect->processReplacing(effect, floats, floats, kFrames);
    effect->processDoubleReplacing(effect, doubles, doubles, kFrames);
    effect->process(effect, floats, floats, kFrames);
    allocations = watch.Count();
  }
  EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace velmora::vst2
