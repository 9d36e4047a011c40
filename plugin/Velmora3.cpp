/*
 * Builds a Velmora3 instance and provides small helpers for code presets, host ids, latency and
 * parameter updates. The instance gets a framework configuration from the velmora constants, then
 * defaults, DSP, parameters and code presets in a fixed order. InitDefaults runs before InitDSP
 * and InitParams: it sets the analyser settings and member values they use. The tail is sized only
 * after InitDSP has fixed the filter length.
 */
#include "plugin/Velmora3.h"

#include "plugin/HostId.h"
#include "engine/FIRDesign.h"

#include <algorithm>
#include <cstdarg>

namespace
{
// Chunks are enabled, so the host saves and restores state through the state hooks. Latency starts
// at 0 and is reported later by the host's rules, and the host may not resize the editor.
IPlugConfig MakeConfig()
{
  IPlugConfig c;
  c.nParams = kNumParams;
  c.nPresets = velmora::kNumPresets;
  c.channelIOStr = velmora::kChannelIO;
  c.pluginName = velmora::kPluginName;
  c.productName = velmora::kProductName;
  c.mfrName = velmora::kMfrName;
  c.vendorVersion = velmora::kVendorVersion;
  c.uniqueID = velmora::kUniqueID;
  c.mfrID = velmora::kMfrID;
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = true;
  c.plugType = 0;
  c.plugHasUI = true;
  c.plugWidth = velmora::kEditorWidth;
  c.plugHeight = velmora::kEditorHeight;
  c.plugMinWidth = velmora::kEditorMinWidth;
  c.plugMinHeight = velmora::kEditorMinHeight;
  c.plugMaxWidth = velmora::kEditorMaxWidth;
  c.plugMaxHeight = velmora::kEditorMaxHeight;
  c.plugHostResize = false;
  c.bundleID = "";
  return c;
}
} // namespace

Velmora3::Velmora3(EAPI api)
  : IPlugAPIBase(MakeConfig(), api)
{
  IMPlugPaths::mPlugin = this;
  InitPaths();
  mPresetList.mUseCodePresetList = true;
  mPresetList.mFilterParamList = kEmptyParamList;
  if (ReadHasUI() == 0)
    SetHasUI(false);

  // The DSP component takes the framework's current rate, latency, block size and channel counts
  // before InitDSP builds from them. A negative block size is stored as 0.
  mDSP.mSampleRate = GetSampleRate();
  mDSP.mLatency = GetLatency();
  mDSP.mBlockSize = std::max(0, GetBlockSize());
  mDSP.mNumInputs = MaxNChannels(kInput);
  mDSP.mNumOutputs = MaxNChannels(kOutput);

  InitDefaults();
  InitDSP();
  InitParams();
  // The correction filter rings on for its whole length after the input ends.
  SetTailSize(mDSP.GetFIRLength());

  // The default preset of the format folder; its values reach the
  // parameter-change handler in the framework's reset pass at start-up.
  if (!mFormatFolder.empty())
  {
    std::string presetName;
    _LoadPresetXML(*this, DefaultPresetPath(mFormatFolder), presetName, true, false);
  }
  // Read from the parameter, because OnParamChange has not yet run for the preset's values. This
  // way the graphics context made next opens at the preset's scale.
  mGUIScale = GetParam(kParamGUIScale)->Value();
  InitGraphicsFuncs();
}

Velmora3::~Velmora3() = default;

void Velmora3::InitDefaults()
{
  mActivityState = kActivityIdle;
  mReferenceMode = 0;
  mADMode = kADModeAnalog;
  mMixPercent = 100.0;
  mGainDB = 0.0;
  mDSP.ClearPeakMax();
  // Job state 0 with an empty path means no deferred file job is pending.
  mJobState = 0;
  mJobPath.clear();
  // 16384-point analyser frames, six bands per octave; the reference name,
  // the curves, the filter length (32768 taps) and the engines' largest
  // transform are the component's own defaults.
  mDSP.SetAnalyserSettings(16384, 3, 0, 6);
  mJobTick = 0;
}

void Velmora3::InitParams()
{
  // Each default comes from the member set by InitDefaults or by its initializer, so these
  // defaults follow those values.
  GetParam(kParamGUIScale)->InitDouble("GUI scale", mGUIScale, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate, "GUI");
  GetParam(kParamTooltips)
    ->InitEnum("Toggle tooltips", mTooltips, {"Off", "On"}, "", IParam::kFlagCannotAutomate, "GUI");
  GetParam(kParamOnlineUpdateCheck)
    ->InitEnum("Online Update Check", mOnlineUpdateCheck, {"Off", "On"}, "", IParam::kFlagCannotAutomate, "GUI");
  GetParam(kParamActivityState)
    ->InitEnum("Activity state", mActivityState, {"Capture", "Idle", "Processing"}, "", 0, "Processing");
  GetParam(kParamReferenceMode)->InitDouble("Reference mode", mReferenceMode, 0.0, 4.0, 1.0, "", 0, "Processing");
  GetParam(kParamADMode)
    ->InitEnum("AD mode", mADMode, {"Analoge", "Digital"}, "", IParam::kFlagCannotAutomate, "Processing");
  GetParam(kParamGain)->InitDouble("Gain", mGainDB, -24.0, 24.0, 0.1, "dB", 16, "Processing");
  GetParam(kParamMix)->InitDouble("Mix", mMixPercent, 0.0, 100.0, 1.0, "%", 0, "Processing");
  GetParam(kParamResetPeakMax)->InitEnum("Reset peak max", mResetPeakMax, {"Off", "On"}, "", 0, "Processing");
  GetParam(kParamMatchPeakMax)->InitEnum("Match peak max", mMatchPeakMax, {"Off", "On"}, "", 0, "Processing");

  // With a count of 0 no values are overridden, so "Init" holds the parameters as they stand.
  // Preset 0 then gets a copy of the placeholder's chunk and name.
  FillXMLPresetFromNamedParams(&mPresetList.mPlaceholder, "Init", 0);
  MakeXMLPresetFromNamedParams("Init", 0);
  if (mPresetList.mUseCodePresetList)
  {
    IPreset* preset0 = GetPreset(0);
    preset0->mChunk.Clear();
    preset0->mChunk.PutChunk(mPresetList.mPlaceholder.mChunk);
    preset0->mInitialized = true;
    preset0->SetName(mPresetList.mPlaceholder.mName);
  }
  // The second code preset's name is a fixed 22-character text, not a length
  // limit (preset names hold up to 255 bytes). Hosts never see it: they list
  // only the framework's presets, and nothing reads the code presets back.
  MakeXMLPresetFromNamedParams("1234567890123456789012", 0);

  mExtraParamTagBase = kTagFixedGUIScale;
  auto fixedScale = std::make_unique<IParam>();
  // Default index 2 is "100%". The entries step by 25% from 50%, so index i stands for 50 + 25 i
  // percent.
  fixedScale->InitEnum("Fixed GUI Scale", 2,
                       {"50%", "75%", "100%", "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"});
  mExtraParams.push_back(std::move(fixedScale));
}

void Velmora3::MakeXMLPresetFromNamedParams(const char* name, int count, ...)
{
  va_list args;
  va_start(args, count);
  // The variable arguments are read in full between va_start and va_end, so the preset list
  // receives an ordinary vector.
  const std::vector<SNamedParamValue> values = ReadNamedParamValues(*this, count, args);
  va_end(args);
  mPresetList.MakeXMLPreset(*this, name, values);
}

void Velmora3::FillXMLPresetFromNamedParams(IPreset* preset, const char* name, int count, ...)
{
  va_list args;
  va_start(args, count);
  const std::vector<SNamedParamValue> values = ReadNamedParamValues(*this, count, args);
  va_end(args);
  // A null preset still has its arguments consumed, but nothing is filled.
  if (preset)
    CXMLPresetList::FillXMLPreset(*this, *preset, name, values);
}

int Velmora3::LookUpHostId(const char* hostName) const
{
  return LookUpHost(hostName);
}

void Velmora3::ChangeLatency(int latency)
{
  // A latency asked for before the host is identified is dropped, not kept for later.
  if (GetHost() == kHostUninit)
    return;
  SetLatency(latency);
}

void Velmora3::SetParamAndInform(int paramIdx, double value)
{
  IParam* param = GetParam(paramIdx);
  // An unknown index or an equal value (compared exactly) changes nothing. Otherwise the value is
  // set in normalized form and then sent on as the plain value.
  if (!param || param->Value() == value)
    return;
  SetParameterValue(paramIdx, param->ToNormalized(value));
  SendParameterValueFromDelegate(paramIdx, value, false);
}
