// The VST2 entry in a host that calls it as Audacity 3.2 does with its
// generic (plain) view: the sliders a user moves there reach the plug-in,
// show their new texts and stay through Apply and a reopening.
//
// What the model follows of Audacity's VST2 host (VSTEffect.cpp, 3.2.4):
// - Every AEffect is loaded with effSetSampleRate, effSetBlockSize,
//   effIdentify, effOpen, effGetVstVersion, the names, and at registration
//   a loop of effCanBeAutomated that stops at the first 1.
// - effCanBeAutomated is asked with 0 in `index` and the parameter in
//   `value`, and setParameter is called only when the answer is 1, before
//   every write the host makes.
// - The plain view shows each parameter's name, getParameter x 1000 as the
//   slider's position and its display and label, each read into a zeroed
//   256-byte buffer. A slider moved to position p writes p / 1000; at the
//   next idle moment the view reads every other slider and every text
//   again.
// - Settings are fetched as getParameter of every parameter by name plus
//   effGetChunk(1), and stored as effSetChunk(1) framed by
//   effBeginLoadProgram / effBeginSetProgram / effEndSetProgram, then every
//   value by name through the gated write.
// - A value the plug-in automates while the view is up comes straight back
//   through the gated write, from inside audioMasterAutomate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/vst2/VST2Entry.h"
#include "framework/vst2/IPlugVST2.h"
#include "plugin/Velmora3.h"

namespace velmora::vst2 {
namespace {

// What Audacity keeps of a plug-in's settings.
struct SAudacitySettings
{
  std::map<std::string, float> mValues; // by parameter name
  std::vector<uint8_t> mChunk;
};

class CAudacityLikeHost
{
public:
  CAudacityLikeHost() = default;
  CAudacityLikeHost(const CAudacityLikeHost&) = delete;
  CAudacityLikeHost& operator=(const CAudacityLikeHost&) = delete;
  ~CAudacityLikeHost()
  {
    if (mEffect)
      Dispatch(effClose);
  }

  // Loads an instance as every AEffect of Audacity's is loaded; false when
  // the entry gives none.
  bool Load()
  {
    mEffect = CreateVelmora3Effect(&Callback);
    if (!mEffect)
      return false;
    mEffect->user = this;
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, 512);
    Dispatch(effIdentify);
    Dispatch(effOpen);
    mVstVersion = Dispatch(effGetVstVersion);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, 512);
    Text(effGetEffectName, 0);
    Text(effGetVendorString, 0);
    Dispatch(effGetVendorVersion);
    mAutomatable = false;
    for (int i = 0; i < mEffect->numParams && !mAutomatable; ++i)
      mAutomatable = Dispatch(effCanBeAutomated, 0, i) != 0;
    Dispatch(effBeginSetProgram);
    Dispatch(effSetProgram, 0, 0);
    Dispatch(effEndSetProgram);
    return true;
  }

  // The instance the dialog processes with.
  void InitializeProcessing()
  {
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(effSetBlockSize, 0, 8192);
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
  }

  SAudacitySettings FetchSettings()
  {
    SAudacitySettings settings;
    for (int i = 0; i < mEffect->numParams; ++i)
      settings.mValues[Text(effGetParamName, i)] = mEffect->getParameter(mEffect, i);
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, 1, 0, &data);
    if (size > 0 && data)
      settings.mChunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return settings;
  }

  void StoreSettings(const SAudacitySettings& settings)
  {
    if (!settings.mChunk.empty())
    {
      VstPatchChunkInfo info{};
      info.version = 1;
      info.pluginUniqueID = mEffect->uniqueID;
      info.pluginVersion = mEffect->version;
      info.numElements = mEffect->numParams;
      if (Dispatch(effBeginLoadProgram, 0, 0, &info) == -1)
        return;
      Dispatch(effBeginSetProgram);
      std::vector<uint8_t> copy = settings.mChunk;
      Dispatch(effSetChunk, 1, static_cast<intptr_t>(copy.size()), copy.data());
      Dispatch(effEndSetProgram);
    }
    Dispatch(effBeginSetProgram);
    for (int i = 0; i < mEffect->numParams; ++i)
    {
      const auto found = settings.mValues.find(Text(effGetParamName, i));
      if (found != settings.mValues.end() && found->second >= -1.0f && found->second <= 1.0f)
        CallSetParameter(i, found->second);
    }
    Dispatch(effEndSetProgram);
  }

  // The plain view: built, then refreshed after every move.
  void BuildPlainView()
  {
    mSliders.assign(static_cast<size_t>(mEffect->numParams), 0);
    mDisplays.assign(static_cast<size_t>(mEffect->numParams), std::string());
    mViewUp = true;
    RefreshParameters(-1);
  }
  void CloseView() { mViewUp = false; }

  // A slider moved to `position` (0..1000), then the idle moment after it.
  void MoveSlider(int index, int position)
  {
    mSliders[static_cast<size_t>(index)] = position;
    CallSetParameter(index, static_cast<float>(position) / 1000.0f);
    mMoved.push_back(index);
    Idle();
  }

  void Idle()
  {
    std::vector<int> moved;
    moved.swap(mMoved);
    for (const int index : moved)
      RefreshParameters(index);
  }

  int Slider(int index) const { return mSliders[static_cast<size_t>(index)]; }
  const std::string& Display(int index) const { return mDisplays[static_cast<size_t>(index)]; }
  bool Automatable() const { return mAutomatable; }
  AEffect* Effect() const { return mEffect; }
  Velmora3& Plug() const { return static_cast<Velmora3&>(IPlugVST2::FromEffect(mEffect)->GetPlug()); }
  int Echoes() const { return mEchoes; }

private:
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
  {
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
  }

  std::string Text(int32_t opcode, int32_t index)
  {
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    Dispatch(opcode, index, 0, buffer);
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
  }

  void CallSetParameter(int index, float value)
  {
    if (mVstVersion == 0 || Dispatch(effCanBeAutomated, 0, index) != 0)
      mEffect->setParameter(mEffect, index, value);
  }

  void RefreshParameters(int skip)
  {
    for (int i = 0; i < mEffect->numParams; ++i)
    {
      Text(effGetParamName, i);
      if (i != skip)
        mSliders[static_cast<size_t>(i)] = static_cast<int>(mEffect->getParameter(mEffect, i) * 1000.0f);
      mDisplays[static_cast<size_t>(i)] = Text(effGetParamDisplay, i);
      Text(effGetParamLabel, i);
    }
  }

  static intptr_t Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
  {
    auto* host = effect ? static_cast<CAudacityLikeHost*>(effect->user) : nullptr;
    switch (opcode)
    {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetProductString:
      std::strcpy(static_cast<char*>(ptr), "Audacity");
      return 1;
    case audioMasterGetVendorString:
      std::strcpy(static_cast<char*>(ptr), "Audacity Team");
      return 1;
    case audioMasterAutomate:
      // Sent straight back while the view is up.
      if (host && host->mViewUp)
      {
        ++host->mEchoes;
        host->CallSetParameter(index, opt);
        host->mMoved.push_back(index);
      }
      return 0;
    default: (void)value; return 0;
    }
  }

  AEffect* mEffect = nullptr;
  intptr_t mVstVersion = 0;
  bool mAutomatable = false;
  bool mViewUp = false;
  int mEchoes = 0;
  std::vector<int> mSliders;
  std::vector<std::string> mDisplays;
  std::vector<int> mMoved;
};

class VST2AudacityTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mDataHome = std::filesystem::temp_directory_path() / ("velmora3-vst2-audacity-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDataHome);
    ::setenv("XDG_DATA_HOME", mDataHome.c_str(), 1);
  }
  void TearDown() override
  {
    std::error_code ignored;
    std::filesystem::remove_all(mDataHome, ignored);
  }

  std::filesystem::path mDataHome;
};

TEST_F(VST2AudacityTest, RegistrationFindsParametersTheHostMayWrite)
{
  CAudacityLikeHost effect;
  ASSERT_TRUE(effect.Load());
  EXPECT_TRUE(effect.Automatable());
}

// The user's round: the dialog opens on the effect's settings, "Activity
// state" and "Gain" are moved in the plain view, Apply keeps them, and the
// dialog opened again shows them. Positions are the slider's 0..1000.
TEST_F(VST2AudacityTest, PlainViewChangesReachThePlugInAndStayThroughApplyAndReopen)
{
  struct SCase
  {
    int mActivityPosition;
    const char* mActivityText;
    int mGainPosition;
    const char* mGainText;
  };
  const SCase cases[] = {
    {0, "Capture", 750, "12.0"},
    {1000, "Processing", 250, "-12.0"},
    {500, "Idle", 1000, "24.0"},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mActivityText);
    // The effect itself, loaded once, gives the settings the dialog opens on.
    CAudacityLikeHost effect;
    ASSERT_TRUE(effect.Load());
    const SAudacitySettings initial = effect.FetchSettings();

    CAudacityLikeHost dialog;
    ASSERT_TRUE(dialog.Load());
    dialog.InitializeProcessing();
    dialog.StoreSettings(initial);
    dialog.BuildPlainView();
    ASSERT_EQ(dialog.Display(kParamActivityState), "Idle");
    ASSERT_EQ(dialog.Slider(kParamActivityState), 500);

    if (c.mActivityPosition != 500)
    {
      // Idle is where the dialog opens: moving away and back shows it too.
      dialog.MoveSlider(kParamActivityState, c.mActivityPosition);
      EXPECT_EQ(dialog.Display(kParamActivityState), c.mActivityText);
    }
    else
    {
      dialog.MoveSlider(kParamActivityState, 0);
      ASSERT_EQ(dialog.Display(kParamActivityState), "Capture");
      dialog.MoveSlider(kParamActivityState, 500);
      EXPECT_EQ(dialog.Display(kParamActivityState), "Idle");
    }
    dialog.MoveSlider(kParamGain, c.mGainPosition);
    EXPECT_EQ(dialog.Display(kParamGain), c.mGainText);
    EXPECT_EQ(dialog.Display(kParamActivityState), c.mActivityText) << "the other move kept it";
    EXPECT_EQ(dialog.Slider(kParamActivityState), c.mActivityPosition) << "the slider stays where it was put";

    // Apply: the settings are fetched from the dialog's instance, kept, and
    // stored again before it processes.
    const SAudacitySettings applied = dialog.FetchSettings();
    dialog.StoreSettings(applied);
    dialog.Idle();
    EXPECT_EQ(dialog.Display(kParamActivityState), c.mActivityText) << "storing what was fetched changes nothing";
    EXPECT_EQ(dialog.Display(kParamGain), c.mGainText);
    dialog.CloseView();

    // Opened again: a new instance on the kept settings.
    CAudacityLikeHost reopened;
    ASSERT_TRUE(reopened.Load());
    reopened.InitializeProcessing();
    reopened.StoreSettings(applied);
    reopened.BuildPlainView();
    EXPECT_EQ(reopened.Display(kParamActivityState), c.mActivityText);
    EXPECT_EQ(reopened.Slider(kParamActivityState), c.mActivityPosition);
    EXPECT_EQ(reopened.Display(kParamGain), c.mGainText);
    EXPECT_EQ(reopened.Slider(kParamGain), c.mGainPosition);
  }
}

// Parameters the host may not write stay out of its reach in this host too,
// and a value the plug-in itself automates comes back through the gated
// write inside audioMasterAutomate without changing anything.
TEST_F(VST2AudacityTest, WhatTheHostMayNotWriteStaysAndEchoedValuesChangeNothing)
{
  CAudacityLikeHost dialog;
  ASSERT_TRUE(dialog.Load());
  dialog.InitializeProcessing();
  dialog.BuildPlainView();
  const std::string adMode = dialog.Display(kParamADMode);
  const std::string scale = dialog.Display(kParamGUIScale);
  dialog.MoveSlider(kParamADMode, 1000);
  dialog.MoveSlider(kParamGUIScale, 1000);
  EXPECT_EQ(dialog.Display(kParamADMode), adMode);
  EXPECT_EQ(dialog.Display(kParamGUIScale), scale);

  // The plug-in sets "Mix" (as its editor would): the host sends it back.
  Velmora3& plug = dialog.Plug();
  plug.SetParameterValueFromUI(kParamMix, 0.25);
  dialog.Idle();
  EXPECT_GE(dialog.Echoes(), 1);
  EXPECT_DOUBLE_EQ(plug.GetParam(kParamMix)->Value(), 25.0);
  EXPECT_EQ(dialog.Display(kParamMix), "25");
}

} // namespace
} // namespace velmora::vst2
