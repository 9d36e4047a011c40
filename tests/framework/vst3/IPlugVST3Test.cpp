// The VST3 wrapper around a small recording plug-in, driven directly through
// its SDK interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/testing/TestEditorUI.h"
#include "framework/testing/TestHost.h"
#include "framework/vst3/IPlugVST3.h"
#include "framework/vst3/VST3Strings.h"
#include "parameters/IParam.h"
#include "public.sdk/source/common/memorystream.h"
#include "tools/vst3host/HostObjects.h"
#include "support/ParameterKinds.h"
#include "support/RecordingTestPlug.h"

namespace velmora::vst3 {
namespace {

using namespace Steinberg;
using vst3host::CParameterChanges;
using vst3host::CRecordingComponentHandler;
using vst3host::CTestHostApplication;
using vst3host::CTestRunLoop;
using vst3host::SParamPoint;

// Three parameters with chunk state. The tests expect the saved state to be this chunk followed by
// a four-byte bypass flag, so each size check below is 4 + 3 * 8 + 4 = 32 bytes.
IPlugConfig TestConfig()
{
  IPlugConfig config;
  config.nParams = 3;
  config.channelIOStr = "2-2";
  config.pluginName = "Tester";
  config.plugDoesChunks = true;
  return config;
}

// A recording plug-in whose hooks the tests switch through its public flags. Each hook can throw.
// A host change on parameter 1 makes the plug-in move parameter 0. A gain above 20 reports a
// latency.
class CTestPlug : public CRecordingTestPlug
{
public:
  CTestPlug() : CRecordingTestPlug(TestConfig(), kAPIVST3, "Gain", "dB") {}

  // A host that gives no name is unknown.
  int LookUpHostId(const char* name) const override { return *name ? CRecordingTestPlug::LookUpHostId(name) : 0; }

  // Each call is recorded with the value the parameter already holds, so tests can see that the
  // stored value was updated before this handler ran.
  void OnParamChange(int idx, EParamSource source, int) override
  {
    if (mThrowEverywhere)
      throw std::runtime_error("no change");
    mCalls.push_back({idx, source, GetParam(idx)->Value()});
    // This stays true once any change arrives after a block has run. The delivery test expects it
    // to stay false, because queued changes are delivered before the block.
    mSawBlockBeforeChange = mSawBlockBeforeChange || mBlocks > 0;
    // Only host-sourced changes trigger the replies below.
    if (source != kHost)
      return;
    if (idx == 1) // a host change the plug-in answers by changing other parameters
    {
      SetParameterValue(0, 0.75);
      if (mAlsoSetReadOnly)
        SetParameterValue(2, 1.0);
    }
    // Example: a block carrying normalised 1.0 for the gain gives 24.0. That is above 20, so the
    // plug-in reports 123 samples of latency from inside the block, which the latency tests rely
    // on.
    if (idx == 0 && GetParam(0)->Value() > 20.0)
      SetLatency(123);
  }

  // Counts only resets that did not throw. With mThrowEverywhere set, this hook makes set-up and
  // activation fail.
  void OnReset() override
  {
    if (mThrowEverywhere)
      throw std::bad_alloc();
    ++mResets;
  }

  // The layout is the four-byte tag, then one double per parameter from GetStateValue, which is 28
  // bytes for three parameters. The tests expect the wrapper's bypass flag after these bytes.
  bool SerializeState(IByteChunk& chunk) const override
  {
    if (mThrowOnSave)
      throw std::runtime_error("no state");
    chunk.PutTag("TST1");
    for (int i = 0; i < NParams(); ++i)
      chunk.PutDouble(GetStateValue(i));
    return true;
  }

  // Returns the position after what it read. It returns pos unchanged when the tag is absent, and
  // -1 when a double runs past the end. A 10-byte stream has the tag but only six bytes of the
  // first double, so it gives -1.
  int UnserializeState(const IByteChunk& chunk, int pos) override
  {
    if (mThrowEverywhere)
      throw std::runtime_error("no load");
    if (!chunk.HasTag("TST1", pos))
      return pos;
    pos += 4;
    // All three doubles are read before any parameter is set, so a chunk that ends early leaves
    // every parameter as it was.
    double values[3];
    for (double& value : values)
      if ((pos = chunk.GetDouble(value, pos)) < 0)
        return -1;
    for (int i = 0; i < NParams(); ++i)
      GetParam(i)->Set(values[i]);
    OnParamReset(kPresetRecall);
    return pos;
  }

  // Set in OnParamChange. It remains false as long as every change arrives before the first block.
  bool mSawBlockBeforeChange = false;
  bool mThrowOnSave = false;
  // Makes OnParamChange, OnReset and UnserializeState throw, which covers each entry point the
  // exception test drives.
  bool mThrowEverywhere = false;
  // When set, a host change on parameter 1 also writes the read-only parameter 2. This shows how
  // such a write made inside a block reaches the host.
  bool mAlsoSetReadOnly = false;
};

// Holds one wrapper around a CTestPlug, wired to a test host application and a recording component
// handler. Tests call Make again to change the host name or to offer a run loop.
class IPlugVST3Test : public ::testing::Test
{
protected:
  void SetUp() override { Make("Test Host"); }

  // Any earlier wrapper is terminated first, with its handler cleared. Its host application is
  // released only afterwards, when mApp is reassigned. The wrapper takes ownership of the plug-in,
  // and mPlug only points at it until the next Make.
  void Make(const std::string& hostName, CTestRunLoop* runLoop = nullptr)
  {
    if (mWrapper)
    {
      mWrapper->setComponentHandler(nullptr);
      mWrapper->terminate();
    }
    auto plug = std::make_unique<CTestPlug>();
    mPlug = plug.get();
    mWrapper = owned(new IPlugVST3(std::move(plug), nullptr));
    mApp = std::make_unique<CTestHostApplication>(hostName, runLoop);
    ASSERT_EQ(mWrapper->initialize(mApp.get()), kResultOk);
    mHandler.mProcessor = mWrapper;
    mWrapper->setComponentHandler(&mHandler);
  }

  // Terminates unconditionally, so every test must leave a wrapper in mWrapper. That is why tests
  // that drop or terminate theirs call Make again at the end.
  void TearDown() override
  {
    mWrapper->setComponentHandler(nullptr);
    mWrapper->terminate();
  }

  // Sets the block limit and the sample format, then activates. Blocks longer than maxBlock are
  // expected to be split by the wrapper.
  void Prepare(int maxBlock = 64, int32 sampleSize = Vst::kSample64)
  {
    Vst::ProcessSetup setup{Vst::kRealtime, sampleSize, maxBlock, 48000.0};
    ASSERT_EQ(mWrapper->setupProcessing(setup), kResultOk);
    ASSERT_EQ(mWrapper->setActive(true), kResultOk);
  }

  // One block of `n` samples, 64-bit, input channel c = c + 1 + i / 1000.
  tresult Process(int n, const std::vector<SParamPoint>& params = {}, int inChannels = 2,
                  std::vector<std::vector<double>>* outputs = nullptr)
  {
    // Example: channel 1, sample 3 holds 2.003. The tests expect outputs equal to twice these
    // inputs.
    std::vector<std::vector<double>> in(static_cast<size_t>(inChannels), std::vector<double>(static_cast<size_t>(n)));
    for (size_t c = 0; c < in.size(); ++c)
      for (int i = 0; i < n; ++i)
        in[c][static_cast<size_t>(i)] = static_cast<double>(c) + 1.0 + i / 1000.0;
    // The output is pre-filled with -7.0, so any sample the wrapper never writes stands out.
    std::vector<std::vector<double>> out(2, std::vector<double>(static_cast<size_t>(n), -7.0));
    std::vector<double*> inPtrs, outPtrs;
    for (auto& channel : in)
      inPtrs.push_back(channel.data());
    for (auto& channel : out)
      outPtrs.push_back(channel.data());
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = inChannels;
    inBus.channelBuffers64 = inPtrs.data();
    outBus.numChannels = 2;
    outBus.channelBuffers64 = outPtrs.data();
    CParameterChanges inChanges, outChanges;
    for (const SParamPoint& point : params)
      inChanges.Add(point);
    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = n;
    // With inChannels 0 the block carries no input bus at all, rather than an empty one.
    data.numInputs = inChannels > 0 ? 1 : 0;
    data.inputs = inChannels > 0 ? &inBus : nullptr;
    data.numOutputs = 1;
    data.outputs = &outBus;
    data.inputParameterChanges = &inChanges;
    data.outputParameterChanges = &outChanges;
    const tresult result = mWrapper->process(data);
    // The points are copied out because outChanges goes away when this call returns.
    mOutputChanges = outChanges.Points();
    if (outputs)
      *outputs = out;
    return result;
  }

  // Returns the exact bytes getState wrote, chunk and bypass flag together, so tests can compare
  // or patch them.
  std::vector<uint8_t> Save()
  {
    MemoryStream stream;
    EXPECT_EQ(mWrapper->getState(&stream), kResultOk);
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
  }

  // Wraps the given bytes in a memory stream and returns setState's result as it is.
  tresult Restore(std::vector<uint8_t> bytes)
  {
    MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));
    return mWrapper->setState(&stream);
  }

  // Restarts whose flags include `flag`.
  int CountRestarts(int32 flag) const
  {
    // Example: with restarts {kLatencyChanged, kLatencyChanged | kParamValuesChanged}, this counts
    // 2 for kLatencyChanged and 1 for kParamValuesChanged.
    return static_cast<int>(std::count_if(mHandler.mRestarts.begin(), mHandler.mRestarts.end(),
                                          [flag](int32 flags) { return (flags & flag) != 0; }));
  }

  // Declared first so it is destroyed last, after the wrapper that may hold a timer on it.
  CTestRunLoop mRunLoop; // offered to the wrapper by Make("...", &mRunLoop)
  std::unique_ptr<CTestHostApplication> mApp;
  CRecordingComponentHandler mHandler;
  // Declared after the handler and the application, so it is released before either of them.
  IPtr<IPlugVST3> mWrapper;
  // Does not own the plug-in; the wrapper does.
  CTestPlug* mPlug = nullptr;
  // The output parameter changes of the most recent Process call.
  std::vector<SParamPoint> mOutputChanges;
};

// Reads a String128 field of up to 128 UTF-16 units.
std::string Text(const Vst::TChar* text)
{
  return FieldToUTF8(text, 128);
}

TEST_F(IPlugVST3Test, ExportsParametersByIndexAndABypass)
{
  // The three plug-in parameters plus the wrapper's bypass.
  ASSERT_EQ(mWrapper->getParameterCount(), 4);
  struct SExpected
  {
    const char* mTitle;
    const char* mUnits;
    int32 mSteps;
    int32 mFlags;
    double mDefault;
  };
  const SExpected expected[] = {
    {"Gain", "dB", 0, Vst::ParameterInfo::kCanAutomate, 0.5},
    {"Mode", "", 2, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList, 0.5},
    {"Scale", "", 0, Vst::ParameterInfo::kIsReadOnly, 0.2},
  };
  // For plug-in parameters, the index and the id are the same number.
  for (int32 i = 0; i < 3; ++i)
  {
    Vst::ParameterInfo info;
    ASSERT_EQ(mWrapper->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<Vst::ParamID>(i));
    EXPECT_EQ(Text(info.title), expected[i].mTitle);
    EXPECT_EQ(Text(info.units), expected[i].mUnits);
    EXPECT_EQ(info.stepCount, expected[i].mSteps) << i;
    EXPECT_EQ(info.flags, expected[i].mFlags) << i;
    EXPECT_NEAR(info.defaultNormalizedValue, expected[i].mDefault, 1e-12) << i;
  }
  Vst::ParameterInfo bypass;
  ASSERT_EQ(mWrapper->getParameterInfo(3, bypass), kResultOk);
  EXPECT_EQ(bypass.id, IPlugVST3::kBypassParamID);
  // The bypass is listed at index 3, but its id lies apart from the plug-in's ids 0 to 2.
  EXPECT_GE(bypass.id, 10u);
  EXPECT_TRUE(bypass.flags & Vst::ParameterInfo::kIsBypass);
  EXPECT_EQ(bypass.stepCount, 1);
  Vst::ParameterInfo none;
  // Index 4 is past the bypass, so the call is refused.
  EXPECT_EQ(mWrapper->getParameterInfo(4, none), kInvalidArgument);
}

// Stepped parameters of every range a plug-in may declare: the step count
// the host reads gives it one position for each value, and a block that
// carries a position sets the value in its place, lowest to highest.
TEST(VST3ParameterKindsTest, EveryStepOfEveryRangeIsAPositionOfTheHost)
{
  using parameter_kinds::kNumParameterKinds;
  using parameter_kinds::kParameterKinds;
  // Keeps the test configuration's other fields but replaces the parameter count with one per
  // kind.
  IPlugConfig config = TestConfig();
  config.nParams = kNumParameterKinds;
  auto plug = std::make_unique<IPlugAPIBase>(config, kAPIVST3);
  parameter_kinds::InitParameterKinds(*plug);
  // This reference stays valid after the move, because the wrapper now owns the same object.
  IPlugAPIBase& held = *plug;
  IPtr<IPlugVST3> wrapper = owned(new IPlugVST3(std::move(plug), nullptr));
  CTestHostApplication app("Test Host", nullptr);
  ASSERT_EQ(wrapper->initialize(&app), kResultOk);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 64, 48000.0};
  ASSERT_EQ(wrapper->setupProcessing(setup), kResultOk);
  ASSERT_EQ(wrapper->setActive(true), kResultOk);
  std::vector<double> left(64), right(64);
  double* channels[2] = {left.data(), right.data()};
  // Runs one 64-sample block whose only change sets `id` to `value` at offset 0. The input and
  // output share one bus, so the block is processed in place.
  const auto block = [&](Vst::ParamID id, double value) {
    Vst::AudioBusBuffers bus;
    bus.numChannels = 2;
    bus.channelBuffers64 = channels;
    CParameterChanges changes;
    changes.Add({id, 0, value});
    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = 64;
    data.numInputs = 1;
    data.inputs = &bus;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputParameterChanges = &changes;
    return wrapper->process(data);
  };
  for (int i = 0; i < kNumParameterKinds; ++i)
  {
    SCOPED_TRACE(kParameterKinds[i].mName);
    const std::vector<double> values = parameter_kinds::ParameterKindValues(kParameterKinds[i]);
    Vst::ParameterInfo info;
    ASSERT_EQ(wrapper->getParameterInfo(i, info), kResultOk);
    ASSERT_EQ(info.stepCount, static_cast<int32>(values.size()) - 1);
    for (int32 k = 0; k <= info.stepCount; ++k)
    {
      // Example: three values give stepCount 2 and positions 0, 0.5 and 1. These must land on
      // values[0], values[1] and values[2], both through the conversion and through a block.
      const double position = static_cast<double>(k) / info.stepCount;
      EXPECT_NEAR(wrapper->normalizedParamToPlain(static_cast<Vst::ParamID>(i), position), values[size_t(k)], 1e-12) << k;
      ASSERT_EQ(block(static_cast<Vst::ParamID>(i), position), kResultOk);
      EXPECT_NEAR(held.GetParam(i)->Value(), values[size_t(k)], 1e-12) << k;
    }
  }
  // Deactivated and terminated by hand, since this test does not use the fixture.
  wrapper->setActive(false);
  wrapper->terminate();
}

TEST_F(IPlugVST3Test, ConvertsValuesAndTexts)
{
  Vst::String128 text;
  // Normalised 1.0 on the two-step list is its last entry.
  ASSERT_EQ(mWrapper->getParamStringByValue(1, 1.0, text), kResultOk);
  EXPECT_EQ(Text(text), "Processing");
  // The gain reads -12.0 at 0.25 and 12.0 at 0.75. Other tests show 0 at the default 0.5 and 24 at
  // 1.0.
  ASSERT_EQ(mWrapper->getParamStringByValue(0, 0.25, text), kResultOk);
  EXPECT_EQ(Text(text), "-12.0");
  ASSERT_EQ(mWrapper->getParamStringByValue(IPlugVST3::kBypassParamID, 1.0, text), kResultOk);
  EXPECT_EQ(Text(text), "On");
  // An id the wrapper does not export is refused.
  EXPECT_EQ(mWrapper->getParamStringByValue(99, 0.0, text), kInvalidArgument);

  struct SCase
  {
    Vst::ParamID mId;
    const char* mText;
    double mNormalized;
  };
  for (const SCase& c : {SCase{0, "-12", 0.25}, SCase{0, "0k012", 0.75}, SCase{1, "Idle", 0.5},
                         SCase{1, "idle", 0.0}, SCase{2, "0k0015", 0.4}, SCase{2, "1k5", 1.0}})
  {
    Vst::String128 wide;
    UTF8ToField(c.mText, wide, 128);
    Vst::ParamValue value = -1.0;
    ASSERT_EQ(mWrapper->getParamValueByString(c.mId, wide, value), kResultOk) << c.mText;
    EXPECT_NEAR(value, c.mNormalized, 1e-9) << c.mText;
  }
  // At the worked point the two conversions invert each other: 0.75 gives 12 and 12 gives 0.75.
  EXPECT_NEAR(mWrapper->normalizedParamToPlain(0, 0.75), 12.0, 1e-9);
  EXPECT_NEAR(mWrapper->plainParamToNormalized(0, 12.0), 0.75, 1e-9);
}

TEST_F(IPlugVST3Test, IdentifiesHostAndRunsTheResetPassAtInitialize)
{
  // "Test Host" gives host id 1. The override above would turn an empty name into 0.
  EXPECT_EQ(mPlug->GetHost(), 1);
  // Initialize runs one reset pass, with one kReset call per parameter.
  ASSERT_EQ(mPlug->mCalls.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(mPlug->mCalls[static_cast<size_t>(i)].mSource, kReset);
  // Rebuilding with another host name changes the id the plug-in reports.
  Make("FL Studio");
  EXPECT_EQ(mPlug->GetHost(), 7);
}

TEST_F(IPlugVST3Test, DeliversEachQueuesLastValueBeforeTheBlock)
{
  Prepare();
  mPlug->mCalls.clear();
  // The gain carries two points, and only its last, 0.25 at offset 10, is delivered (as -12.0), in
  // a single call before the block runs.
  ASSERT_EQ(Process(32, {{0, 0, 0.1}, {0, 10, 0.25}, {2, 5, 1.0}}), kResultOk);
  // Parameter 2 is read-only for the host: its change is dropped before the
  // value is stored.
  ASSERT_EQ(mPlug->mCalls.size(), 1u);
  EXPECT_EQ(mPlug->mCalls[0], (SCall{0, kHost, -12.0}));
  EXPECT_EQ(mPlug->GetParam(2)->Value(), 1.0);
  EXPECT_FALSE(mPlug->mSawBlockBeforeChange);
  EXPECT_EQ(mPlug->mBlocks, 1);
  // Out-of-range values from a host are dropped.
  ASSERT_EQ(Process(32, {{0, 0, 1.5}}), kResultOk);
  EXPECT_EQ(mPlug->mCalls.size(), 1u);
}

TEST_F(IPlugVST3Test, ControllerWritesReachTheOpenEditor)
{
  TestEditorUI editor;
  mPlug->SetHasUI(true);
  mPlug->mMakeGraphicsFunc = [&] { return editor.MakeView(); };
  ASSERT_TRUE(mPlug->OpenUI());
  // Drops what the editor recorded while opening, so only the write below is checked.
  editor.mDelegateValues.clear();
  // A controller write reaches the open editor as the same normalised value.
  EXPECT_EQ(mWrapper->setParamNormalized(0, 0.3), kResultOk);
  EXPECT_EQ(editor.mDelegateValues, (std::vector<std::pair<int, double>>{{0, 0.3}}));
  mPlug->CloseUI();
}

TEST_F(IPlugVST3Test, ReadOnlyParameterRefusesTheHostsWrites)
{
  TestEditorUI editor;
  mPlug->SetHasUI(true);
  mPlug->mMakeGraphicsFunc = [&] { return editor.MakeView(); };
  ASSERT_TRUE(mPlug->OpenUI());
  editor.mDelegateValues.clear();
  // The write is refused, and both the controller's copy and the processor's value of 1.0 stay as
  // they were.
  const double before = mWrapper->getParamNormalized(2);
  EXPECT_EQ(mWrapper->setParamNormalized(2, 1.0), kResultFalse);
  EXPECT_EQ(mWrapper->getParamNormalized(2), before);
  EXPECT_EQ(mPlug->GetParam(2)->Value(), 1.0);
  EXPECT_TRUE(editor.mDelegateValues.empty()) << "the editor follows a write the host was refused";
  mPlug->CloseUI();
}

TEST_F(IPlugVST3Test, PlugInChangesOfAReadOnlyParameterAreOneValueUpdatePerIdleTick)
{
  // Rebuilt with a run loop, so the wrapper has an idle timer that can flush parked updates.
  Make("Test Host", &mRunLoop);
  Prepare();
  mHandler.mEdits.clear();
  mHandler.mRestarts.clear();
  // On the UI thread: parked, then one restart for both from the next tick.
  mPlug->SetParameterValue(2, 0.5);
  mPlug->SetParameterValue(2, 0.6);
  EXPECT_TRUE(mHandler.mRestarts.empty());
  // The controller's copy already holds the newest value, even though the host has not yet been
  // told.
  EXPECT_NEAR(mWrapper->getParamNormalized(2), 0.6, 1e-12);
  mRunLoop.Fire();
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));
  // The second tick finds nothing parked and sends nothing.
  mRunLoop.Fire();
  EXPECT_EQ(mHandler.mRestarts.size(), 1u);
  EXPECT_TRUE(mHandler.mEdits.empty());

  // On the audio thread: an output parameter change, nothing else.
  mHandler.mRestarts.clear();
  // A host change on parameter 1 now makes the plug-in write parameter 0 to 0.75 and the read-only
  // parameter 2 to 1.0, both inside the block.
  mPlug->mAlsoSetReadOnly = true;
  ASSERT_EQ(Process(16, {{1, 0, 1.0}}), kResultOk);
  EXPECT_EQ(mOutputChanges, (std::vector<SParamPoint>{{0, 0, 0.75}, {2, 0, 1.0}}));
  // The block parked nothing, so this tick sends no value restart.
  mRunLoop.Fire();
  EXPECT_EQ(CountRestarts(Vst::kParamValuesChanged), 0);
  EXPECT_TRUE(mHandler.mEdits.empty());
}

TEST_F(IPlugVST3Test, PresetAndStateChangesReachTheHostOnTheNextIdleTick)
{
  Make("Test Host", &mRunLoop);
  mHandler.mRestarts.clear();
  // A restore, a preset notice and a read-only write all wait for the idle timer. Two ticks then
  // yield a single kParamValuesChanged, so the three requests are merged.
  ASSERT_EQ(Restore(Save()), kResultOk);
  mPlug->InformHostOfPresetChange();
  mPlug->SetParameterValue(2, 0.9);
  EXPECT_TRUE(mHandler.mRestarts.empty());
  mRunLoop.Fire();
  mRunLoop.Fire();
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));
  EXPECT_TRUE(mHandler.mEdits.empty());
}

TEST_F(IPlugVST3Test, EmptyBlockFlushesParameters)
{
  Prepare();
  mPlug->mCalls.clear();
  // A zero-sample block still delivers its parameter changes: normalised 1.0 reaches the plug-in
  // as 24.0. The plug-in's block itself never runs.
  ASSERT_EQ(Process(0, {{0, 0, 1.0}}), kResultOk);
  ASSERT_EQ(mPlug->mCalls.size(), 1u);
  EXPECT_EQ(mPlug->mCalls[0].mValue, 24.0);
  EXPECT_EQ(mPlug->mBlocks, 0);
}

TEST_F(IPlugVST3Test, PlugInChangesOnTheAudioThreadGoToOutputChanges)
{
  Prepare();
  mHandler.mEdits.clear();
  // The host's change on parameter 1 makes the plug-in set the gain to 0.75 inside the block. The
  // test expects this as an output change rather than a performEdit, with the controller's copy
  // following it.
  ASSERT_EQ(Process(16, {{1, 0, 1.0}}), kResultOk);
  ASSERT_EQ(mOutputChanges.size(), 1u);
  EXPECT_EQ(mOutputChanges[0].mId, 0u);
  EXPECT_NEAR(mOutputChanges[0].mValue, 0.75, 1e-12);
  EXPECT_TRUE(mHandler.mEdits.empty()) << "performEdit from process()";
  EXPECT_NEAR(mWrapper->getParamNormalized(0), 0.75, 1e-12);
}

// Flattens the recorded edits into text such as "b0 p0 e0 ": a kind letter and an id for each
// edit. This lets a whole sequence be compared in one check.
std::string Gestures(const std::vector<CRecordingComponentHandler::SEdit>& edits)
{
  std::string text;
  for (const auto& edit : edits)
    text += std::string(1, edit.mKind) + std::to_string(edit.mId) + " ";
  return text;
}

TEST_F(IPlugVST3Test, PlugInChangesOnTheUIThreadAreOneEditGestureEach)
{
  Prepare();
  mHandler.mEdits.clear();
  // Outside an editor gesture, a single write is wrapped in its own begin, perform and end.
  mPlug->SetParameterValue(0, 0.5);
  EXPECT_EQ(Gestures(mHandler.mEdits), "b0 p0 e0 ");
  EXPECT_EQ(mHandler.mEdits[1].mValue, 0.5);
  EXPECT_EQ(mWrapper->getParamNormalized(0), 0.5);

  // Inside the editor's own gesture the changes are plain edits.
  mHandler.mEdits.clear();
  mPlug->BeginInformHostOfParamChange(1);
  mPlug->SetParameterValueFromUI(1, 0.0);
  mPlug->SetParameterValueFromUI(1, 1.0);
  mPlug->EndInformHostOfParamChange(1);
  mPlug->EndInformHostOfParamChange(1); // unbalanced: nothing
  // The editor's own begin and end frame both performs, and the extra end sends nothing.
  EXPECT_EQ(Gestures(mHandler.mEdits), "b1 p1 p1 e1 ");
  // A read-only parameter has no gestures.
  mHandler.mEdits.clear();
  // The whole begin, write, end sequence on the read-only parameter must leave the handler
  // untouched.
  mPlug->BeginInformHostOfParamChange(2);
  mPlug->SetParameterValueFromUI(2, 0.0);
  mPlug->EndInformHostOfParamChange(2);
  EXPECT_TRUE(mHandler.mEdits.empty());

  // Off the UI thread (a host restoring state on its own thread) the host
  // re-reads the value after the next idle tick instead.
  Make("Test Host", &mRunLoop);
  mHandler.mRestarts.clear();
  // The write runs on a new thread that is joined at once. The controller's copy is updated but no
  // edit is sent, and the idle tick then sends the value restart.
  std::thread([this] { mPlug->SetParameterValue(0, 0.25); }).join();
  EXPECT_TRUE(mHandler.mEdits.empty());
  EXPECT_EQ(mWrapper->getParamNormalized(0), 0.25);
  mRunLoop.Fire();
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));
}

TEST_F(IPlugVST3Test, ControllerKeepsTheValuesTheHostSets)
{
  Prepare();
  mPlug->mCalls.clear();
  struct SCase
  {
    Vst::ParamID mId;
    double mValue;
    tresult mResult;
    double mReadBack;
  };
  // Each row writes through the controller and reads the value back. A refused write keeps the
  // earlier value: gain 1.5 is refused and 0.3 remains.
  const SCase cases[] = {
    {0, 0.3, kResultOk, 0.3},
    {1, 1.0, kResultOk, 1.0},
    {2, 1.0, kResultFalse, 0.2}, // read-only: unchanged
    {IPlugVST3::kBypassParamID, 1.0, kResultOk, 1.0},
    {0, 1.5, kInvalidArgument, 0.3},
    {IPlugVST3::kBypassParamID, -0.5, kInvalidArgument, 1.0},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "id " << c.mId << " value " << c.mValue);
    EXPECT_EQ(mWrapper->setParamNormalized(c.mId, c.mValue), c.mResult);
    EXPECT_NEAR(mWrapper->getParamNormalized(c.mId), c.mReadBack, 1e-12);
  }
  // The processor takes the host's changes from process() only.
  EXPECT_EQ(mPlug->GetParam(0)->Value(), 0.0);
  EXPECT_EQ(mPlug->GetParam(1)->Value(), 1.0);
  // The bypass written through the controller has not reached the processor either.
  EXPECT_FALSE(mWrapper->GetBypassed());
  EXPECT_TRUE(mPlug->mCalls.empty()) << "the handler saw a controller write";
  // A block with no changes leaves the controller's 0.3 in place.
  ASSERT_EQ(Process(8), kResultOk);
  EXPECT_NEAR(mWrapper->getParamNormalized(0), 0.3, 1e-12);

  // A restored state replaces the copy, bypass included. The state saved
  // holds the host's values, which no block carried.
  const std::vector<uint8_t> saved = Save();
  // These writes come after the save, so the restore must undo both.
  mWrapper->setParamNormalized(0, 0.9);
  mWrapper->setParamNormalized(IPlugVST3::kBypassParamID, 0.0);
  ASSERT_EQ(Restore(saved), kResultOk);
  EXPECT_NEAR(mWrapper->getParamNormalized(0), 0.3, 1e-12);
  EXPECT_EQ(mWrapper->getParamNormalized(IPlugVST3::kBypassParamID), 1.0);
  EXPECT_TRUE(mWrapper->GetBypassed());
}

// The state holds, for each parameter and the bypass, the newest value the
// host gave: through the controller, or carried by a block, whichever came
// last; a restore or the plug-in's own change supersedes what the host set
// before it. The processor itself takes the host's values from blocks only.
TEST_F(IPlugVST3Test, StateHoldsTheHostsNewestValue)
{
  constexpr Vst::ParamID kBypass = IPlugVST3::kBypassParamID;
  struct SStep
  {
    char mKind; // 'c' controller, 'b' block, 'r' restore the start's state, 'u' plug-in on the UI thread
    Vst::ParamID mId = 0;
    double mValue = 0.0;
  };
  struct SCase
  {
    const char* mName;
    std::vector<SStep> mSteps;
    double mGain;    // normalised value of parameter 0 in the saved state
    int32_t mBypass; // the saved bypass flag
  };
  // Example, "a block the plug-in answers": the controller sets the gain to 0.3, then a block sets
  // parameter 1 to 0.0. The plug-in answers with gain 0.75, which replaces the host's 0.3 in the
  // save. Any case ending in a restore falls back to the start: gain 0.5, no bypass.
  const SCase cases[] = {
    {"controller, no block", {{'c', 0, 0.3}}, 0.3, 0},
    {"bypass on the controller", {{'c', kBypass, 1.0}}, 0.5, 1},
    {"a later block wins", {{'c', 0, 0.3}, {'b', 0, 0.6}}, 0.6, 0},
    {"a later controller value wins", {{'b', 0, 0.6}, {'c', 0, 0.3}}, 0.3, 0},
    {"a block of another value", {{'c', 0, 0.3}, {'b', kBypass, 1.0}}, 0.3, 1},
    {"a block the plug-in answers", {{'c', 0, 0.3}, {'b', 1, 0.0}}, 0.75, 0},
    {"restore, then the host", {{'c', 0, 0.9}, {'r'}, {'c', 0, 0.3}}, 0.3, 0},
    {"the host, then restore", {{'c', 0, 0.3}, {'c', kBypass, 1.0}, {'r'}}, 0.5, 0},
    {"the plug-in's own change", {{'c', 0, 0.3}, {'u', 0, 0.75}}, 0.75, 0},
    {"bypass carried by a block", {{'c', kBypass, 1.0}, {'b', kBypass, 0.0}}, 0.5, 0},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    // A fresh wrapper for each case, so values from the previous case cannot carry over.
    Make("Test Host");
    Prepare();
    // The state taken before any step; this is what 'r' restores.
    const std::vector<uint8_t> start = Save();
    for (const SStep& step : c.mSteps)
    {
      switch (step.mKind)
      {
      case 'c': ASSERT_EQ(mWrapper->setParamNormalized(step.mId, step.mValue), kResultOk); break;
      case 'b': ASSERT_EQ(Process(8, {{step.mId, 0, step.mValue}}), kResultOk); break;
      case 'r': ASSERT_EQ(Restore(start), kResultOk); break;
      case 'u': mPlug->SetParameterValue(static_cast<int>(step.mId), step.mValue); break;
      }
    }
    const double processorGain = mPlug->GetParam(0)->Value();
    const bool processorBypass = mWrapper->GetBypassed();
    const std::vector<uint8_t> saved = Save();
    // The four-byte tag, three eight-byte doubles and the four-byte bypass flag.
    ASSERT_EQ(saved.size(), 4u + 3 * 8 + 4);
    double gain = 0.0;
    // The gain is the first double, right after the tag, and the flag fills the last four bytes.
    std::memcpy(&gain, saved.data() + 4, 8);
    int32_t bypass = -1;
    std::memcpy(&bypass, saved.data() + saved.size() - 4, 4);
    // Compared exactly with the plain value the expected normalised value maps to, because the
    // chunk stores plain values.
    EXPECT_EQ(gain, mPlug->GetParam(0)->FromNormalized(c.mGain));
    EXPECT_EQ(bypass, c.mBypass);
    // Saving changes nothing the processor holds.
    EXPECT_EQ(mPlug->GetParam(0)->Value(), processorGain);
    EXPECT_EQ(mWrapper->GetBypassed(), processorBypass);
  }
}

// With no block in between, the processor has not taken the controller's
// value: neither its parameter nor its handler saw it, yet the save holds it.
TEST_F(IPlugVST3Test, SaveAfterAControllerWriteLeavesTheProcessorAlone)
{
  Prepare();
  mPlug->mCalls.clear();
  ASSERT_EQ(mWrapper->setParamNormalized(0, 0.25), kResultOk);
  ASSERT_EQ(mWrapper->setParamNormalized(IPlugVST3::kBypassParamID, 1.0), kResultOk);
  const std::vector<uint8_t> saved = Save();
  EXPECT_EQ(mPlug->GetParam(0)->Value(), 0.0);
  EXPECT_FALSE(mWrapper->GetBypassed());
  EXPECT_TRUE(mPlug->mCalls.empty());
  // A fresh wrapper shows that the saved bytes carry the controller's values: 0.25 restores as
  // -12.0, with bypass on.
  Make("Test Host");
  ASSERT_EQ(Restore(saved), kResultOk);
  EXPECT_EQ(mPlug->GetParam(0)->Value(), -12.0);
  EXPECT_TRUE(mWrapper->GetBypassed());
}

TEST_F(IPlugVST3Test, ChannelsFollowEachBlock)
{
  Prepare();
  std::vector<std::vector<double>> out;
  // Only one input channel is offered.
  ASSERT_EQ(Process(8, {}, 1, &out), kResultOk);
  EXPECT_TRUE(mPlug->IsChannelConnected(kInput, 0));
  EXPECT_FALSE(mPlug->IsChannelConnected(kInput, 1));
  // Output 0 at sample 3 is twice the input 1.003.
  EXPECT_EQ(out[0][3], 2.0 * 1.003);
  EXPECT_EQ(out[1][3], 0.0); // the missing input is silence
  // Clears the connection state, so the next block must mark its channels again.
  mWrapper->DisconnectAllChannels();
  ASSERT_EQ(Process(8, {}, 2, &out), kResultOk);
  EXPECT_TRUE(mPlug->IsChannelConnected(kInput, 1));
  EXPECT_TRUE(mPlug->IsChannelConnected(kOutput, 1));
  EXPECT_EQ(out[1][3], 2.0 * 2.003);
}

TEST_F(IPlugVST3Test, LongBlocksAreProcessedInPieces)
{
  Prepare(64);
  std::vector<std::vector<double>> out;
  // 200 samples with a 64-sample limit run as 64, 64, 64 and 8, which is four plug-in blocks. The
  // last sample is still twice its input of 1.199.
  ASSERT_EQ(Process(200, {}, 2, &out), kResultOk);
  EXPECT_EQ(mPlug->mBlocks, 4);
  EXPECT_EQ(out[0][199], 2.0 * 1.199);
}

TEST_F(IPlugVST3Test, ProcessBeforeSetupIsRefused)
{
  // Neither setupProcessing nor setActive has been called yet.
  EXPECT_EQ(Process(16), kNotInitialized);
  EXPECT_EQ(mPlug->mBlocks, 0);
}

TEST_F(IPlugVST3Test, LatencyReportsRestartTheComponentFromHostThreadsOnly)
{
  Prepare();
  mHandler.mRestarts.clear();
  // From the test thread the restart goes out at once, and the handler already reads 512 when it
  // arrives.
  mPlug->SetLatency(512);
  ASSERT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kLatencyChanged}));
  EXPECT_EQ(mHandler.mLatencyAtRestart.back(), 512u);

  // Reported while a block runs: parked, then sent from the next host call.
  mHandler.mRestarts.clear();
  // A gain of 24 makes the plug-in report 123 inside the block. The restart is held back, while
  // the latency already reads 123.
  ASSERT_EQ(Process(16, {{0, 0, 1.0}}), kResultOk);
  EXPECT_TRUE(mHandler.mRestarts.empty());
  EXPECT_EQ(mWrapper->getLatencySamples(), 123u);
  // Deactivation is the next host call, and it sends the parked restart.
  ASSERT_EQ(mWrapper->setActive(false), kResultOk);
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kLatencyChanged}));
}

// A parked latency change goes out once, from whichever host call comes
// first; later idle ticks and activations send it no more.
TEST_F(IPlugVST3Test, AParkedLatencyRestartGoesOutOnce)
{
  // Runs once without and once with a run loop. With one, the idle tick sends the parked restart;
  // without one, the next deactivation does.
  for (const bool timer : {false, true})
  {
    SCOPED_TRACE(timer ? "run-loop timer" : "no timer");
    // The run loop lives only for this iteration, so the wrapper is terminated and dropped before
    // it goes out of scope.
    CTestRunLoop runLoop;
    Make("Test Host", timer ? &runLoop : nullptr);
    ASSERT_EQ(mWrapper->HasIdleTimer(), timer);
    Prepare();
    mHandler.mRestarts.clear();
    ASSERT_EQ(Process(16, {{0, 0, 1.0}}), kResultOk); // the plug-in reports 123 inside the block
    ASSERT_EQ(CountRestarts(Vst::kLatencyChanged), 0);
    if (timer)
      runLoop.Fire();
    else
      ASSERT_EQ(mWrapper->setActive(false), kResultOk);
    ASSERT_EQ(CountRestarts(Vst::kLatencyChanged), 1);
    // A further deactivation and activation, plus two ticks when a timer exists, must not send the
    // restart again.
    ASSERT_EQ(mWrapper->setActive(false), kResultOk);
    ASSERT_EQ(mWrapper->setActive(true), kResultOk);
    if (timer)
    {
      runLoop.Fire();
      runLoop.Fire();
    }
    ASSERT_EQ(Process(16), kResultOk);
    ASSERT_EQ(mWrapper->setActive(false), kResultOk);
    EXPECT_EQ(CountRestarts(Vst::kLatencyChanged), 1);
    mWrapper->setComponentHandler(nullptr);
    mWrapper->terminate();
    // Cleared so the next Make does not terminate this wrapper a second time.
    mWrapper = nullptr;
  }
  // Leaves a wrapper for TearDown, which terminates unconditionally.
  Make("Test Host");
}

TEST_F(IPlugVST3Test, SetUpActivationAndProcessingResetTheDSPAndRunTheIdleStep)
{
  const int resets = mPlug->mResets;
  const int idles = mPlug->mIdles;
  Prepare(128);
  EXPECT_EQ(mPlug->GetBlockSize(), 128);
  EXPECT_EQ(mPlug->GetSampleRate(), 48000.0);
  EXPECT_EQ(mWrapper->setProcessing(true), kResultOk);
  // setupProcessing, setActive(true) and setProcessing(true) each reset the DSP. Without an idle
  // timer, the idle step runs twice over these calls.
  EXPECT_EQ(mPlug->mResets, resets + 3);
  EXPECT_EQ(mPlug->mIdles, idles + 2);
  // A restore runs the idle step once more.
  Restore(Save());
  EXPECT_EQ(mPlug->mIdles, idles + 3);
}

// The processing set-up's mode says whether the host renders offline, until
// the host sets processing up again.
TEST_F(IPlugVST3Test, OfflineSetUpMarksThePlugInAsRenderingOffline)
{
  // Offline, realtime, offline again, then prefetch. This shows the flag set, then cleared by a
  // later set-up, and that prefetch does not count as offline.
  const std::pair<int32, bool> modes[] = {
    {Vst::kOffline, true}, {Vst::kRealtime, false}, {Vst::kOffline, true}, {Vst::kPrefetch, false}};
  for (const auto& [mode, offline] : modes)
  {
    SCOPED_TRACE(mode);
    Vst::ProcessSetup setup{mode, Vst::kSample64, 64, 48000.0};
    ASSERT_EQ(mWrapper->setupProcessing(setup), kResultOk);
    ASSERT_EQ(mWrapper->setActive(true), kResultOk);
    ASSERT_EQ(Process(8), kResultOk);
    EXPECT_EQ(mPlug->GetRenderingOffline(), offline);
  }
}

TEST_F(IPlugVST3Test, StateIsTheChunkThenTheBypassFlag)
{
  Prepare();
  // Bypass on and gain 0.75 (that is, 12.0), both carried by a block.
  ASSERT_EQ(Process(8, {{IPlugVST3::kBypassParamID, 0, 1.0}, {0, 0, 0.75}}), kResultOk);
  const std::vector<uint8_t> saved = Save();
  ASSERT_EQ(saved.size(), 4u + 3 * 8 + 4);
  EXPECT_EQ(std::memcmp(saved.data(), "TST1", 4), 0);
  // The flag follows the chunk as the four bytes 1, 0, 0, 0.
  EXPECT_EQ(std::vector<uint8_t>(saved.end() - 4, saved.end()), (std::vector<uint8_t>{1, 0, 0, 0}));

  Make("Test Host");
  mHandler.mRestarts.clear();
  // Restoring into a fresh wrapper sets the processor, the controller and the bypass, sends one
  // value restart, and a new save gives the same bytes.
  ASSERT_EQ(Restore(saved), kResultOk);
  EXPECT_TRUE(mWrapper->GetBypassed());
  EXPECT_EQ(mPlug->GetParam(0)->Value(), 12.0);
  EXPECT_EQ(mWrapper->getParamNormalized(IPlugVST3::kBypassParamID), 1.0);
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));
  EXPECT_EQ(Save(), saved);
}

TEST_F(IPlugVST3Test, BypassFlagIsReadOnlyWhereTheStateEnds)
{
  // The state with its flag cut off; each case appends a different tail.
  std::vector<uint8_t> state = Save();
  state.resize(state.size() - 4);
  struct SCase
  {
    const char* mName;
    std::vector<uint8_t> mTail;
    bool mBypassed;
  };
  // Only exactly four trailing bytes holding 1 turn bypass on. Any other value, a short flag or
  // extra bytes leave it off, yet every such restore still succeeds and sends one value restart.
  const SCase cases[] = {
    {"flag 1", {1, 0, 0, 0}, true},
    {"no flag", {}, false},
    {"flag 2", {2, 0, 0, 0}, false},
    {"flag -1", {0xFF, 0xFF, 0xFF, 0xFF}, false},
    {"short flag", {1, 0}, false},
    {"flag and more", {1, 0, 0, 0, 0}, false},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    Make("Test Host");
    mHandler.mRestarts.clear();
    std::vector<uint8_t> stream = state;
    stream.insert(stream.end(), c.mTail.begin(), c.mTail.end());
    ASSERT_EQ(Restore(stream), kResultOk);
    EXPECT_EQ(mWrapper->GetBypassed(), c.mBypassed);
    EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));
  }
}

TEST_F(IPlugVST3Test, ForeignOrTruncatedStateFailsAndChangesNothing)
{
  std::vector<uint8_t> state = Save();
  mPlug->mCalls.clear();
  // The streams are: empty, a foreign header, the tag plus six bytes of the first double, and a
  // lone flag-sized stream.
  const std::vector<std::vector<uint8_t>> streams = {
    {},
    {'R', 'I', 'F', 'F', 1, 0, 0, 0, 1, 0, 0, 0},
    std::vector<uint8_t>(state.begin(), state.begin() + 10),
    {1, 0, 0, 0},
  };
  for (const auto& stream : streams)
  {
    mHandler.mRestarts.clear();
    // Each stream is refused without changing bypass, calling the plug-in or sending a restart.
    EXPECT_EQ(Restore(stream), kResultFalse);
    EXPECT_FALSE(mWrapper->GetBypassed());
    EXPECT_TRUE(mPlug->mCalls.empty());
    EXPECT_TRUE(mHandler.mRestarts.empty());
  }
}

// A host stream that never ends.
class CEndlessStream : public vst3host::CHostOwned<IBStream>
{
public:
  // Fills every request with 'R' bytes, always reports it complete, and counts the total handed
  // out. Seek and tell fail, so the stream's size cannot be learned in advance.
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    std::memset(buffer, 'R', static_cast<size_t>(numBytes));
    mTotal += numBytes;
    if (numBytesRead)
      *numBytesRead = numBytes;
    return kResultOk;
  }
  tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
  tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
  tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
  // The number of bytes handed to the reader so far.
  int64 mTotal = 0;
};

TEST_F(IPlugVST3Test, OversizedStateStreamIsRefused)
{
  CEndlessStream stream;
  EXPECT_EQ(mWrapper->setState(&stream), kResultFalse);
  // The wrapper must stop reading within kMaxStateSize plus 1 << 20 bytes of slack.
  EXPECT_LE(stream.mTotal, IPlugVST3::kMaxStateSize + (1 << 20));
  EXPECT_FALSE(mWrapper->GetBypassed());
}

TEST_F(IPlugVST3Test, FailuresInsideTheStateHooksAreAnswered)
{
  mPlug->mThrowOnSave = true;
  MemoryStream stream;
  // A SerializeState that throws makes getState fail and leaves the stream empty.
  EXPECT_NE(mWrapper->getState(&stream), kResultOk);
  EXPECT_EQ(stream.getSize(), 0);
  // Null streams are refused with kInvalidArgument.
  EXPECT_EQ(mWrapper->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(mWrapper->setState(nullptr), kInvalidArgument);
}

// An exception inside the plug-in never reaches the host: each entry point
// answers with a failure, and the wrapper keeps working afterwards.
TEST_F(IPlugVST3Test, ExceptionsInsideThePlugInBecomeFailures)
{
  Prepare(64);
  // Saved before the hooks start throwing, so the same bytes can be restored in both phases.
  const std::vector<uint8_t> saved = Save();
  mPlug->mThrowEverywhere = true;
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 64, 44100.0};
  // Set-up and activation reach the throwing OnReset, and the restore reaches the throwing
  // UnserializeState. Each call answers with a failure.
  EXPECT_NE(mWrapper->setupProcessing(setup), kResultOk);
  EXPECT_NE(mWrapper->setActive(true), kResultOk);
  EXPECT_NE(Restore(saved), kResultOk);
  // The gain change reaches the throwing OnParamChange.
  EXPECT_NE(Process(16, {{0, 0, 0.9}}), kResultOk);

  mPlug->mThrowEverywhere = false;
  EXPECT_EQ(mWrapper->setupProcessing(setup), kResultOk);
  EXPECT_EQ(mWrapper->setActive(true), kResultOk);
  EXPECT_EQ(Restore(saved), kResultOk);
  std::vector<std::vector<double>> out;
  // With the flag cleared every call succeeds again, and the first sample is twice the input of
  // 1.0.
  EXPECT_EQ(Process(16, {}, 2, &out), kResultOk);
  EXPECT_EQ(out[0][0], 2.0);
}

TEST_F(IPlugVST3Test, BypassOutputsTheInputDelayedByTheLatency)
{
  Prepare(64);
  // Ten samples of latency, reported from the test thread before any block.
  mPlug->SetLatency(10);
  std::vector<std::vector<double>> out;
  // With bypass on, the plug-in's block does not run and the output is the input delayed by 10
  // samples. So out[0][9] is 0, out[0][10] is input sample 0 (1.0), and out[1][31] is channel 1's
  // sample 21 (2.021).
  ASSERT_EQ(Process(32, {{IPlugVST3::kBypassParamID, 0, 1.0}}, 2, &out), kResultOk);
  EXPECT_EQ(mPlug->mBlocks, 0);
  EXPECT_EQ(out[0][9], 0.0);
  EXPECT_EQ(out[0][10], 1.0);
  EXPECT_EQ(out[1][31], 2.021);
  // Turning bypass off runs the plug-in again, with output twice the input.
  ASSERT_EQ(Process(32, {{IPlugVST3::kBypassParamID, 0, 0.0}}, 2, &out), kResultOk);
  EXPECT_EQ(mPlug->mBlocks, 1);
  EXPECT_EQ(out[0][0], 2.0);
}

TEST_F(IPlugVST3Test, ThirtyTwoBitBlocksAreConverted)
{
  Prepare(64, Vst::kSample32);
  std::vector<float> in(16, 0.25f), out(16, -7.0f);
  float* inPtrs[2] = {in.data(), in.data()};
  // The null second output pointer leaves output channel 1 unconnected.
  float* outPtrs[2] = {out.data(), nullptr};
  Vst::AudioBusBuffers inBus, outBus;
  inBus.numChannels = 2;
  inBus.channelBuffers32 = inPtrs;
  outBus.numChannels = 2;
  outBus.channelBuffers32 = outPtrs;
  Vst::ProcessData data;
  data.symbolicSampleSize = Vst::kSample32;
  data.numSamples = 16;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  ASSERT_EQ(mWrapper->process(data), kResultOk);
  // 0.25 comes back doubled to 0.5 through the 32-bit buffers.
  EXPECT_EQ(out[15], 0.5f);
  EXPECT_FALSE(mPlug->IsChannelConnected(kOutput, 1));
}

TEST_F(IPlugVST3Test, HostRunLoopDrivesTheIdleTimer)
{
  // The fixture's default host offers no run loop.
  EXPECT_FALSE(mWrapper->HasIdleTimer());
  CTestRunLoop runLoop;
  Make("Test Host", &runLoop);
  ASSERT_TRUE(mWrapper->HasIdleTimer());
  ASSERT_EQ(runLoop.mTimers.size(), 1u);
  // A single timer is registered, with an interval of 20.
  EXPECT_EQ(runLoop.mTimers[0].second, 20u);
  const int idles = mPlug->mIdles;
  runLoop.Fire();
  runLoop.Fire();
  // Each fire runs the idle step once.
  EXPECT_EQ(mPlug->mIdles, idles + 2);
  // With a timer, set-up leaves the idle work to it.
  Prepare();
  EXPECT_EQ(mPlug->mIdles, idles + 2);
  mWrapper->setComponentHandler(nullptr);
  // Terminating removes the timer from the run loop.
  mWrapper->terminate();
  EXPECT_TRUE(runLoop.mTimers.empty());
  // A new wrapper without the local run loop, made before that loop goes out of scope, gives
  // TearDown a wrapper to terminate.
  Make("Test Host");
}

} // namespace
} // namespace velmora::vst3
