/*
 * Follows parameter changes along each path into the plug-in base: direct sets, host automation,
 * editor edits, the reset pass, values sent to an open editor, and saving and restoring state.
 * ParamPlug records each OnParamChange with its index, source, sample offset and the value at that
 * moment, so a test can see whether a path calls the handler. TestHost records what is reported to
 * the host, and TestEditorUI records the values the editor receives.
 */
#include "framework/core/IPlugAPIBase.h"
#include "framework/testing/TestEditorUI.h"
#include "framework/testing/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace
{
IPlugConfig MakeConfig()
{
  IPlugConfig config;
  config.nParams = 3;
  config.nPresets = 1;
  config.pluginName = "Velmora3";
  config.mfrName = "Norvexa";
  return config;
}

// Three parameters: a gain -24..24 dB (step 0.1), a mix 0..100 and an enum of
// three states; it records every OnParamChange.
class ParamPlug : public IPlugAPIBase
{
public:
  ParamPlug()
    : IPlugAPIBase(MakeConfig(), kAPITest)
  {
    GetParam(0)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(1)->InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%");
    GetParam(2)->InitEnum("Activity state", 1, {"Capture", "Idle", "Processing"});
  }

  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override
  {
    mChanges.emplace_back(paramIdx, source, sampleOffset, GetParam(paramIdx) ? GetParam(paramIdx)->Value() : -1.0);
  }

  std::vector<std::tuple<int, EParamSource, int, double>> mChanges;
};

TEST(ParamPaths, FrameworkCreatesTheParameters)
{
  ParamPlug plug;
  EXPECT_EQ(plug.NParams(), 3);
  EXPECT_STREQ(plug.GetParam(2)->GetName(), "Activity state");
  EXPECT_EQ(plug.GetParam(3), nullptr);
}

TEST(ParamPaths, SetParameterValueStoresAndInformsWithoutTheHandler)
{
  ParamPlug plug;
  TestHost host;
  plug.SetHostAdapter(&host);
  // -6 dB in -24..24 normalizes to 18 / 48 = 0.375, which is the first inform checked below.
  plug.SetParameterValue(0, plug.GetParam(0)->ToNormalized(-6.0));
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), -6.0);
  // A normalized value above 1 is clamped, giving the top of the range, 24, and an inform of 1.0.
  plug.SetParameterValue(0, 1.7); // clamped to the range
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 24.0);
  plug.SetParameterValue(7, 0.5); // no such parameter: nothing
  // SetParameterValue stores the value and informs the host but never calls OnParamChange.
  EXPECT_TRUE(plug.mChanges.empty());
  const auto informs = host.ParamInforms();
  ASSERT_EQ(informs.size(), 2u);
  EXPECT_EQ(informs[0].first, 0);
  EXPECT_DOUBLE_EQ(informs[0].second, 0.375);
  EXPECT_DOUBLE_EQ(informs[1].second, 1.0);
}

TEST(ParamPaths, HostAndEditorChangesReachTheHandler)
{
  ParamPlug plug;
  TestHost host;
  plug.SetHostAdapter(&host);
  // A normalized 0.5 on the 0..100 mix gives 50, and the host's sample offset 17 reaches the
  // handler.
  plug.SetParameterValueFromHost(1, 0.5, 17);
  // A normalized 1.0 on the three-state enum gives 2. Editor changes carry the offset -1.
  plug.SetParameterValueFromUI(2, 1.0);
  plug.SetParameterValueFromHost(-1, 0.5, 0);
  ASSERT_EQ(plug.mChanges.size(), 2u);
  EXPECT_EQ(plug.mChanges[0], std::make_tuple(1, kHost, 17, 50.0));
  EXPECT_EQ(plug.mChanges[1], std::make_tuple(2, kUI, -1, 2.0));
  // Only the editor's change is reported back to the host.
  EXPECT_EQ(host.ParamInforms(), (std::vector<std::pair<int, double>>{{2, 1.0}}));
}

TEST(ParamPaths, HostWritesToAParameterThatCannotBeAutomatedAreDropped)
{
  ParamPlug plug;
  plug.GetParam(1)->InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%", IParam::kFlagCannotAutomate);
  EXPECT_TRUE(plug.HostMayWrite(0));
  EXPECT_FALSE(plug.HostMayWrite(1));
  // Index 3 does not exist, so the host may not write it.
  EXPECT_FALSE(plug.HostMayWrite(3));
  plug.SetParameterValueFromHost(1, 0.5, 0);
  EXPECT_EQ(plug.GetParam(1)->Value(), 100.0);
  EXPECT_TRUE(plug.mChanges.empty());
  // The plug-in's own paths still change it.
  plug.SetParameterValueFromUI(1, 0.5);
  EXPECT_EQ(plug.GetParam(1)->Value(), 50.0);
  ASSERT_EQ(plug.mChanges.size(), 1u);
  EXPECT_EQ(plug.mChanges[0], std::make_tuple(1, kUI, -1, 50.0));
}

TEST(ParamPaths, ResetPassVisitsEveryParameterInOrder)
{
  ParamPlug plug;
  // The reset pass calls the handler once per parameter in index order, with source kReset and
  // offset -1.
  plug.OnParamReset(kReset);
  ASSERT_EQ(plug.mChanges.size(), 3u);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(std::get<0>(plug.mChanges[i]), i);
    EXPECT_EQ(std::get<1>(plug.mChanges[i]), kReset);
    EXPECT_EQ(std::get<2>(plug.mChanges[i]), -1);
  }
}

TEST(ParamPaths, EditorGetsValuesOnItsOwnThread)
{
  ParamPlug plug;
  TestEditorUI recorder;
  plug.SetHasUI(true);
  plug.mMakeGraphicsFunc = [&] { return recorder.MakeView(); };
  // Opening the editor sends every parameter's normalized value to it. Mix at its default of 100
  // gives 1.0.
  ASSERT_TRUE(plug.OpenUI());
  auto& values = recorder.mDelegateValues;
  ASSERT_EQ(values.size(), 3u);
  EXPECT_DOUBLE_EQ(values[1].second, 1.0);

  values.clear();
  // 12 dB in -24..24 normalizes to 36 / 48 = 0.75, and on this thread it is delivered at once.
  plug.SendParameterValueFromDelegate(0, 12.0, false);
  EXPECT_EQ(values, (std::vector<std::pair<int, double>>{{0, 0.75}}));

  // From another thread (the audio thread) values are parked; the next idle
  // tick delivers the latest one per parameter.
  values.clear();
  std::thread audio([&] {
    plug.SendParameterValueFromDelegate(0, -24.0, false);
    plug.SendParameterValueFromDelegate(0, 0.0, false);
    plug.SendParameterValueFromDelegate(2, 0.5, true);
  });
  audio.join();
  EXPECT_TRUE(values.empty());
  PumpIdle(plug);
  // Only the last value for parameter 0 survives, and 0 dB normalizes to 0.5. Parameter 2's 0.5,
  // sent with true, arrives as given.
  EXPECT_EQ(values, (std::vector<std::pair<int, double>>{{0, 0.5}, {2, 0.5}}));
  values.clear();
  // The parked values are used up by the first tick, so a second tick sends nothing.
  PumpIdle(plug);
  EXPECT_TRUE(values.empty());

  plug.CloseUI();
  values.clear();
  plug.SendParameterValueFromDelegate(0, 3.0, false); // no editor: nothing to do
  PumpIdle(plug);
  EXPECT_TRUE(values.empty());
}

TEST(ParamPaths, DefaultStateRoundTripsAndRejectsShortChunks)
{
  ParamPlug source;
  source.GetParam(0)->Set(-3.5);
  source.GetParam(1)->Set(40.0);
  source.GetParam(2)->Set(2.0);
  IByteChunk chunk;
  ASSERT_TRUE(source.SerializeState(chunk));
  // The default state is one double per parameter: 3 × 8 = 24 bytes.
  EXPECT_EQ(chunk.Size(), 24);

  ParamPlug target;
  EXPECT_EQ(target.UnserializeState(chunk, 0), 24);
  EXPECT_DOUBLE_EQ(target.GetParam(0)->Value(), -3.5);
  EXPECT_DOUBLE_EQ(target.GetParam(1)->Value(), 40.0);
  EXPECT_EQ(target.mChanges.size(), 3u) << "a restore signals the reset pass";
  EXPECT_EQ(std::get<1>(target.mChanges[0]), kPresetRecall);

  IByteChunk cut;
  // Keeping 20 bytes cuts the third double short.
  cut.PutBytes(chunk.GetData(), 20);
  ParamPlug untouched;
  // The read fails before any value is set, so a short chunk changes no parameter and calls no
  // handler.
  EXPECT_EQ(untouched.UnserializeState(cut, 0), -1);
  EXPECT_DOUBLE_EQ(untouched.GetParam(0)->Value(), 0.0) << "nothing is half-applied";
  EXPECT_TRUE(untouched.mChanges.empty());

  IByteChunk nan;
  nan.PutDouble(std::numeric_limits<double>::quiet_NaN());
  nan.PutDouble(std::numeric_limits<double>::infinity());
  nan.PutDouble(1.0);
  // NaN and infinity still take 8 bytes each, so the read ends at 24. Gain and mix fall back to
  // their defaults, while 1.0 is in range for the enum.
  EXPECT_EQ(untouched.UnserializeState(nan, 0), 24);
  EXPECT_DOUBLE_EQ(untouched.GetParam(0)->Value(), 0.0) << "a non-finite value gives the default";
  EXPECT_DOUBLE_EQ(untouched.GetParam(1)->Value(), 100.0);
}
} // namespace
