/*
 * Tests the plug-in base on its own: configuration getters, host identification, the reports sent
 * through a host adapter, presets and the preset bank, pass-through processing and channel
 * connections. TestPlug keeps its whole state as a "TEST" tag and one int. It counts idle ticks,
 * restores and host lookups, so a test can see which hooks the base calls and how often. TestHost
 * records each report as an event, so their order can be checked. The file also checks that the
 * creation lock keeps constructions on two threads from overlapping, and the pacer that limits
 * idle ticks.
 */
#include "framework/core/CreationLock.h"
#include "framework/core/IPlugAPIBase.h"
#include "framework/testing/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
IPlugConfig MakeConfig(int nPresets)
{
  IPlugConfig config;
  config.nParams = 0;
  config.nPresets = nPresets;
  // "2-2" is one two-channel input bus and one two-channel output bus, so both maximum channel
  // counts are 2 and there is one IO config.
  config.channelIOStr = "2-2";
  config.pluginName = "Velmora3";
  config.mfrName = "Norvexa";
  // 0x00030013 has 3 in its upper 16 bits, 0 in the next byte and 0x13 = 19 in the low byte, which
  // the getter prints as "v3.0.19".
  config.vendorVersion = 0x00030013;
  config.plugDoesChunks = true;
  config.plugHasUI = true;
  return config;
}

// A plug-in whose state is one tagged int; it records the hooks it sees.
class TestPlug : public IPlugAPIBase
{
public:
  explicit TestPlug(int nPresets = 1, EAPI api = kAPITest)
    : IPlugAPIBase(MakeConfig(nPresets), api)
  {
  }

  bool SerializeState(IByteChunk& chunk) const override
  {
    chunk.PutTag("TEST");
    // The tag is already written when this fails, so the caller has to throw the partial chunk
    // away. DefaultPresetWithoutAStateHasNoChunk checks that the base does.
    if (mFailSave) return false; // after writing part of the state
    chunk.PutInt32(mState);
    return true;
  }

  int UnserializeState(const IByteChunk& chunk, int startPos) override
  {
    int32_t value = 0;
    // Returning startPos unchanged means nothing was read. The base treats that as an unrecognised
    // chunk, as ModifyAndRestorePresets shows.
    if (!chunk.HasTag("TEST", startPos)) return startPos;
    const int pos = chunk.GetInt32(value, startPos + 4);
    // A cut-off int after a valid tag gives -1, which is kept apart from an unknown tag.
    if (pos < 0) return -1;
    mState = value;
    return pos;
  }

  int LookUpHostId(const char* name) const override
  {
    // The count lets HostIsIdentifiedOnce show that the lookup runs only on the first SetHost.
    ++mLookUps;
    return std::string(name) == "REAPER" ? 1 : kHostUnknown;
  }

  void OnIdle() override { ++mIdleTicks; }
  void OnRestoreState() override { ++mRestores; }
  bool mFailSave = false;

  int mState = 0;
  int mIdleTicks = 0;
  int mRestores = 0;
  mutable int mLookUps = 0;
};

TEST(IPlugAPIBase, ConfigurationAndRuntimeValues)
{
  TestPlug plug(1, kAPIVST3);
  EXPECT_EQ(plug.GetAPI(), kAPIVST3);
  EXPECT_STREQ(plug.GetAPIString(), "VST3");
  EXPECT_STREQ(plug.GetPluginName(), "Velmora3");
  EXPECT_EQ(plug.GetPluginVersionStr(), "v3.0.19");
  // Before SetHost the host is kHostUninit, which differs from the kHostUnknown that a failed
  // lookup gives.
  EXPECT_EQ(plug.GetHost(), kHostUninit);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.GetBlockSize(), 0);
  EXPECT_EQ(plug.GetLatency(), 0);
  EXPECT_EQ(plug.MaxNChannels(kInput), 2);
  EXPECT_EQ(plug.MaxNChannels(kOutput), 2);
  EXPECT_EQ(plug.NIOConfigs(), 1);
  EXPECT_TRUE(plug.HasUI());
  plug.SetHasUI(false);
  EXPECT_FALSE(plug.HasUI());
  // With nParams at 0, every index, 0 included, has no parameter.
  EXPECT_EQ(plug.GetParam(0), nullptr);
  EXPECT_EQ(plug.GetParam(-1), nullptr);
}

TEST(IPlugAPIBase, HostIsIdentifiedOnce)
{
  TestPlug plug;
  plug.SetHost("REAPER", 0x00070000);
  EXPECT_EQ(plug.GetHost(), 1);
  EXPECT_EQ(plug.GetHostVersion(), 0x00070000);
  // A second SetHost is ignored: the host stays 1 and no second lookup is made.
  plug.SetHost("Other", 0);
  EXPECT_EQ(plug.GetHost(), 1);
  EXPECT_EQ(plug.mLookUps, 1);

  TestPlug unknown;
  // A null name still ends in kHostUnknown.
  unknown.SetHost(nullptr, 0);
  EXPECT_EQ(unknown.GetHost(), kHostUnknown);
}

TEST(IPlugAPIBase, TestHostRecordsWhatThePlugInTellsTheHost)
{
  TestPlug plug;
  // Latency set before an adapter exists is kept but not replayed when one is attached, so the
  // reports begin with 16383.
  plug.SetLatency(5); // no adapter yet: stored, not reported
  TestHost host;
  plug.SetHostAdapter(&host);
  plug.SetLatency(16383);
  plug.SetLatency(0);
  plug.InformHostOfParamChange(3, 0.25);
  plug.BeginInformHostOfParamChange(3);
  plug.EndInformHostOfParamChange(3);
  plug.InformHostOfPresetChange();
  // The resize is reported through the adapter, with the width in the event's int and the height
  // in its double.
  EXPECT_TRUE(plug.EditorResizeFromUI(650, 470));

  EXPECT_EQ(plug.GetLatency(), 0);
  EXPECT_EQ(host.LatencyReports(), (std::vector<int>{16383, 0}));
  EXPECT_EQ(host.ParamInforms(), (std::vector<std::pair<int, double>>{{3, 0.25}}));
  EXPECT_EQ(host.NPresetChanges(), 1);
  const std::vector<HostEvent> expected = {
    {HostEvent::kLatency, 16383, 0.0}, {HostEvent::kLatency, 0, 0.0},       {HostEvent::kParamInform, 3, 0.25},
    {HostEvent::kBeginEdit, 3, 0.0},   {HostEvent::kEndEdit, 3, 0.0},       {HostEvent::kPresetChange, -1, 0.0},
    {HostEvent::kEditorResize, 650, 470.0},
  };
  EXPECT_EQ(host.Events(), expected);

  // After the adapter is detached, a latency change adds nothing to the two reports already
  // recorded.
  plug.SetHostAdapter(nullptr);
  plug.SetLatency(7);
  EXPECT_EQ(host.LatencyReports().size(), 2u);
}

TEST(IPlugAPIBase, IdleTimerIsPumpedByHand)
{
  TestPlug plug;
  // In tests, idle ticks come only from PumpIdle: three pumps give exactly three OnIdle calls.
  PumpIdle(plug, 3);
  EXPECT_EQ(plug.mIdleTicks, 3);
}

TEST(IPlugAPIBase, ModifyAndRestorePresets)
{
  TestPlug plug(2);
  EXPECT_EQ(plug.NPresets(), 2);
  EXPECT_STREQ(plug.GetPresetName(0), "empty");
  // An index past the bank gives an empty name rather than failing.
  EXPECT_STREQ(plug.GetPresetName(5), "");
  EXPECT_FALSE(plug.RestorePreset(1)) << "an uninitialised preset does not restore";

  // Asked for five presets in a bank of two, it fills only the two that exist, each with the
  // current state.
  plug.MakeDefaultPreset("Empty", 5);
  EXPECT_TRUE(plug.GetPreset(0)->mInitialized);
  EXPECT_TRUE(plug.GetPreset(1)->mInitialized);
  EXPECT_STREQ(plug.GetPresetName(1), "Empty");

  plug.mState = 42;
  // The current preset, 0, takes the present state 42 and the new name.
  plug.ModifyCurrentPreset("Loud");
  EXPECT_STREQ(plug.GetPresetName(0), "Loud");
  plug.ModifyCurrentPreset(""); // an empty name keeps the old one
  EXPECT_STREQ(plug.GetPresetName(0), "Loud");

  plug.mState = 1;
  // Restoring by name finds preset 0, reads 42 back into mState, makes it current and runs
  // OnRestoreState once.
  ASSERT_TRUE(plug.RestorePreset("Loud"));
  EXPECT_EQ(plug.mState, 42);
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(plug.mRestores, 1);

  // A chunk the reader does not recognise (position 0 back) is a failure: the
  // preset does not become current and the editor is not told.
  plug.GetPreset(1)->mChunk.Clear();
  // With only a tag that is not "TEST", UnserializeState returns its start position unchanged.
  plug.GetPreset(1)->mChunk.PutTag("JUNK");
  EXPECT_FALSE(plug.RestorePreset(1));
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(plug.mRestores, 1);
  EXPECT_FALSE(plug.RestorePreset("missing"));
}

// A state that cannot be produced leaves no half-written chunk behind: the
// preset is made with its name and restores nothing.
TEST(IPlugAPIBase, DefaultPresetWithoutAStateHasNoChunk)
{
  TestPlug plug(2);
  // SerializeState will now write the tag and then fail.
  plug.mFailSave = true;
  plug.MakeDefaultPreset("Unsaved", 1);
  EXPECT_TRUE(plug.GetPreset(0)->mInitialized);
  EXPECT_STREQ(plug.GetPresetName(0), "Unsaved");
  EXPECT_EQ(plug.GetPreset(0)->mChunk.Size(), 0);
  plug.mState = 5;
  // With an empty chunk the restore fails, and mState keeps 5.
  EXPECT_FALSE(plug.RestorePreset(0));
  EXPECT_EQ(plug.mState, 5);
}

TEST(IPlugAPIBase, PresetBankRoundTrip)
{
  TestPlug source(2);
  source.mState = 7;
  // Each call fills the next uninitialised preset: 7 goes to preset 0 and 9 to preset 1.
  source.MakeDefaultPreset("first", 1);
  source.mState = 9;
  // 0xE9 on its own is not valid UTF-8, and the bank has to carry those name bytes unchanged.
  source.MakeDefaultPreset("Caf\xE9", 1);
  IByteChunk bank;
  ASSERT_TRUE(source.SerializePresets(bank));

  TestPlug target(2);
  // On success the position just past the bank is returned, which here is the whole chunk.
  EXPECT_EQ(target.UnserializePresets(bank, 0), bank.Size());
  EXPECT_STREQ(target.GetPresetName(0), "first");
  EXPECT_STREQ(target.GetPresetName(1), "Caf\xE9");
  EXPECT_TRUE(target.GetPreset(1)->mChunk.IsEqual(source.GetPreset(1)->mChunk));
  EXPECT_EQ(target.mState, 7) << "the current preset is applied last";

  IByteChunk cut;
  // Losing the last byte has to fail the whole bank with -1.
  cut.PutBytes(bank.GetData(), bank.Size() - 1);
  TestPlug partial(2);
  EXPECT_EQ(partial.UnserializePresets(cut, 0), -1);
}

TEST(IPlugAPIBase, DefaultProcessingPassesThrough)
{
  TestPlug plug;
  double inL[3] = {1, 2, 3}, inR[3] = {4, 5, 6}, outL[3] = {}, outR[3] = {};
  double* inputs[] = {inL, inR};
  double* outputs[] = {outL, outR};
  // The default ProcessBlock copies each input channel to the matching output channel.
  plug.ProcessBlock(inputs, outputs, 3);
  EXPECT_EQ(outL[2], 3);
  EXPECT_EQ(outR[0], 4);

  // Ranges are clamped to the two channels that exist. The second call disconnects channel 1
  // despite its huge count, and the output call with a negative start and INT_MAX still connects
  // both outputs.
  plug.SetChannelConnections(kInput, 0, 2, true);
  plug.SetChannelConnections(kInput, 1, 1000000, false);
  plug.SetChannelConnections(kOutput, -5, 2147483647, true);
  EXPECT_TRUE(plug.IsChannelConnected(kInput, 0));
  EXPECT_FALSE(plug.IsChannelConnected(kInput, 1));
  EXPECT_FALSE(plug.IsChannelConnected(kInput, 2));
  EXPECT_EQ(plug.NChannelsConnected(kOutput), 2);
}

TEST(CreationLock, ConstructionsDoNotOverlap)
{
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  auto create = [&] {
    for (int i = 0; i < 20; ++i)
    {
      auto plug = CreateUnderLock([&] {
        // The counter is above zero only if two factories run at once, which the lock must
        // prevent. The sleep below widens the window for an overlap.
        if (inside.fetch_add(1) != 0) overlaps++;
        auto made = std::make_unique<TestPlug>();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside.fetch_sub(1);
        return made;
      });
      EXPECT_NE(plug, nullptr);
    }
  };
  std::thread a(create), b(create);
  a.join();
  b.join();
  EXPECT_EQ(overlaps.load(), 0);

  // Released on a throwing path too.
  EXPECT_THROW(CreateUnderLock([]() -> int { throw std::runtime_error("no memory"); }), std::runtime_error);
  // Another thread can take the lock only if the throwing path released it.
  std::thread other([] { EXPECT_TRUE(GetPlugCreationLock().try_lock()); GetPlugCreationLock().unlock(); });
  other.join();
}
} // namespace

#include "framework/core/IdleTimerPacer.h"

namespace
{
TEST(IdleTimerPacer, TicksAtMostEveryTwentyMilliseconds)
{
  using std::chrono::milliseconds;
  IdleTimerPacer pacer;
  // A zero time point is the start, and each poll is an offset from it in milliseconds.
  const IdleTimerPacer::Clock::time_point t0{};
  // A tick is due at 0 and not again until 20 ms after the last due tick: 39 is only 19 ms after
  // 20, 100 is due, and 120 is exactly 20 ms after 100.
  const std::pair<int, bool> polls[] = {{0, true}, {5, false}, {19, false}, {20, true}, {39, false},
                                         {100, true}, {101, false}, {120, true}};
  for (const auto& [ms, due] : polls) EXPECT_EQ(pacer.Due(t0 + milliseconds(ms)), due) << ms;
}
} // namespace
