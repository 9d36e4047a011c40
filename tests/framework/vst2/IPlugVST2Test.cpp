// The VST2 wrapper around a small recording plug-in, driven through its
// AEffect as a host drives it, with a host callback that records the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/graphics/IGraphics.h"
#include "framework/testing/TestEditorUI.h"
#include "framework/vst2/IPlugVST2.h"
#include "parameters/IParam.h"
#include "support/FakeVST2Host.h"
#include "support/ParameterKinds.h"
#include "support/RecordingTestPlug.h"
#include "support/VST2HostControls.h"

namespace velmora::vst2 {
namespace {

IPlugConfig TestConfig()
{
  IPlugConfig config;
  config.nParams = 3;
  config.nPresets = 2;
  config.channelIOStr = "2-2";
  config.pluginName = "A plug-in name well beyond thirty-two bytes";
  config.productName = std::string(80, 'p');
  config.mfrName = std::string(70, 'v');
  config.vendorVersion = 0x00030013;
  config.uniqueID = MakeFourCC("Tst1");
  config.plugDoesChunks = true;
  config.plugHasUI = true;
  config.plugWidth = 650;
  config.plugHeight = 470;
  return config;
}

class CTestPlug : public CRecordingTestPlug
{
public:
  CTestPlug() : CRecordingTestPlug(TestConfig(), kAPIVST2, "Gain of the whole thing", "decibels") {}

  void OnParamChange(int idx, EParamSource source, int) override
  {
    if (mThrow)
      throw std::runtime_error("no change");
    mCalls.push_back({idx, source, GetParam(idx)->Value()});
    if (idx == 0 && GetParam(0)->Value() > 20.0)
      SetLatency(123);
  }

  void OnReset() override
  {
    if (mThrow)
      throw std::runtime_error("no reset");
    ++mResets;
  }

  bool SerializeState(IByteChunk& chunk) const override
  {
    if (mThrow)
      throw std::runtime_error("no state");
    return IPlugAPIBase::SerializeState(chunk);
  }

  bool mThrow = false;
};

class IPlugVST2Test : public ::testing::Test
{
protected:
  void SetUp() override { mEffect = Create(mHost); }

  void TearDown() override
  {
    for (AEffect* effect : mOpen)
      effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }

  AEffect* Create(CFakeVST2Host& host)
  {
    auto* wrapper = new IPlugVST2(std::make_unique<CTestPlug>(), &CFakeVST2Host::Callback);
    // As the entry does: every slot holds the state at creation.
    wrapper->GetPlug().MakeDefaultPreset("Empty", wrapper->GetPlug().NPresets());
    AEffect* effect = wrapper->GetAEffect();
    host.Attach(effect);
    mOpen.push_back(effect);
    return effect;
  }

  static CTestPlug& Plug(AEffect* effect)
  {
    return static_cast<CTestPlug&>(IPlugVST2::FromEffect(effect)->GetPlug());
  }
  CTestPlug& Plug() { return Plug(mEffect); }

  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
  {
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
  }

  std::vector<uint8_t> GetChunk(AEffect* effect, bool program)
  {
    void* data = nullptr;
    const intptr_t size = effect->dispatcher(effect, effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
    if (size <= 0 || !data)
      return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  }

  static intptr_t SetChunk(AEffect* effect, std::vector<uint8_t> bytes, bool program)
  {
    // A buffer of exactly this size, so ASan sees any read beyond it.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return effect->dispatcher(effect, effSetChunk, program ? 1 : 0, static_cast<intptr_t>(bytes.size()), copy.get(),
                              0.0f);
  }

  CFakeVST2Host mHost;
  AEffect* mEffect = nullptr;
  std::vector<AEffect*> mOpen;
};

TEST_F(IPlugVST2Test, FillsTheEffectFromTheConfiguration)
{
  EXPECT_EQ(mEffect->magic, 0x56737450);
  EXPECT_EQ(mEffect->numParams, 3);
  EXPECT_EQ(mEffect->numPrograms, 2);
  EXPECT_EQ(mEffect->numInputs, 2);
  EXPECT_EQ(mEffect->numOutputs, 2);
  // Replacing, double replacing and chunks; no editor while the plug-in lays
  // none out.
  EXPECT_EQ(mEffect->flags, 0x1030);
  EXPECT_EQ(mEffect->uniqueID, 0x54737431);
  EXPECT_EQ(mEffect->version, 3190);
  EXPECT_EQ(mEffect->ioRatio, 1.0f);
  EXPECT_EQ(mEffect->initialDelay, 0);
  EXPECT_NE(mEffect->process, nullptr);
  EXPECT_NE(mEffect->processReplacing, nullptr);
  EXPECT_NE(mEffect->processDoubleReplacing, nullptr);
  EXPECT_EQ(Dispatch(effGetVendorVersion), 3190);
  EXPECT_EQ(Dispatch(effGetVstVersion), 2400);
  EXPECT_EQ(Dispatch(effIdentify), 0x4E764566);
  EXPECT_EQ(Dispatch(effGetPlugCategory), 1);
  ERect* rect = reinterpret_cast<ERect*>(0x1);
  EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 0);
  EXPECT_FALSE(Plug().IsUIOpen());
  EXPECT_EQ(Dispatch(effEditIdle), 0);
  EXPECT_EQ(Dispatch(effEditClose), 0);
  EXPECT_EQ(mEffect->flags, 0x1030);
  EXPECT_EQ(Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), -1);
  EXPECT_EQ(Dispatch(effCanDo, 0, 0, const_cast<char*>("plugAsChannelInsert")), 1);
}

// A stand-in editor: an empty context of 650 x 470 at the "Scale" parameter.
void InstallEditor(CTestPlug& plug)
{
  plug.mEditorScaleFunc = [&plug] { return static_cast<float>(plug.GetParam(2)->Value()); };
  plug.mMakeGraphicsFunc = [&plug] { return std::make_unique<IGraphics>(plug, 650, 470, 60, plug.mEditorScaleFunc()); };
  plug.mLayoutFunc = [](IEditorUI&) {};
}

TEST_F(IPlugVST2Test, TheEditorFlagAndRectFollowWhetherThePluginLaysAnEditorOut)
{
  InstallEditor(Plug());
  // The flag is recomputed at the first dispatcher call.
  EXPECT_EQ(mEffect->flags, 0x1030);
  Dispatch(effOpen);
  EXPECT_EQ(mEffect->flags, 0x1031);
  struct SCase
  {
    double mScale;
    int16_t mRight;
    int16_t mBottom;
  };
  for (const SCase& c : {SCase{1.0, 650, 470}, SCase{1.5, 975, 705}, SCase{0.5, 325, 235}})
  {
    Plug().GetParam(2)->Set(c.mScale);
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1) << c.mScale;
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, c.mRight) << c.mScale;
    EXPECT_EQ(rect->bottom, c.mBottom) << c.mScale;
  }
  EXPECT_FALSE(Plug().IsUIOpen()) << "asking the size opens no editor";
  EXPECT_EQ(Dispatch(effEditGetRect), 0) << "no place to put the answer";

  // A layout without a graphics function is no editor either.
  Plug().mMakeGraphicsFunc = nullptr;
  Dispatch(effGetVendorVersion);
  EXPECT_EQ(mEffect->flags, 0x1030);
}

TEST_F(IPlugVST2Test, HasUIZeroClearsTheEditorFlagAtTheFirstDispatcherCall)
{
  InstallEditor(Plug());
  Plug().SetHasUI(false);
  Dispatch(effOpen);
  EXPECT_EQ(mEffect->flags, 0x1030);
  ERect* rect = reinterpret_cast<ERect*>(0x1);
  EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 0);
  EXPECT_FALSE(Plug().IsUIOpen());
}

TEST_F(IPlugVST2Test, NoDisplayClearsTheEditorForGood)
{
  InstallEditor(Plug());
  Dispatch(effOpen);
  ASSERT_EQ(mEffect->flags, 0x1031);
  const char* previous = std::getenv("DISPLAY");
  const std::string display = previous ? previous : "";
  setenv("DISPLAY", "/nonexistent/socket:0", 1);
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 0);
  if (previous)
    setenv("DISPLAY", display.c_str(), 1);
  else
    unsetenv("DISPLAY");
  EXPECT_FALSE(Plug().IsUIOpen());
  EXPECT_FALSE(Plug().HasUI());
  EXPECT_EQ(mEffect->flags, 0x1030) << "cleared when the open fails";
}

TEST(VST2VersionTest, VersionNumbersAndHostVersionCodes)
{
  EXPECT_EQ(IPlugVST2::VersionNumber(0x00030013), 3190);
  EXPECT_EQ(IPlugVST2::VersionNumber(0x00010203), 1230);
  EXPECT_EQ(IPlugVST2::HostVersionCode(2040506), (204 << 16) | (5 << 8) | 6);
  EXPECT_EQ(IPlugVST2::HostVersionCode(0), 0);
  EXPECT_EQ(IPlugVST2::HostVersionCode(-5), 0);
}

TEST(VST2CopyBoundedTest, CutsAndAlwaysTerminates)
{
  struct SCase
  {
    const char* mText;
    int mSize;
    const char* mExpected;
  };
  const SCase cases[] = {
    {"abc", 8, "abc"}, {"abcdefg", 8, "abcdefg"}, {"abcdefgh", 8, "abcdefg"},
    {"abcdefghijkl", 8, "abcdefg"}, {"", 8, ""}, {nullptr, 8, ""}, {"abc", 1, ""},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mText ? c.mText : "(null)");
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    CopyBounded(buffer, c.mSize, c.mText);
    EXPECT_STREQ(buffer, c.mExpected);
    for (int i = c.mSize; i < 16; ++i)
      EXPECT_EQ(buffer[i], '#') << i;
  }
  char untouched = '#';
  CopyBounded(&untouched, 0, "abc");
  EXPECT_EQ(untouched, '#');
}

// Stepped parameters of every range a plug-in may declare: a host that
// reads the properties as Ardour or Qtractor does reaches each value with its
// own control, in order, and keeps it when it sends its stored value again.
TEST(VST2ParameterKindsTest, EveryStepOfEveryRangeIsReachedByHostsThatTakeItAtFaceValue)
{
  using parameter_kinds::kNumParameterKinds;
  using parameter_kinds::kParameterKinds;
  IPlugConfig config = TestConfig();
  config.nParams = kNumParameterKinds;
  config.plugHasUI = false;
  for (const EHostControlRule rule : {EHostControlRule::kArdour, EHostControlRule::kQtractor, EHostControlRule::kZeroToOne})
  {
    auto plug = std::make_unique<IPlugAPIBase>(config, kAPIVST2);
    parameter_kinds::InitParameterKinds(*plug);
    IPlugAPIBase& held = *plug;
    auto* wrapper = new IPlugVST2(std::move(plug), &CFakeVST2Host::Callback);
    AEffect* effect = wrapper->GetAEffect();
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    for (int i = 0; i < kNumParameterKinds; ++i)
    {
      SCOPED_TRACE(testing::Message() << HostControlRuleName(rule) << ", " << kParameterKinds[i].mName);
      const SHostControl control = ExpectHostReachesEveryValue(effect, i, rule, kParameterKinds[i].mValues);
      // The host's own control, lowest to highest, reaches each of the
      // parameter's values in its own units.
      std::vector<double> reached;
      for (const float value : control.Sweep())
      {
        effect->setParameter(effect, i, value);
        if (reached.empty() || held.GetParam(i)->Value() != reached.back())
          reached.push_back(held.GetParam(i)->Value());
      }
      const std::vector<double> values = parameter_kinds::ParameterKindValues(kParameterKinds[i]);
      ASSERT_EQ(reached.size(), values.size());
      for (size_t v = 0; v < values.size(); ++v)
        EXPECT_NEAR(reached[v], values[v], 1e-12) << v;
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
}

// Texts as long as the hosts in use take (they pass 64 bytes or more): names
// up to 32 characters, displays, labels and program names up to 24; effect,
// vendor and product names as the interface sizes them.
TEST_F(IPlugVST2Test, StringAnswersAreWholeUpToTheirLengthAndStayWithinIt)
{
  Dispatch(effOpen);
  const std::string longName = "A parameter name of forty characters ...";
  const std::string longText = "A display text longer than twenty-four";
  const std::string longLabel = "units of a length beyond twenty-four";
  Plug().GetParam(2)->InitEnum(longName.c_str(), 0, {longText.c_str(), "short"}, longLabel.c_str());
  Plug().GetPreset(0)->SetName(std::string(40, 'n'));
  struct SCase
  {
    int32_t mOpcode;
    int32_t mIndex;
    int mSize; // the longest answer's length, terminator included
    std::string mExpected;
  };
  const SCase cases[] = {
    {effGetParamName, 0, 33, "Gain of the whole thing"},
    // A parameter keeps 31 characters of its name: all of them reach the host.
    {effGetParamName, 2, 33, longName.substr(0, IParam::kMaxNameLen - 1)},
    {effGetParamLabel, 0, 25, "decibels"},
    {effGetParamLabel, 2, 25, longLabel.substr(0, 24)},
    {effGetParamDisplay, 1, 25, "Idle"},
    {effGetParamDisplay, 2, 25, longText.substr(0, 24)},
    {effGetEffectName, 0, 33, "A plug-in name well beyond thirt"},
    {effGetVendorString, 0, 65, std::string(64, 'v')},
    {effGetProductString, 0, 65, std::string(64, 'p')},
    // Both program-name calls give the same name.
    {effGetProgramName, 0, 25, std::string(24, 'n')},
    {effGetProgramNameIndexed, 0, 25, std::string(24, 'n')},
    {effGetProgramNameIndexed, 1, 25, "Empty"},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "opcode " << c.mOpcode << ", index " << c.mIndex);
    char buffer[128];
    std::memset(buffer, '#', sizeof(buffer));
    Dispatch(c.mOpcode, c.mIndex, 0, buffer);
    ASSERT_LT(strnlen(buffer, sizeof(buffer)), static_cast<size_t>(c.mSize)) << "no terminator within the length";
    EXPECT_EQ(std::string(buffer), c.mExpected);
    for (int i = c.mSize; i < 128; ++i)
      ASSERT_EQ(buffer[i], '#') << i;
  }
  // The full name goes through the parameter properties' 64-byte label.
  VstParameterProperties props;
  std::memset(&props, '#', sizeof(props));
  ASSERT_EQ(Dispatch(effGetParameterProperties, 0, 0, &props), 1);
  EXPECT_STREQ(props.label, "Gain of the whole thing");
  EXPECT_STREQ(props.shortLabel, "Gain of");
  EXPECT_EQ(Dispatch(effGetParameterProperties, 3, 0, &props), 0);
}

TEST_F(IPlugVST2Test, OpenIdentifiesTheHostAndAnnouncesEveryParameter)
{
  struct SCase
  {
    std::string mProduct;
    intptr_t mVendorVersion;
    int mHostId;
    int mVersion;
    bool mAsksVersion;
  };
  const SCase cases[] = {
    {"FL Studio", 2040506, 7, (204 << 16) | (5 << 8) | 6, true},
    {"Some DAW", 1000, 1, 10 << 8, true},
    // No product string: the unknown host, so the host rules settle.
    {"", 1234, kHostUnknown, 0, false},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mProduct);
    CFakeVST2Host host;
    host.mProduct = c.mProduct;
    host.mVendorVersion = c.mVendorVersion;
    AEffect* effect = Create(host);
    ASSERT_EQ(Plug(effect).GetHost(), kHostUninit);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(Plug(effect).GetHost(), c.mHostId);
    EXPECT_EQ(Plug(effect).GetHostVersion(), c.mVersion);
    EXPECT_EQ(host.Count(audioMasterGetProductString), 1);
    EXPECT_EQ(host.Count(audioMasterGetVendorVersion), c.mAsksVersion ? 1 : 0);
    const std::vector<SCall> expected = {{0, kReset, 0.0}, {1, kReset, 1.0}, {2, kReset, 1.0}};
    EXPECT_EQ(Plug(effect).mCalls, expected);
    // Once: a second open asks nothing.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(host.Count(audioMasterGetProductString), 1);
  }
}

TEST_F(IPlugVST2Test, HostParametersSkipReadOnlyAndOutOfRangeIndices)
{
  Dispatch(effOpen);
  Plug().mCalls.clear();
  mEffect->setParameter(mEffect, 1, 1.0f);
  mEffect->setParameter(mEffect, 2, 0.0f); // cannot be automated
  mEffect->setParameter(mEffect, 3, 0.5f);
  mEffect->setParameter(mEffect, -1, 0.5f);
  const std::vector<SCall> expected = {{1, kHost, 2.0}};
  EXPECT_EQ(Plug().mCalls, expected);
  EXPECT_EQ(Plug().GetParam(2)->Value(), 1.0);
  EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 1), 1.0f);
  EXPECT_EQ(mEffect->getParameter(mEffect, 3), 0.0f);
  EXPECT_EQ(mEffect->getParameter(mEffect, -1), 0.0f);
  EXPECT_EQ(Dispatch(effCanBeAutomated, 0), 1);
  EXPECT_EQ(Dispatch(effCanBeAutomated, 1), 1);
  EXPECT_EQ(Dispatch(effCanBeAutomated, 2), 0);
  EXPECT_EQ(Dispatch(effCanBeAutomated, 3), 0);
}

TEST_F(IPlugVST2Test, ResetsOnRateBlockSizeAndSuspend)
{
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  EXPECT_EQ(Plug().GetSampleRate(), 96000.0);
  Dispatch(effSetBlockSize, 0, 256);
  EXPECT_EQ(Plug().GetBlockSize(), 256);
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effMainsChanged, 0, 0);
  EXPECT_EQ(Plug().mResets, 3);
}

TEST_F(IPlugVST2Test, ProcessingSplitsLongBlocksInBothPrecisions)
{
  Dispatch(effOpen);
  Dispatch(effSetBlockSize, 0, 100);
  constexpr int kFrames = 1050;
  std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames, 7.0f), outR(kFrames, 7.0f);
  for (int i = 0; i < kFrames; ++i)
  {
    inL[i] = static_cast<float>(i) * 0.001f;
    inR[i] = -inL[i];
  }
  float* ins[] = {inL.data(), inR.data()};
  float* outs[] = {outL.data(), outR.data()};
  mEffect->processReplacing(mEffect, ins, outs, kFrames);
  EXPECT_EQ(Plug().mLargestBlock, 100);
  for (int i = 0; i < kFrames; ++i)
  {
    ASSERT_FLOAT_EQ(outL[i], 2.0f * inL[i]) << i;
    ASSERT_FLOAT_EQ(outR[i], 2.0f * inR[i]) << i;
  }
  // The accumulating call adds to what the outputs hold.
  mEffect->process(mEffect, ins, outs, kFrames);
  for (int i = 0; i < kFrames; ++i)
    ASSERT_FLOAT_EQ(outL[i], 4.0f * inL[i]) << i;

  // In place, in double precision.
  std::vector<double> l(kFrames), r(kFrames);
  for (int i = 0; i < kFrames; ++i)
    l[i] = r[i] = static_cast<double>(i);
  double* io[] = {l.data(), r.data()};
  mEffect->processDoubleReplacing(mEffect, io, io, kFrames);
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(l[i], 2.0 * i) << i;
}

// The plug-in's own changes, by parameter and by thread: a parameter the host
// may write goes out as one edit gesture; one it may not write as the value
// alone and a display update, so the host's view and modified state follow
// without recording automation. Off the UI thread everything waits for the
// next idle step, which sends it on the UI thread.
TEST_F(IPlugVST2Test, OwnChangesReachTheHostOnTheUIThreadByParameterKind)
{
  constexpr int32_t kBegin = audioMasterBeginEdit, kAutomate = audioMasterAutomate, kEnd = audioMasterEndEdit,
                    kDisplay = audioMasterUpdateDisplay;
  struct SCase
  {
    int mParam;
    double mValue;
    bool mFromOtherThread;
    std::vector<int32_t> mAtOnce;
    std::vector<int32_t> mAfterIdle;
  };
  const SCase cases[] = {
    {0, 0.25, false, {kBegin, kAutomate, kEnd}, {}},
    {2, 1.0, false, {kAutomate}, {kDisplay}},
    {1, 0.0, true, {}, {kBegin, kAutomate, kEnd}},
    {2, 0.5, true, {}, {kAutomate, kDisplay}},
  };
  Dispatch(effOpen);
  const std::thread::id ui = std::this_thread::get_id();
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "parameter " << c.mParam << (c.mFromOtherThread ? " from another thread" : ""));
    Dispatch(effMainsChanged, 0, 0); // an idle step: nothing left over
    mHost.Clear();
    if (c.mFromOtherThread)
      std::thread([&] { Plug().SetParameterValue(c.mParam, c.mValue); }).join();
    else
      Plug().SetParameterValue(c.mParam, c.mValue);
    EXPECT_EQ(mHost.Opcodes(), c.mAtOnce);
    mHost.Clear();
    Dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(mHost.Opcodes(), c.mAfterIdle);

    for (const SHostCall& call : mHost.Calls())
    {
      EXPECT_EQ(call.mThread, ui);
      if (call.mOpcode == kAutomate)
      {
        EXPECT_EQ(call.mIndex, c.mParam);
        EXPECT_FLOAT_EQ(call.mOpt, static_cast<float>(Plug().GetParam(c.mParam)->GetNormalized()));
      }
    }
  }
}

// Many changes of one parameter off the UI thread: the newest value reaches
// the host once.
TEST_F(IPlugVST2Test, ParkedChangesSendTheNewestValueOnce)
{
  Dispatch(effOpen);
  Dispatch(effMainsChanged, 0, 0);
  mHost.Clear();
  std::thread([&] {
    for (int i = 1; i <= 10; ++i)
      Plug().SetParameterValue(0, 0.05 * i);
  }).join();
  Dispatch(effMainsChanged, 0, 0);
  const std::vector<int32_t> gesture = {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit};
  ASSERT_EQ(mHost.Opcodes(), gesture);
  EXPECT_FLOAT_EQ(mHost.Calls()[1].mOpt, 0.5f);
}

// A host write reaches the open editor's controls: at once on the UI thread,
// by the next idle step from another thread (the audio thread included);
// writes the plug-in drops reach nothing.
TEST_F(IPlugVST2Test, HostWritesReachTheOpenEditor)
{
  TestEditorUI editor;
  Plug().mMakeGraphicsFunc = [&] { return editor.MakeView(); };
  Dispatch(effOpen);
  ASSERT_TRUE(Plug().OpenUI());
  Dispatch(effMainsChanged, 0, 0);
  editor.mDelegateValues.clear();

  mEffect->setParameter(mEffect, 0, 0.75f);
  const std::vector<std::pair<int, double>> gain = {{0, 0.75}};
  EXPECT_EQ(editor.mDelegateValues, gain);

  editor.mDelegateValues.clear();
  std::thread([&] {
    mEffect->setParameter(mEffect, 1, 0.0f);
    mEffect->setParameter(mEffect, 1, 1.0f);
    mEffect->setParameter(mEffect, 2, 0.0f); // the host may not write it
  }).join();
  EXPECT_TRUE(editor.mDelegateValues.empty()) << "the editor belongs to the UI thread";
  Dispatch(effMainsChanged, 0, 0);
  const std::vector<std::pair<int, double>> mode = {{1, 1.0}};
  EXPECT_EQ(editor.mDelegateValues, mode);
  Plug().CloseUI();
}

TEST_F(IPlugVST2Test, LatencyReachesInitialDelayThenIOChangedOnTheUIThread)
{
  Dispatch(effOpen);
  const std::thread::id ui = std::this_thread::get_id();
  mHost.Clear();
  Plug().SetParameterValueFromUI(0, 1.0); // the plug-in reports 123 at once
  ASSERT_EQ(mHost.Count(audioMasterIOChanged), 1);
  for (const SHostCall& call : mHost.Calls())
  {
    if (call.mOpcode == audioMasterIOChanged)
    {
      EXPECT_EQ(call.mInitialDelay, 123);
    }
  }
  EXPECT_EQ(mEffect->initialDelay, 123);

  // From the audio thread, inside a block: parked until a UI-thread call.
  Plug().SetLatency(0);
  Dispatch(effMainsChanged, 0, 0);
  mHost.Clear();
  std::thread audio([&] {
    Plug().SetLatency(456);
  });
  audio.join();
  EXPECT_EQ(mHost.Count(audioMasterIOChanged), 0);
  EXPECT_EQ(mEffect->initialDelay, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kIdleTimerIntervalMs));
  Dispatch(effGetVstVersion); // any UI-thread call runs the paced idle step
  ASSERT_EQ(mHost.Count(audioMasterIOChanged), 1);
  EXPECT_EQ(mEffect->initialDelay, 456);
  for (const SHostCall& call : mHost.Calls())
    EXPECT_EQ(call.mThread, ui);
}

TEST_F(IPlugVST2Test, InitialDelayIsSetBeforeResumeReturns)
{
  Dispatch(effOpen);
  std::thread([&] { Plug().SetLatency(77); }).join();
  Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(mEffect->initialDelay, 77);
}

// A host that resumes from a thread of its own: no idle step runs there, so
// the resume itself must leave the parked latency in initialDelay.
TEST_F(IPlugVST2Test, InitialDelayIsSetBeforeAResumeFromAnotherThreadReturns)
{
  Dispatch(effOpen);
  std::thread([&] { Plug().SetLatency(77); }).join();
  ASSERT_EQ(mEffect->initialDelay, 0);
  std::thread([&] { Dispatch(effMainsChanged, 0, 1); }).join();
  EXPECT_EQ(mEffect->initialDelay, 77);
}

TEST_F(IPlugVST2Test, IdleRunsFromUIThreadCallsOnlyAndIsPaced)
{
  Dispatch(effOpen);
  const int before = Plug().mIdles;
  std::thread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kIdleTimerIntervalMs));
    Dispatch(effGetVstVersion);
  }).join();
  EXPECT_EQ(Plug().mIdles, before);
  for (int i = 0; i < 20; ++i)
    Dispatch(effGetVstVersion);
  EXPECT_LE(Plug().mIdles, before + 2);
  // After a chunk and a suspend the step runs at once, whatever the pace.
  const int paced = Plug().mIdles;
  Dispatch(effMainsChanged, 0, 0);
  EXPECT_EQ(Plug().mIdles, paced + 1);
  SetChunk(mEffect, GetChunk(mEffect, true), true);
  EXPECT_EQ(Plug().mIdles, paced + 2);
}

TEST_F(IPlugVST2Test, ProgramAndBankChunksRoundTripIntoAFreshInstance)
{
  Dispatch(effOpen);
  mEffect->setParameter(mEffect, 0, 0.25f);
  mEffect->setParameter(mEffect, 1, 1.0f);
  for (bool program : {true, false})
  {
    SCOPED_TRACE(program ? "program" : "bank");
    const std::vector<uint8_t> chunk = GetChunk(mEffect, program);
    ASSERT_GE(chunk.size(), 8u);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "tffp");
    EXPECT_EQ(chunk[6], 1); // version 0x10000, little-endian
    CFakeVST2Host host;
    AEffect* fresh = Create(host);
    fresh->dispatcher(fresh, effOpen, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(SetChunk(fresh, chunk, program), 1);
    EXPECT_FLOAT_EQ(fresh->getParameter(fresh, 0), 0.25f);
    EXPECT_FLOAT_EQ(fresh->getParameter(fresh, 1), 1.0f);
    EXPECT_EQ(GetChunk(fresh, program), chunk);
    EXPECT_EQ(host.Count(audioMasterUpdateDisplay), 1);
  }
}

TEST_F(IPlugVST2Test, AChunkWithoutTheHeaderIsReadFromItsFirstByte)
{
  Dispatch(effOpen);
  mEffect->setParameter(mEffect, 0, 0.75f);
  const std::vector<uint8_t> chunk = GetChunk(mEffect, true);
  const std::vector<uint8_t> state(chunk.begin() + 8, chunk.end());
  CFakeVST2Host host;
  AEffect* fresh = Create(host);
  for (bool program : {true, false})
  {
    fresh->setParameter(fresh, 0, 0.5f);
    ASSERT_EQ(SetChunk(fresh, state, program), 1);
    EXPECT_FLOAT_EQ(fresh->getParameter(fresh, 0), 0.75f);
  }
}

TEST_F(IPlugVST2Test, CutOrMalformedChunksAnswerZeroAndChangeNothing)
{
  Dispatch(effOpen);
  mEffect->setParameter(mEffect, 0, 0.25f);
  const std::vector<uint8_t> program = GetChunk(mEffect, true);
  const std::vector<uint8_t> bank = GetChunk(mEffect, false);
  mEffect->setParameter(mEffect, 0, 0.75f);
  const std::vector<uint8_t> bankBefore = GetChunk(mEffect, false);

  for (bool isProgram : {true, false})
  {
    const std::vector<uint8_t>& whole = isProgram ? program : bank;
    for (size_t n = 0; n < whole.size(); ++n)
    {
      SCOPED_TRACE(testing::Message() << (isProgram ? "program" : "bank") << " cut to " << n);
      ASSERT_EQ(SetChunk(mEffect, std::vector<uint8_t>(whole.begin(), whole.begin() + n), isProgram), 0);
      ASSERT_EQ(GetChunk(mEffect, false), bankBefore);
    }
  }

  // Bank layout after the header: per slot int32 name length, name, flag,
  // then the slot's state (three doubles here).
  auto withInt32 = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = bank;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  int32_t firstNameLength = 0;
  std::memcpy(&firstNameLength, bank.data() + 8, 4);
  const size_t firstFlag = 12 + static_cast<size_t>(firstNameLength);
  std::vector<uint8_t> badFlag = bank;
  badFlag[firstFlag] = 2;
  std::vector<uint8_t> trailing = bank;
  trailing.push_back(0);
  const std::vector<uint8_t> cases[] = {
    withInt32(8, -1), withInt32(8, 1 << 30), withInt32(8, static_cast<int32_t>(bank.size())), badFlag, trailing,
  };
  for (size_t i = 0; i < std::size(cases); ++i)
  {
    SCOPED_TRACE(testing::Message() << "malformed bank " << i);
    EXPECT_EQ(SetChunk(mEffect, cases[i], false), 0);
    EXPECT_EQ(GetChunk(mEffect, false), bankBefore);
  }
  EXPECT_EQ(Dispatch(effSetChunk, 0, 0, const_cast<uint8_t*>(bank.data())), 0);
  EXPECT_EQ(Dispatch(effSetChunk, 0, static_cast<intptr_t>(bank.size()), nullptr), 0);
  EXPECT_EQ(Dispatch(effSetChunk, 0, kMaxChunkSize + 1, const_cast<uint8_t*>(bank.data())), 0);
}

TEST_F(IPlugVST2Test, ABankIsCheckedWholeBeforeAnySlotIsApplied)
{
  // Slot 0 whole and different from the current values, slot 1 cut short:
  // reading slot by slot would apply slot 0 (and store it) before it met the
  // cut.
  Dispatch(effOpen);
  mEffect->setParameter(mEffect, 0, 0.25f);
  std::vector<uint8_t> bank = GetChunk(mEffect, false);
  mEffect->setParameter(mEffect, 0, 0.75f);
  const std::vector<uint8_t> before = GetChunk(mEffect, false);
  ASSERT_TRUE(Plug().GetPreset(1)->mInitialized);
  const uint8_t last = bank.back();
  bank.pop_back();
  EXPECT_EQ(SetChunk(mEffect, bank, false), 0);
  EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.75f);
  EXPECT_EQ(GetChunk(mEffect, false), before);
  bank.push_back(last);
  EXPECT_EQ(SetChunk(mEffect, bank, false), 1);
  EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.25f);
}

TEST_F(IPlugVST2Test, NoExceptionLeavesAnEntryPoint)
{
  Plug().mThrow = true;
  EXPECT_EQ(Dispatch(effOpen), 0);
  EXPECT_EQ(Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
  EXPECT_EQ(Dispatch(effMainsChanged, 0, 0), 0);
  void* data = nullptr;
  EXPECT_EQ(Dispatch(effGetChunk, 1, 0, &data), 0);
  mEffect->setParameter(mEffect, 0, 0.5f);
  EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.5f);
  Plug().mThrow = false;
  EXPECT_GT(Dispatch(effGetChunk, 1, 0, &data), 0);
}

// Hosts answer the process level per call: offline (4) while they render a
// bounce. The wrapper asks before every setParameter and every block reaches
// the plug-in, so both see the answer that holds for them.
TEST_F(IPlugVST2Test, TheHostsProcessLevelSaysWhetherThePlugInRendersOffline)
{
  Dispatch(effOpen);
  Dispatch(effSetBlockSize, 0, 64);
  std::vector<float> l(64), r(64);
  float* io[] = {l.data(), r.data()};
  double* io64[] = {nullptr, nullptr};
  std::vector<double> dl(64), dr(64);
  io64[0] = dl.data();
  io64[1] = dr.data();
  struct SCase
  {
    intptr_t mLevel;
    char mCall; // 's' setParameter, 'r' processReplacing, 'd' processDoubleReplacing, 'a' process
    bool mOffline;
  };
  const SCase cases[] = {
    {4, 's', true}, {2, 'r', false}, {4, 'd', true}, {0, 's', false},
    {4, 'a', true}, {1, 's', false}, {4, 'r', true}, {3, 'd', false},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "level " << c.mLevel << ", call " << c.mCall);
    mHost.mProcessLevel = c.mLevel;
    switch (c.mCall)
    {
    case 's': mEffect->setParameter(mEffect, 0, 0.5f); break;
    case 'r': mEffect->processReplacing(mEffect, io, io, 64); break;
    case 'd': mEffect->processDoubleReplacing(mEffect, io64, io64, 64); break;
    case 'a': mEffect->process(mEffect, io, io, 64); break;
    }
    EXPECT_EQ(Plug().GetRenderingOffline(), c.mOffline);
  }
}

} // namespace
} // namespace velmora::vst2
