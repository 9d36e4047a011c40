/*
 * Checks how IPlugVST3ProcessorBase lays out VST3 audio and event buses on a wrapped plug-in and
 * how it answers a host's speaker arrangement proposals. Each test builds a CBusOwner, which wraps
 * a fresh IPlugVST3 around a "2-2" IPlugAPIBase and counts channel disconnects. It then builds a
 * processor base from a parsed channel I/O string and calls Initialize(owner) first, because every
 * bus query goes through the owner's component. Later calls such as SetBusArrangements take the
 * same owner, whose host id decides whether an accepted proposal rebuilds the buses. Bus names are
 * read back through Narrow, which keeps only the low byte of each code unit.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/source/fstring.h"
#include "formats/vst3/IPlugVST3ProcessorBase.h"
#include "framework/vst3/IPlugVST3.h"
#include "plugin/HostId.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace velmora::vst3 {
namespace {

using namespace Steinberg;

// Copies a null-terminated VST3 string into std::string by casting each code unit to char, so only
// plain ASCII names compare as written; the input must carry its terminator.
std::string Narrow(const Vst::TChar* text)
{
  std::string out;
  for (; *text; ++text)
    out.push_back(static_cast<char>(*text));
  return out;
}

// Test owner that the processor base talks to: it hands out the wrapped component and reports a
// settable host id. Instead of touching channels, it counts DisconnectAllChannels calls so tests
// can check how often the bus code asks for them.
class CBusOwner : public IVST3BusOwner
{
public:
  // owned takes over the reference the new wrapper starts with, so mPlug holds the only count and
  // the wrapper goes away with the owner.
  CBusOwner() : mPlug(owned(new IPlugVST3(MakePlug(), nullptr))) {}

  // Gives the wrapped plug-in the same "2-2" channel string that MakeSetup uses by default.
  static std::unique_ptr<IPlugAPIBase> MakePlug()
  {
    IPlugConfig config;
    config.channelIOStr = "2-2";
    return std::make_unique<IPlugAPIBase>(config, kAPITest);
  }
  SingleComponentEffect& GetComponent() override { return *mPlug; }
  int GetHostId() const override { return mHostId; }
  void DisconnectAllChannels() override { ++mDisconnects; }

  // Reads audio bus info only; a failed getBusInfo is recorded as a test failure, but the zeroed
  // info is still returned, so later checks see empty fields rather than stale data.
  Vst::BusInfo Info(Vst::BusDirection dir, int32 index)
  {
    Vst::BusInfo info{};
    EXPECT_EQ(mPlug->getBusInfo(Vst::kAudio, dir, index, info), kResultTrue);
    return info;
  }
  int32 Count(Vst::MediaType type, Vst::BusDirection dir) { return mPlug->getBusCount(type, dir); }

  IPtr<IPlugVST3> mPlug;
  // Stays -1 until a test sets a kHost value or a LookUpHost result before calling
  // SetBusArrangements.
  int mHostId = -1;
  // One SetBusArrangements call is expected to raise this to exactly 1.
  int mDisconnects = 0;
};

// A parse failure fails the test with the offending string shown, and whatever was parsed is still
// returned.
std::vector<IOConfig> Configs(const char* io)
{
  std::vector<IOConfig> configs;
  EXPECT_TRUE(ParseChannelIOStr(io, configs)) << io;
  return configs;
}

// Only the channel string varies here; plug type 0 and both flags false are fixed, unlike the MIDI
// test, which passes kPlugTypeMIDIEffect and true for both.
IPlugVST3ProcessorBase MakeSetup(const char* io = "2-2")
{
  return IPlugVST3ProcessorBase(Configs(io), 0, false, false);
}

TEST(BusSetup, InitializeMakesOneStereoMainBusEachWay)
{
  CBusOwner owner;
  IPlugVST3ProcessorBase setup = MakeSetup();
  setup.Initialize(owner);
  ASSERT_EQ(owner.Count(Vst::kAudio, Vst::kInput), 1);
  ASSERT_EQ(owner.Count(Vst::kAudio, Vst::kOutput), 1);
  EXPECT_EQ(owner.Count(Vst::kEvent, Vst::kInput), 0);
  EXPECT_EQ(owner.Count(Vst::kEvent, Vst::kOutput), 0);
  // Names give the 1-based bus number and the 1-based channel range the bus covers, so a stereo
  // first bus reads "(1-2)" in both directions.
  for (auto [dir, name] : {std::pair{Vst::kInput, "Input 1 (1-2)"}, std::pair{Vst::kOutput, "Output 1 (1-2)"}})
  {
    const Vst::BusInfo info = owner.Info(dir, 0);
    EXPECT_EQ(Narrow(info.name), name);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, Vst::kMain);
    EXPECT_EQ(info.flags, static_cast<uint32>(Vst::BusInfo::kDefaultActive));
    // Zeroed first, so an arrangement that is never written fails the kStereo check.
    Vst::SpeakerArrangement arr = 0;
    EXPECT_EQ(owner.mPlug->getBusArrangement(dir, 0, arr), kResultTrue);
    EXPECT_EQ(arr, Vst::SpeakerArr::kStereo);
  }
}

TEST(BusSetup, InitializeNamesChannelRangesAcrossBuses)
{
  // The configuration with most input buses wins, the later one on a tie.
  CBusOwner owner;
  // Input bus counts are 1, 2 and 2, so the second and third entries tie and "2.2-2.1" is chosen.
  // Input bus 2 then covers channels 3-4. Its outputs "2.1" give output bus 2 a single channel,
  // named "(3-3)".
  IPlugVST3ProcessorBase setup = MakeSetup("1-1 2.1-2 2.2-2.1");
  setup.Initialize(owner);
  ASSERT_EQ(owner.Count(Vst::kAudio, Vst::kInput), 2);
  EXPECT_EQ(Narrow(owner.Info(Vst::kInput, 0).name), "Input 1 (1-2)");
  EXPECT_EQ(Narrow(owner.Info(Vst::kInput, 1).name), "Input 2 (3-4)");
  // Buses after the first are aux buses with no flags, unlike the default-active main bus.
  EXPECT_EQ(owner.Info(Vst::kInput, 1).busType, Vst::kAux);
  EXPECT_EQ(owner.Info(Vst::kInput, 1).flags, 0u);
  ASSERT_EQ(owner.Count(Vst::kAudio, Vst::kOutput), 2);
  EXPECT_EQ(Narrow(owner.Info(Vst::kOutput, 1).name), "Output 2 (3-3)");
  EXPECT_EQ(owner.Info(Vst::kOutput, 1).channelCount, 1);
}

TEST(BusSetup, MidiEffectWithoutOutputsGetsDummyOutput)
{
  CBusOwner owner;
  // A single empty IOConfig means no audio buses at all. The two true flags go with the one event
  // bus in each direction that is checked below.
  IPlugVST3ProcessorBase setup({IOConfig{}}, IPlugVST3ProcessorBase::kPlugTypeMIDIEffect, true, true);
  setup.Initialize(owner);
  // Even with no outputs configured, one audio output bus must exist, and it is not active by
  // default (flags 0).
  ASSERT_EQ(owner.Count(Vst::kAudio, Vst::kOutput), 1);
  EXPECT_EQ(Narrow(owner.Info(Vst::kOutput, 0).name), "Dummy Output");
  EXPECT_EQ(owner.Info(Vst::kOutput, 0).flags, 0u);
  EXPECT_EQ(owner.Count(Vst::kEvent, Vst::kInput), 1);
  EXPECT_EQ(owner.Count(Vst::kEvent, Vst::kOutput), 1);
}

// One host proposal: one speaker arrangement per input and per output bus, and whether the
// processor should accept it.
struct SProposal
{
  const char* mName;
  std::vector<Vst::SpeakerArrangement> mIns, mOuts;
  bool mFits;
};

TEST(BusSetup, ProposalsFitOnlyTwoChannelsEachWay)
{
  // Only one two-channel bus in each direction fits; which pair of speakers is used does not
  // matter, as the "other pair" case shows.
  const SProposal cases[] = {
    {"stereo", {Vst::SpeakerArr::kStereo}, {Vst::SpeakerArr::kStereo}, true},
    {"other pair", {Vst::SpeakerArr::kStereoSurround}, {Vst::SpeakerArr::kStereoCenter}, true},
    {"mono", {Vst::SpeakerArr::kMono}, {Vst::SpeakerArr::kMono}, false},
    {"mono in", {Vst::SpeakerArr::kMono}, {Vst::SpeakerArr::kStereo}, false},
    {"two input buses", {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo}, {Vst::SpeakerArr::kStereo}, false},
    {"no output bus", {Vst::SpeakerArr::kStereo}, {}, false},
    {"5.1", {Vst::SpeakerArr::k51}, {Vst::SpeakerArr::k51}, false},
  };
  for (const SProposal& proposal : cases)
  {
    // Each proposal is repeated under the uninitialised, unknown and several named host ids, to
    // show the fit decision does not depend on the host.
    for (int host : {int{kHostUninit}, int{kHostUnknown}, int{kHostReaper}, int{kHostArdour}, int{kHostMixbus32C}})
    {
      SCOPED_TRACE(std::string(proposal.mName) + " host " + std::to_string(host));
      CBusOwner owner;
      owner.mHostId = host;
      IPlugVST3ProcessorBase setup = MakeSetup();
      setup.Initialize(owner);
      // Copies are taken because the calls take non-const pointers; an empty vector passes data()
      // with a count of 0.
      auto ins = proposal.mIns;
      auto outs = proposal.mOuts;
      // Expects the index of the matching IOConfig, 0 for the single "2-2" entry, or -1 when
      // nothing fits.
      EXPECT_EQ(setup.FindMatchingIOConfig(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                           static_cast<int32>(outs.size())),
                proposal.mFits ? 0 : -1);
      EXPECT_EQ(setup.SetBusArrangements(owner, ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                         static_cast<int32>(outs.size())),
                proposal.mFits);
      // Every call, refused or not, leaves the channels to be connected again.
      EXPECT_EQ(owner.mDisconnects, 1);
      // One bus in each direction remains whatever the answer, so a refused proposal does not
      // strip the buses.
      EXPECT_EQ(owner.Count(Vst::kAudio, Vst::kInput), 1);
      EXPECT_EQ(owner.Count(Vst::kAudio, Vst::kOutput), 1);
    }
  }
}

TEST(BusSetup, AcceptedProposalRebuildsBusesWithProposedArrangement)
{
  CBusOwner owner;
  IPlugVST3ProcessorBase setup = MakeSetup();
  setup.Initialize(owner);
  // Two different stereo layouts, so the test can tell that each direction takes its own proposed
  // value.
  Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereoSurround, out = Vst::SpeakerArr::kStereoSide;
  ASSERT_TRUE(setup.SetBusArrangements(owner, &in, 1, &out, 1));
  Vst::SpeakerArrangement arr = 0;
  owner.mPlug->getBusArrangement(Vst::kInput, 0, arr);
  EXPECT_EQ(arr, Vst::SpeakerArr::kStereoSurround);
  owner.mPlug->getBusArrangement(Vst::kOutput, 0, arr);
  EXPECT_EQ(arr, Vst::SpeakerArr::kStereoSide);
  // Rebuilding keeps the original names and the default-active flag.
  EXPECT_EQ(Narrow(owner.Info(Vst::kInput, 0).name), "Input 1 (1-2)");
  EXPECT_EQ(Narrow(owner.Info(Vst::kOutput, 0).name), "Output 1 (1-2)");
  EXPECT_EQ(owner.Info(Vst::kOutput, 0).flags, static_cast<uint32>(Vst::BusInfo::kDefaultActive));
}

TEST(BusSetup, ArdourAndMixbusKeepTheirBuses)
{
  // The ids come from the names these hosts report, not from the wrapper.
  for (const char* hostName : {"Ardour", "Mixbus32C"})
  {
    CBusOwner owner;
    owner.mHostId = LookUpHost(hostName);
    IPlugVST3ProcessorBase setup = MakeSetup();
    setup.Initialize(owner);
    Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereoSurround, out = Vst::SpeakerArr::kStereoSurround;
    // For these hosts the proposal is still accepted, but the input bus keeps its stereo
    // arrangement instead of the proposed one.
    EXPECT_TRUE(setup.SetBusArrangements(owner, &in, 1, &out, 1));
    Vst::SpeakerArrangement arr = 0;
    owner.mPlug->getBusArrangement(Vst::kInput, 0, arr);
    EXPECT_EQ(arr, Vst::SpeakerArr::kStereo) << hostName;
  }
}

TEST(BusSetup, BusNamesAreBoundedToTheSDKField)
{
  // Filled with 'x' first, so a missing terminator would show up as leftover characters.
  Vst::String128 name;
  for (auto& c : name)
    c = 'x';
  // A 300-character name is cut to 127 characters plus the terminator, the size of String128; the
  // bus and channel numbers that would follow no longer fit and are dropped.
  IPlugVST3ProcessorBase::MakeBusName(name, std::string(300, 'A').c_str(), 1, 1, 2);
  EXPECT_EQ(name[IPlugVST3ProcessorBase::kBusNameSize - 1], 0);
  EXPECT_EQ(Narrow(name), std::string(127, 'A'));
}

} // namespace
} // namespace velmora::vst3
