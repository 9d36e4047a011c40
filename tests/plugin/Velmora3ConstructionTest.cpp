/*
 * Checks what a newly constructed Velmora3 instance shows the host and the UI, before any audio
 * runs. The tests cover its parameter table, display texts, automation flags, presets,
 * configuration and the one extra parameter, and they check that the DSP starts neutral. Other
 * tests write files into a temporary data folder before constructing: a default preset, or a
 * settings file that can turn the editor off. The last test checks that the file action tags are
 * refused while the activity state is "Capture".
 */
#include "Velmora3Fixture.h"

#include <string>

namespace
{
// One expected parameter. The test adds the stepped flag to mFlags for enum rows, so each row
// lists only the flags that differ from that.
struct SParamRow
{
  int mIdx;
  const char* mName;
  double mMin, mMax, mStep, mDefault;
  const char* mLabel;
  int mFlags; // as given, before the stepped flag of an enum
  bool mEnum;
  const char* mGroup;
  std::vector<const char*> mTexts;
};

// Built once as a function-local static. Each row is looked up by mIdx, so the order of the rows
// has no effect on the check.
const std::vector<SParamRow>& ParamTable()
{
  static const std::vector<SParamRow> rows = {
    {kParamGUIScale, "GUI scale", 0.5, 3.0, 0.01, 1.0, "", 1, false, "GUI", {}},
    {kParamTooltips, "Toggle tooltips", 0, 1, 1, 1, "", 1, true, "GUI", {"Off", "On"}},
    {kParamActivityState, "Activity state", 0, 2, 1, 1, "", 0, true, "Processing", {"Capture", "Idle", "Processing"}},
    {kParamReferenceMode, "Reference mode", 0, 4, 1, 0, "", 0, false, "Processing", {}},
    {kParamADMode, "AD mode", 0, 1, 1, 0, "", 1, true, "Processing", {"Analoge", "Digital"}},
    {kParamGain, "Gain", -24, 24, 0.1, 0, "dB", 16, false, "Processing", {}},
    {kParamMix, "Mix", 0, 100, 1, 100, "%", 0, false, "Processing", {}},
    {kParamResetPeakMax, "Reset peak max", 0, 1, 1, 0, "", 0, true, "Processing", {"Off", "On"}},
    {kParamMatchPeakMax, "Match peak max", 0, 1, 1, 0, "", 0, true, "Processing", {"Off", "On"}},
    {kParamOnlineUpdateCheck, "Online Update Check", 0, 1, 1, 1, "", 1, true, "GUI", {"Off", "On"}},
  };
  return rows;
}

TEST(Velmora3Construction, ParameterTable)
{
  SPlug plug;
  ASSERT_EQ(plug->NParams(), kNumParams);
  for (const SParamRow& row : ParamTable())
  {
    SCOPED_TRACE(row.mName);
    // GetParam is called with the row's index, not its position in the table.
    const IParam& p = *plug->GetParam(row.mIdx);
    EXPECT_STREQ(p.GetName(), row.mName);
    EXPECT_EQ(p.GetMin(), row.mMin);
    EXPECT_EQ(p.GetMax(), row.mMax);
    EXPECT_EQ(p.GetStep(), row.mStep);
    EXPECT_EQ(p.GetDefault(), row.mDefault);
    // On a fresh instance the current value must already equal the default, so the constructor
    // does not leave any parameter away from its default.
    EXPECT_EQ(p.Value(), row.mDefault);
    EXPECT_STREQ(p.GetLabel(), row.mLabel);
    EXPECT_STREQ(p.GetGroup(), row.mGroup);
    // For example, the Tooltips row expects 1 | kFlagStepped, and the Gain row expects 16 alone.
    EXPECT_EQ(p.GetFlags(), row.mFlags | (row.mEnum ? IParam::kFlagStepped : 0));
    EXPECT_EQ(p.Type(), row.mEnum ? IParam::kTypeEnum : IParam::kTypeDouble);
    EXPECT_EQ(p.Unit(), IParam::kUnitCustom);
    ASSERT_EQ(p.NDisplayTexts(), static_cast<int>(row.mTexts.size()));
    for (int i = 0; i < p.NDisplayTexts(); ++i)
    {
      // The value starts at -1, so a display-text lookup that never writes it fails the check
      // against i.
      double value = -1;
      EXPECT_STREQ(p.GetDisplayTextAtIdx(i, &value), row.mTexts[static_cast<size_t>(i)]);
      EXPECT_EQ(value, i);
    }
  }
}

// What the host sees of a fresh instance without a default preset.
TEST(Velmora3Construction, HostViewWithoutDefaultPreset)
{
  SPlug plug;
  // The texts are indexed by parameter index, so this array must follow the order of the kParam
  // constants.
  const char* shown[kNumParams] = {"1.00", "On", "Idle", "0", "Analoge", "0.0", "100", "Off", "Off", "On"};
  for (int i = 0; i < kNumParams; ++i)
  {
    std::string text;
    plug->GetParam(i)->GetDisplay(text);
    EXPECT_EQ(text, shown[i]) << i;
  }
  EXPECT_EQ(plug->NPresets(), 1);
  EXPECT_STREQ(plug->GetPresetName(0), "Init");
  EXPECT_TRUE(plug->GetPreset(0)->mInitialized);
  EXPECT_EQ(plug->GetLatency(), 0);
  EXPECT_EQ(VA::Latency(*plug), 0);
  EXPECT_EQ(VA::ActivityState(*plug), kActivityIdle);
  EXPECT_EQ(plug->GetHost(), kHostUninit);
  EXPECT_TRUE(plug->HasUI());
  // Construction alone must not report any latency to the host.
  EXPECT_TRUE(plug.mHost.LatencyReports().empty());

  // The automatable parameters.
  for (int i = 0; i < kNumParams; ++i)
  {
    // The parameters left out of this list (GUI scale, tooltips, AD mode, online update check) are
    // expected not to be automatable.
    const bool automatable = i == kParamActivityState || i == kParamReferenceMode || i == kParamGain ||
                             i == kParamMix || i == kParamResetPeakMax || i == kParamMatchPeakMax;
    EXPECT_EQ(plug->GetParam(i)->GetCanAutomate(), automatable) << i;
  }
}

// The presets made in code: the placeholder and framework preset 0 are
// "Init", two code presets follow, and every chunk holds the defaults.
TEST(Velmora3Construction, PresetsMadeInCode)
{
  SPlug plug;
  const CXMLPresetList& list = VA::Presets(*plug);
  ASSERT_EQ(list.mCodePresets.size(), 2u);
  EXPECT_STREQ(list.mCodePresets[0]->mName, "Init");
  EXPECT_STREQ(list.mCodePresets[1]->mName, "1234567890123456789012");
  EXPECT_STREQ(list.mPlaceholder.mName, "Init");
  // The placeholder and code preset 0 both hold the same chunk as framework preset 0, which is
  // made from the default values.
  EXPECT_TRUE(list.mPlaceholder.mChunk.IsEqual(plug->GetPreset(0)->mChunk));
  EXPECT_TRUE(list.mCodePresets[0]->mChunk.IsEqual(plug->GetPreset(0)->mChunk));
  EXPECT_TRUE(list.mFolderPresets.empty());
  EXPECT_FALSE(list.mFilterPresetParams);
}

TEST(Velmora3Construction, Configuration)
{
  SPlug plug;
  EXPECT_STREQ(plug->GetPluginName(), "Velmora3");
  EXPECT_STREQ(plug->GetProductName(), "Velmora3");
  EXPECT_STREQ(plug->GetMfrName(), "Norvexa");
  EXPECT_EQ(plug->GetPluginVersion(), 0x00030013);
  EXPECT_EQ(plug->GetUniqueID(), MakeFourCC("NX60"));
  EXPECT_EQ(plug->GetMfrID(), MakeFourCC("NXQD"));
  EXPECT_STREQ(plug->GetChannelIOStr(), "2-2");
  EXPECT_EQ(plug->MaxNChannels(kInput), 2);
  EXPECT_EQ(plug->MaxNChannels(kOutput), 2);
  EXPECT_TRUE(plug->DoesStateChunks());
  EXPECT_FALSE(plug->DoesMIDIIn());
  EXPECT_EQ(plug->GetEditorWidth(), 650);
  EXPECT_EQ(plug->GetEditorHeight(), 470);
  EXPECT_EQ(plug->GetMinWidth(), 325);
  EXPECT_EQ(plug->GetMinHeight(), 235);
  EXPECT_EQ(plug->GetMaxWidth(), 1300);
  EXPECT_EQ(plug->GetMaxHeight(), 940);
  EXPECT_FALSE(plug->GetHostResize());
}

TEST(Velmora3Construction, FixedGUIScaleIsExtraAndShows100Percent)
{
  SPlug plug;
  // The extra parameter sits outside the host's parameter list. The loop at the end of this test
  // confirms that no host parameter has its name.
  IParam& fixed = VA::ExtraParam(*plug, 0);
  EXPECT_STREQ(fixed.GetName(), "Fixed GUI Scale");
  std::string text;
  fixed.GetDisplay(text);
  EXPECT_EQ(text, "100%");
  // There are eleven display texts, and the last one, at index 10, is "300%".
  EXPECT_EQ(fixed.NDisplayTexts(), 11);
  EXPECT_STREQ(fixed.GetDisplayTextAtIdx(10), "300%");
  for (int i = 0; i < plug->NParams(); ++i)
    EXPECT_STRNE(plug->GetParam(i)->GetName(), "Fixed GUI Scale");
}

TEST(Velmora3Construction, FreshDSPIsNeutralAndIdle)
{
  SPlug plug;
  EXPECT_FALSE(VA::CaptureValid(*plug));
  // The capture, correction and reference curves each have 67 bands, and the highest capture band
  // is at 22000 Hz.
  EXPECT_EQ(VA::Capture(*plug).mCount, 67);
  EXPECT_EQ(VA::Correction(*plug).mCount, 67);
  EXPECT_EQ(VA::Reference(*plug).mCount, 67);
  EXPECT_EQ(VA::Capture(*plug).mFreq.back(), 22000.0);
  EXPECT_EQ(VA::ReferenceName(*plug), "(None)");
  EXPECT_EQ(VA::MeterIntervalSamples(*plug), 1102);
  EXPECT_EQ(VA::FadeInSamples(*plug), 11025);
  // A first wet tap of 1.0 is the pass-through filter, used before any design is made.
  EXPECT_EQ(VA::WetFIR(*plug)[0], 1.0);
}

// Construction and destruction release everything (the sanitizer tree checks
// for leaks), repeatedly and with instances alive side by side.
TEST(Velmora3Construction, ConstructDestroyRepeatedly)
{
  for (int i = 0; i < 3; ++i)
  {
    // Two instances with different rates and block sizes live side by side, so any state they
    // wrongly share would show up here.
    SPlug a, b;
    a.Prepare(48000.0, 512);
    b.Prepare(44100.0, 64);
  }
}
} // namespace

namespace
{
// This is the format folder inside the temporary data folder, where the test API looks for
// default.nps.
std::string FormatFolder(const CTempDataFolder& folder)
{
  return folder.Path() + "/Velmora3/Test";
}

// A default preset in the format folder sets the parameters before the
// framework's reset pass, names framework preset 0, and gives the constructor
// its GUI scale.
TEST(Velmora3Construction, DefaultPresetOfTheFormatFolderIsApplied)
{
  CTempDataFolder folder;
  {
    // The writer is destroyed at the end of its scope, before plug is constructed, so the preset
    // file is finished before it is read.
    Velmora3 writer(kAPITest);
    writer.GetParam(kParamGUIScale)->Set(2.0);
    writer.GetParam(kParamMix)->Set(35.0);
    ASSERT_TRUE(writer.SavePresetXML(writer, FormatFolder(folder) + "/default.nps", "My Default"));
  }
  Velmora3 plug(kAPITest);
  EXPECT_EQ(plug.GetParam(kParamGUIScale)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(kParamMix)->Value(), 35.0);
  EXPECT_EQ(VA::GUIScale(plug), 2.0);
  EXPECT_STREQ(plug.GetPresetName(0), "My Default");
  // The handler first sees the values in the reset pass.
  plug.OnParamReset(kReset);
  // The state serialized after the reset pass is restored into a second instance, and Mix must
  // come through.
  IByteChunk state;
  plug.SerializeState(state);
  Velmora3 other(kAPITest);
  other.UnserializeState(state, 0);
  EXPECT_EQ(other.GetParam(kParamMix)->Value(), 35.0);
}

TEST(Velmora3Construction, SettingsFileCanRemoveTheEditor)
{
  struct SCase
  {
    const char* mText;
    bool mHasUI;
  };
  // "HasUI=0" removes the editor, while "HasUI=1" and an unrelated key both keep it.
  const SCase cases[] = {{"HasUI=0\n", false}, {"HasUI=1\n", true}, {"Other=0\n", true}};
  for (const SCase& c : cases)
  {
    // Each case gets a new temporary folder, so the settings file from one case cannot affect the
    // next.
    CTempDataFolder folder;
    { Velmora3 first(kAPITest); } // creates the data folder
    {
      // The folder exists only after the first instance above was constructed, so opening the file
      // would fail without it.
      std::FILE* f = std::fopen((folder.Path() + "/Velmora3/plugin.ini").c_str(), "wb");
      ASSERT_TRUE(f);
      std::fputs(c.mText, f);
      std::fclose(f);
    }
    Velmora3 plug(kAPITest);
    EXPECT_EQ(plug.HasUI(), c.mHasUI) << c.mText;
  }
}

// The file actions are refused during a capture, with a message for the
// user.
TEST(Velmora3Construction, FileActionsWaitWhileCapturing)
{
  for (int tag : {kTagLoadFingerprint, kTagSaveFingerprint, kTagLoadReference, kTagSaveReference})
  {
    // A new instance for each tag keeps an earlier tag's message from being taken here.
    SPlug plug;
    plug.FromHost(kParamActivityState, kActivityCapture);
    plug.Tag(tag);
    std::string title, text;
    ASSERT_TRUE(plug->TakePendingMessage(title, text)) << tag;
    // The title is "Error Save" for the load tags as well as the save tags.
    EXPECT_EQ(title, "Error Save");
    EXPECT_EQ(text, "Capture running");
  }
}
} // namespace
