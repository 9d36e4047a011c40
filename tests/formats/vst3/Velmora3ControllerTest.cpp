// The plug-in's own parameter changes as a VST3 host sees them: an instance
// made by the deliverable's create function, in this process, so the test can
// play the editor and the plug-in's logic on the host's UI thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "formats/vst3/VST3Entry.h"
#include "framework/vst3/IPlugVST3.h"
#include "plugin/Velmora3.h"
#include "tools/vst3host/HostObjects.h"

namespace velmora::vst3 {
namespace {

using namespace Steinberg;
using vst3host::CRecordingComponentHandler;
using vst3host::CTestHostApplication;
using vst3host::CTestRunLoop;

// Creates the plug-in through CreateVelmora3Instance and initializes it with a test host
// application tied to a run loop that fires only on demand. It also installs a recording component
// handler, so tests see every edit and restart and decide when idle ticks happen.
class Velmora3ControllerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The plug-in makes its data folder under XDG_DATA_HOME: keep it here.
    mDataHome = std::filesystem::temp_directory_path() /
                ("velmora3-controller-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);

    FUnknown* made = CreateVelmora3Instance(nullptr);
    ASSERT_NE(made, nullptr);
    // The returned FUnknown is treated as the wrapper's IAudioProcessor part, so the cast goes
    // through that interface; owned takes over the reference it comes with.
    mWrapper = owned(static_cast<IPlugVST3*>(static_cast<Vst::IAudioProcessor*>(made)));
    mApp = std::make_unique<CTestHostApplication>("Velmora3 Test Host", &mRunLoop);
    ASSERT_EQ(mWrapper->initialize(mApp.get()), kResultOk);
    // Edits and restarts from the wrapper are reported to this handler, so it is in place before
    // any test runs.
    mWrapper->setComponentHandler(&mHandler);
    mPlug = &static_cast<Velmora3&>(mWrapper->GetPlug());
  }

  void TearDown() override
  {
    if (mWrapper)
    {
      // Cleared before terminate, so the wrapper keeps no pointer to the handler, which is
      // destroyed with the fixture.
      mWrapper->setComponentHandler(nullptr);
      mWrapper->terminate();
      mWrapper = nullptr;
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(mDataHome, ignored);
  }

  // Counts restart calls whose flags include kParamValuesChanged, ignoring restarts that carry
  // other flags only.
  int ValuesRestarts() const
  {
    int n = 0;
    for (int32 flags : mHandler.mRestarts)
      n += (flags & Vst::kParamValuesChanged) ? 1 : 0;
    return n;
  }

  std::filesystem::path mDataHome;
  CTestRunLoop mRunLoop;
  std::unique_ptr<CTestHostApplication> mApp;
  CRecordingComponentHandler mHandler;
  IPtr<IPlugVST3> mWrapper;
  Velmora3* mPlug = nullptr;
};

TEST_F(Velmora3ControllerTest, GUIScaleActionsReachTheHostAsOneValueUpdatePerIdleTick)
{
  ASSERT_TRUE(mWrapper->HasIdleTimer());
  mPlug->OnParamChange(kTagMinGUIScale, kUI, -1);
  // The change is held until the run loop fires the idle timer, and the parameter still reads 0
  // until then.
  EXPECT_TRUE(mHandler.mRestarts.empty()) << "sent before the idle tick";
  EXPECT_EQ(mWrapper->getParamNormalized(kParamGUIScale), 0.0);
  mRunLoop.Fire();
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));

  // Two changes within one tick: one update.
  mHandler.mRestarts.clear();
  mPlug->OnParamChange(kTagResetGUIScale, kUI, -1);
  mPlug->OnParamChange(kTagMinGUIScale, kUI, -1);
  mPlug->OnParamChange(kTagResetGUIScale, kUI, -1);
  mRunLoop.Fire();
  // The second tick finds nothing pending, so it adds no restart.
  mRunLoop.Fire();
  EXPECT_EQ(mHandler.mRestarts, (std::vector<int32>{Vst::kParamValuesChanged}));
  // The last action, a reset, decides the value, 0.2 normalized.
  EXPECT_NEAR(mWrapper->getParamNormalized(kParamGUIScale), 0.2, 1e-12);
  EXPECT_TRUE(mHandler.mEdits.empty()) << "a read-only parameter was edited";
}

TEST_F(Velmora3ControllerTest, EditorChangeOfADModeIsAValueUpdateNotAnEdit)
{
  // An editor change to this parameter reaches the host as a value restart on the next tick, not
  // as beginEdit/performEdit/endEdit.
  mPlug->SetParameterValueFromUI(kParamADMode, 1.0);
  EXPECT_TRUE(mHandler.mEdits.empty());
  mRunLoop.Fire();
  EXPECT_EQ(ValuesRestarts(), 1);
  EXPECT_EQ(mWrapper->getParamNormalized(kParamADMode), 1.0);
  // The latency follows the mode, which shows the plug-in applied the value and not only the
  // host-facing parameter.
  EXPECT_EQ(mWrapper->getLatencySamples(), 16383u) << "the editor's change was not applied";
  EXPECT_TRUE(mHandler.mEdits.empty());
}

TEST_F(Velmora3ControllerTest, PlugInGainChangeOnTheUIThreadIsOneEditGesture)
{
  // A gain change from the plug-in's own logic is reported as begin, perform and end for the same
  // parameter, in that order; 6.0 maps to 0.625 normalized.
  mPlug->SetParamAndInform(kParamGain, 6.0);
  ASSERT_EQ(mHandler.mEdits.size(), 3u);
  const char kinds[] = {'b', 'p', 'e'};
  for (size_t i = 0; i < 3; ++i)
  {
    EXPECT_EQ(mHandler.mEdits[i].mKind, kinds[i]);
    EXPECT_EQ(mHandler.mEdits[i].mId, static_cast<Vst::ParamID>(kParamGain));
  }
  EXPECT_EQ(mHandler.mEdits[1].mValue, 0.625);
  EXPECT_EQ(mWrapper->getParamNormalized(kParamGain), 0.625);
  mRunLoop.Fire();
  // The edit gesture has already informed the host, so no value restart follows on the next tick.
  EXPECT_EQ(ValuesRestarts(), 0);
}

} // namespace
} // namespace velmora::vst3
