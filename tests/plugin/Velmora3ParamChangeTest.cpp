/*
 * Checks how the parameter-change handler treats each parameter according to where the change
 * comes from. It covers which sources are accepted, how the reference mode rounds, AD-mode
 * redesign and when its latency reaches the host, peak-max reset and matching, GUI-scale actions,
 * and tags that need an open editor. SPlug wraps a Velmora3 instance with a recording host, mHost,
 * and VA reads the plug-in's internal state. mHost is cleared before the step under test so that
 * only that step's reports are counted.
 */
#include "Velmora3Fixture.h"
#include "framework/testing/TestEditorUI.h"

#include <cmath>

namespace
{
// Latency the tests expect in digital AD mode, and the index where the unit tap of both FIRs must
// sit.
constexpr int kDigitalDelay = 16383;

// Which sources the handler accepts, for a parameter the host may automate
// and for one it may not.
TEST(Velmora3ParamChange, SourceAndFlagMatrix)
{
  struct SCase
  {
    int mSource;
    bool mGainFollows;    // "Gain": automatable
    bool mScaleFollows;   // "GUI scale": cannot automate
  };
  // The host may set the gain but not the GUI scale; kDelegate and the out-of-range values 7 and
  // -1 are rejected for both parameters.
  const SCase cases[] = {{kReset, true, true},  {kHost, true, false},     {kPresetRecall, true, true},
                         {kUI, true, true},     {kDelegate, false, false}, {7, false, false},
                         {-1, false, false}};
  for (const SCase& c : cases)
  {
    // A fresh plug for each case, so an accepted value from one case cannot hide a rejection in
    // the next; the defaults are 0 dB and scale 1.0.
    SPlug plug;
    plug.FromSource(kParamGain, -3.5, static_cast<EParamSource>(c.mSource));
    EXPECT_EQ(VA::GainDB(*plug), c.mGainFollows ? -3.5 : 0.0) << c.mSource;
    plug.FromSource(kParamGUIScale, 2.0, static_cast<EParamSource>(c.mSource));
    EXPECT_EQ(VA::GUIScale(*plug), c.mScaleFollows ? 2.0 : 1.0) << c.mSource;
    // A resize is requested exactly when the new scale is taken.
    EXPECT_EQ(VA::ResizeRequest(*plug), c.mScaleFollows) << c.mSource;
  }
}

TEST(Velmora3ParamChange, ReferenceModeRoundsHalfUp)
{
  SPlug plug;
  plug.Prepare(48000.0, 512);
  plug.FromHost(kParamActivityState, kActivityProcessing);
  // Processing 500 samples is what makes the fade-in counter observable: it only counts while
  // blocks run.
  Process(*plug, SStereo(500), 500);
  // 2.49 rounds down to 2, and the counter restarting at 0 shows that this is a mode change.
  plug.FromHost(kParamReferenceMode, 2.49);
  EXPECT_EQ(VA::ReferenceMode(*plug), 2);
  EXPECT_EQ(VA::FadeInCount(*plug), 0);
  Process(*plug, SStereo(500), 500);
  plug.FromHost(kParamReferenceMode, 2.2); // rounds to the current mode
  // 2.2 also rounds to 2, so nothing restarts and the 500 processed samples stay counted.
  EXPECT_EQ(VA::FadeInCount(*plug), 500);
  // Exactly 2.5 goes up to 3, not to the even neighbour.
  plug.FromHost(kParamReferenceMode, 2.5);
  EXPECT_EQ(VA::ReferenceMode(*plug), 3);
  EXPECT_EQ(VA::FadeInCount(*plug), 0);
}

TEST(Velmora3ParamChange, HostADModeIsIgnoredEditorADModeRedesigns)
{
  SPlug plug;
  plug.Prepare(48000.0, 512);
  // The host write is dropped: the mode stays analog, latency stays 0 and the wet FIR is the
  // identity, with its unit tap at index 0.
  plug.FromHost(kParamADMode, kADModeDigital);
  EXPECT_EQ(VA::ADMode(*plug), kADModeAnalog);
  EXPECT_EQ(plug->GetParam(kParamADMode)->Value(), 0.0); // read-only for the host: not even stored
  EXPECT_EQ(VA::Latency(*plug), 0);
  EXPECT_EQ(VA::WetFIR(*plug)[0], 1.0);

  // From the editor the filters are redesigned. Both the wet and the dry FIR move their unit tap
  // to kDigitalDelay, so the dry path stays aligned with the wet path's delay.
  plug.FromUI(kParamADMode, kADModeDigital);
  EXPECT_EQ(VA::ADMode(*plug), kADModeDigital);
  EXPECT_EQ(VA::Latency(*plug), kDigitalDelay);
  EXPECT_EQ(VA::ConvLatency(*plug), kDigitalDelay);
  EXPECT_EQ(VA::WetFIR(*plug)[kDigitalDelay], 1.0);
  EXPECT_EQ(VA::DryFIR(*plug)[kDigitalDelay], 1.0);
}

TEST(Velmora3ParamChange, IdleProcessingSwitchTouchesNothing)
{
  SPlug plug(kAPIVST3, 7);
  plug.Prepare(48000.0, 512);
  plug.FromUI(kParamADMode, kADModeDigital);
  // Clearing here discards the report caused by the AD change, so the check below sees only
  // reports from the activity switches.
  plug.mHost.Clear();
  const std::vector<double> wet = VA::WetFIR(*plug);
  plug.FromHost(kParamActivityState, kActivityProcessing);
  plug.FromHost(kParamActivityState, kActivityIdle);
  EXPECT_EQ(VA::WetFIR(*plug), wet);
  EXPECT_TRUE(plug.mHost.LatencyReports().empty());
  EXPECT_EQ(VA::Latency(*plug), kDigitalDelay);
}

TEST(Velmora3ParamChange, GainClearsPeakOnlyWhenItChanges)
{
  SPlug plug;
  VA::SetPeakMax(*plug, 0.7);
  // 0.0 equals the default gain, so nothing changes and the peak survives; 1.0 is a change and
  // clears it.
  plug.FromHost(kParamGain, 0.0);
  EXPECT_EQ(VA::PeakMax(*plug), 0.7);
  plug.FromHost(kParamGain, 1.0);
  EXPECT_EQ(VA::PeakMax(*plug), 0.0);

  VA::SetPeakMax(*plug, 0.7);
  plug.FromHost(kParamResetPeakMax, 1);
  EXPECT_EQ(VA::PeakMax(*plug), 0.0);
  VA::SetPeakMax(*plug, 0.7);
  // The reset fires on a change of value, not on the value 1 itself.
  plug.FromHost(kParamResetPeakMax, 1); // unchanged: no reset
  EXPECT_EQ(VA::PeakMax(*plug), 0.7);
}

// "Match peak max": the gain moves the measured peak to 0 dBFS, within the
// gain's range, and parameter 5 always mirrors the gain in use.
TEST(Velmora3ParamChange, MatchPeakMax)
{
  struct SCase
  {
    double mGain, mPeak, mExpected;
  };
  // For example, peak 2.0 needs -20·log10(2) ≈ -6.02 dB. Peak 1e-3 would need +60 dB and is
  // clamped to +24. Peak 1000 from -20 dB would reach -80 dB and is clamped to -24.
  const SCase cases[] = {
    {0.0, 2.0, -20.0 * std::log10(2.0)}, // -6.02 dB
    {3.0, 0.5, 3.0 + 20.0 * std::log10(2.0)},
    {0.0, 0.0, 0.0},                     // no peak measured: gain unchanged
    {-5.0, 5e-8, -5.0},                  // below the floor: unchanged
    {0.0, 1e-3, 24.0},                   // +60 dB clamped
    {-20.0, 1000.0, -24.0},              // -80 dB clamped
  };
  for (const SCase& c : cases)
  {
    SPlug plug;
    plug.FromHost(kParamGain, c.mGain);
    VA::SetPeakMax(*plug, c.mPeak);
    plug.mHost.Clear();
    plug.FromHost(kParamMatchPeakMax, 1);
    EXPECT_NEAR(VA::GainDB(*plug), c.mExpected, 1e-9) << c.mPeak;
    EXPECT_EQ(VA::GainDB(*plug), plug->GetParam(kParamGain)->Value()) << c.mPeak;
    EXPECT_EQ(VA::PeakMax(*plug), 0.0);
    EXPECT_EQ(plug->GetParam(kParamMatchPeakMax)->Value(), 1.0);
    const bool informed = !plug.mHost.ParamInforms().empty();
    // The host is told about the gain only when the gain actually moved; the zero-peak and floor
    // cases leave it silent.
    EXPECT_EQ(informed, c.mExpected != c.mGain) << c.mPeak;
    if (informed)
    {
      EXPECT_EQ(plug.mHost.ParamInforms().back().first, kParamGain);
    }

    // A second match needs "Off" first.
    VA::SetPeakMax(*plug, 2.0);
    // The match parameter still reads 1, so writing 1 again is no change, and the new peak of 2.0
    // survives.
    plug.FromHost(kParamMatchPeakMax, 1);
    EXPECT_EQ(VA::PeakMax(*plug), 2.0);
  }
}

TEST(Velmora3ParamChange, GUIScaleActions)
{
  struct SCase
  {
    int mTag;
    int mFixedStep;
    double mScale;
  };
  // A fixed step s gives 0.5 + 0.25·s: step 0 gives 0.5, step 4 gives 1.5 and step 10 gives 3.0.
  // Reset gives 1.0 and minimum gives 0.5.
  const SCase cases[] = {{kTagResetGUIScale, 0, 1.0}, {kTagMinGUIScale, 0, 0.5}, {kTagFixedGUIScale, 4, 1.5},
                         {kTagFixedGUIScale, 0, 0.5}, {kTagFixedGUIScale, 10, 3.0}, {kTagFixedGUIScale, 1, 0.75},
                         {kTagFixedGUIScale, 9, 2.75}};
  for (const SCase& c : cases)
  {
    SPlug plug;
    // Starting from 2.0 makes every expected scale a real change.
    plug.FromUI(kParamGUIScale, 2.0);
    plug.mHost.Clear();
    VA::ClearResizeRequest(*plug);
    // Extra parameter 0 holds the step that kTagFixedGUIScale reads.
    VA::ExtraParam(*plug, 0).Set(c.mFixedStep);
    plug.Tag(c.mTag);
    EXPECT_EQ(VA::GUIScale(*plug), c.mScale) << c.mTag << "/" << c.mFixedStep;
    EXPECT_DOUBLE_EQ(plug->GetParam(kParamGUIScale)->Value(), c.mScale);
    EXPECT_TRUE(VA::ResizeRequest(*plug));
    ASSERT_FALSE(plug.mHost.ParamInforms().empty());
    EXPECT_EQ(plug.mHost.ParamInforms().back().first, kParamGUIScale);
  }
}

TEST(Velmora3ParamChange, EditorOnlyTagsWaitForAnEditor)
{
  SPlug plug;
  // With no editor this tag changes nothing. The other editor tags and the unknown tags 13, 27 and
  // 99 must leave the activity state idle.
  plug.Tag(kTagScaleFromEditor);
  EXPECT_EQ(VA::GUIScale(*plug), 1.0);
  EXPECT_FALSE(VA::ResizeRequest(*plug));
  for (int tag : std::initializer_list<int>{kTagAbout, kTagCheckForUpdate, kTagLoadPreset, kTagSavePreset, kTagSaveDefaultPreset,
                  kTagScanPresetFolder, 13, 27, 99})
    plug.Tag(tag);
  EXPECT_EQ(VA::ActivityState(*plug), kActivityIdle);
}

TEST(Velmora3ParamChange, OnlineUpdateCheckAlwaysEndsAtZero)
{
  SPlug plug;
  // A one-shot action: whatever starts, the parameter reads 0 again afterwards.
  plug.FromUI(kParamOnlineUpdateCheck, 1);
  EXPECT_EQ(VA::OnlineUpdateCheck(*plug), 0);
}

// Where a latency change reaches the host: at once from the handler, on the
// next idle tick, or at the start of the next block.
TEST(Velmora3ParamChange, LatencyPlacement)
{
  enum EWhen
  {
    kNow,
    kIdle,
    kBlock,
    kNever
  };
  struct SCase
  {
    int mHost;
    EAPI mAPI;
    EParamSource mSource;
    EWhen mWhen;
  };
  // Host 9 reports at once under VST2 but on the idle tick under VST3 and AAX. Host 2 reports at
  // the next block, and an uninitialised host never does.
  const SCase cases[] = {
    {7, kAPIVST3, kUI, kNow},           {21, kAPIVST3, kUI, kNow},        {22, kAPIAAX, kUI, kNow},
    {26, kAPIVST2, kPresetRecall, kNow}, {38, kAPIVST3, kReset, kNow},    {45, kAPIVST3, kUI, kNow},
    {9, kAPIVST2, kUI, kNow},           {9, kAPIVST3, kUI, kIdle},        {9, kAPIAAX, kUI, kIdle},
    {1, kAPIVST3, kUI, kIdle},          {0, kAPIVST3, kUI, kIdle},        {28, kAPIVST2, kPresetRecall, kIdle},
    {2, kAPIAAX, kUI, kBlock},          {2, kAPIVST3, kReset, kBlock},    {kHostUninit, kAPIVST3, kUI, kNever},
    {7, kAPIVST3, kHost, kNever}, // "AD mode" cannot be automated: the change is ignored
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "host " << c.mHost << " api " << c.mAPI << " source " << c.mSource);
    SPlug plug(c.mAPI, c.mHost);
    plug.Prepare(48000.0, 256);
    plug.mHost.Clear();
    plug.FromSource(kParamADMode, kADModeDigital, c.mSource);
    // Each later stage counts only if no earlier stage saw a report, so exactly one of now, idle
    // and block can be true.
    const bool now = !plug.mHost.LatencyReports().empty();
    PumpIdle(*plug);
    const bool idle = !now && !plug.mHost.LatencyReports().empty();
    Process(*plug, SStereo(16), 16);
    const bool block = !now && !idle && !plug.mHost.LatencyReports().empty();
    EXPECT_EQ(now, c.mWhen == kNow);
    EXPECT_EQ(idle, c.mWhen == kIdle);
    EXPECT_EQ(block, c.mWhen == kBlock);
    if (c.mWhen != kNever)
    {
      // Whatever the stage, there is exactly one report, and it carries the digital delay.
      EXPECT_EQ(plug.mHost.LatencyReports(), std::vector<int>{kDigitalDelay});
      EXPECT_EQ(plug->GetLatency(), kDigitalDelay);
    }
    else
    {
      EXPECT_TRUE(plug.mHost.LatencyReports().empty());
    }
  }
}
} // namespace

namespace
{
// "Save to default" and the preset-folder scan act while the editor is open,
// and only then.
TEST(Velmora3ParamChange, PresetFolderActionsWithTheEditorOpen)
{
  for (bool open : {false, true})
  {
    SCOPED_TRACE(open ? "editor open" : "no editor");
    SPlug plug;
    const std::string defaultPath = IXMLPreset::DefaultPresetPath(plug->mFormatFolder);
    // A user preset in the data folder gives the scan its single expected entry.
    ASSERT_TRUE(plug->SavePresetXML(*plug, plug->mDataFolder + "/mine.nps", "Mine"));
    TestEditorUI editor;
    // The view factory is what lets OpenUI build an editor in the open pass.
    plug->mMakeGraphicsFunc = [&] { return editor.MakeView(); };
    if (open)
    {
      ASSERT_TRUE(plug->OpenUI());
    }
    plug.FromUI(kParamMix, 35.0);

    plug.Tag(kTagSaveDefaultPreset);
    EXPECT_EQ(std::filesystem::exists(defaultPath), open);
    if (open)
    {
      // A new instance starts from the saved default preset, so the Mix value of 35 shows that the
      // save went through.
      Velmora3 next(kAPITest);
      EXPECT_EQ(next.GetParam(kParamMix)->Value(), 35.0);
    }

    plug.Tag(kTagScanPresetFolder);
    const CXMLPresetList& list = VA::Presets(*plug);
    ASSERT_EQ(list.mFolderPresets.size(), open ? 1u : 0u);
    if (open)
    {
      EXPECT_STREQ(list.mFolderPresets[0]->mName, "Mine");
    }
    plug->CloseUI();
  }
}
} // namespace
