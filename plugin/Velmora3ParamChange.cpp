// Parameter changes and editor actions: every change of a host parameter and
// every action tag enters through OnParamChange.
#include "plugin/Velmora3.h"

#include "engine/Bands.h"
#include "engine/Levels.h"
#include "plugin/HostId.h"

#include <algorithm>
#include <cmath>

namespace
{
bool ReportsLatencyAtOnce(int host, EAPI api)
{
  switch (host)
  {
  case kHostFL:
  case kHostLogic:
  case kHostGarageBand:
  case kHostStudioOne:
  case kHostWaveform:
  case kHostSadie: return true;
  case kHostAbletonLive: return api == kAPIVST2;
  default: return false;
  }
}
} // namespace

void Velmora3::OnParamChange(int paramIdx, EParamSource source, int /*sampleOffset*/)
{
  if (source < kReset || source > kUI)
    return;
  if (source == kHost)
  {
    const IParam* param = GetParam(paramIdx);
    if (param && (param->GetFlags() & IParam::kFlagCannotAutomate))
      return;
  }

  const IParam* param = GetParam(paramIdx);
  const double v = param ? param->Value() : 0.0;
  const int iv = static_cast<int>(v);
  // Host automation arrives on the audio thread, which must not wait for the
  // redesign: a later block installs it. Every other source gets it at once.
  const bool wait = source != kHost;

  switch (paramIdx)
  {
  case kParamGUIScale:
    if (v != mGUIScale.load())
    {
      mGUIScale = v;
      mResizeRequest = true;
    }
    break;
  case kParamTooltips:
    if (iv != mTooltips.exchange(iv))
      RefreshGUI(); // switches the open editor's tooltips
    break;
  case kParamActivityState:
  {
    const int old = mActivityState.exchange(iv);
    if (iv == old)
      break;
    if (old == kActivityCapture)
      EndCapture(wait);
    else if (iv == kActivityCapture)
      StartCapture();
    RefreshGUI();
    break;
  }
  case kParamReferenceMode:
  {
    const int r = static_cast<int>(std::floor(v + 0.5));
    if (r != mReferenceMode.exchange(r))
      ApplyReference(true, wait); // the fade-in restarts where the new filter starts
    break;
  }
  case kParamADMode:
    if (iv != mADMode.exchange(iv))
      ApplyReference(false, wait);
    break;
  case kParamGain:
    if (v != mGainDB.exchange(v))
      mDSP.ClearPeakMax();
    break;
  case kParamMix: mMixPercent = v; break;
  case kParamResetPeakMax:
    if (iv != mResetPeakMax.exchange(iv) && iv == 1)
      mDSP.ClearPeakMax();
    break;
  case kParamMatchPeakMax:
    if (iv != mMatchPeakMax.exchange(iv) && iv == 1)
      MatchPeakMax();
    break;
  case kParamOnlineUpdateCheck: mOnlineUpdateCheck = 0; break;

  // Editor actions: the editor-only ones wait for an open editor.
  case kTagAbout:
    if (IsUIOpen())
      mShowAboutRequest = true;
    break;
  case kTagCheckForUpdate:
    if (IsUIOpen())
      mUpdateCheckRequest = true;
    break;
  // The preset-menu control that tags 14 and 15 need is not part of this
  // editor: they do nothing.
  case kTagSaveDefaultPreset:
    if (IsUIOpen())
      SaveDefaultPresetXML(*this, mFormatFolder);
    break;
  case kTagScanPresetFolder:
    if (IsUIOpen())
      ScanFolderPresets(*this, mDataFolder, mPresetList);
    break;
  // Sent by the corner grip while the layout attaches it, before the editor
  // counts as open: an existing editor is enough.
  case kTagScaleFromEditor:
    if (IsUIThread())
      if (const IEditorUI* ui = GetUI())
        SetGUIScale(ui->GetDrawScale(), false);
    break;
  case kTagResetGUIScale: SetGUIScale(1.0, true); break;
  case kTagMinGUIScale: SetGUIScale(GetParam(kParamGUIScale)->GetMin(), true); break;
  case kTagFixedGUIScale:
  {
    const IParam* fixed = mExtraParams.empty() ? nullptr : mExtraParams[0].get();
    const IParam* scaleParam = GetParam(kParamGUIScale);
    const int i = fixed ? static_cast<int>(fixed->Value()) : -1;
    double scale = scaleParam->GetDefault();
    if (i == 0)
      scale = scaleParam->GetMin();
    else if (i >= 1 && i <= 9)
      scale = 0.5 + 0.25 * i;
    else if (i == 10)
      scale = scaleParam->GetMax();
    SetGUIScale(scale, true);
    break;
  }
  case kTagLoadFingerprint:
  case kTagSaveFingerprint:
  case kTagLoadReference:
  case kTagSaveReference: OnFileAction(paramIdx); break;
  default: break;
  }

  LatencyStep();
}

void Velmora3::SetGUIScale(double scale, bool resize)
{
  mGUIScale = scale;
  SetParamAndInform(kParamGUIScale, scale);
  if (resize)
    mResizeRequest = true;
}

// The analyser's average becomes the fingerprint (see CVelmora3DSP), then the
// correction is designed from it. A capture that did not complete one frame,
// heard only silence or non-finite audio, or whose bands could not be computed
// stays invalid and leaves the correction flat.
void Velmora3::EndCapture(bool wait)
{
  mDSP.EndCapture();
  ApplyReference(false, wait);
  RefreshGUI();
}

// A capture starts from nothing: the analyser is reset at the first block
// after the start and the fingerprint and the correction are cleared. Both
// engines go on running, so the output stays the dry path and leaving the
// capture replays nothing.
void Velmora3::StartCapture()
{
  mDSP.StartCapture();
  RefreshGUI();
}

// Sets the gain so that the measured peak reaches 0 dBFS, within the gain's
// range; without a measured peak the gain stays.
void Velmora3::MatchPeakMax()
{
  const double p = std::fabs(mDSP.GetPeakMax());
  if (p > kMinAmplitude)
  {
    const IParam* gain = GetParam(kParamGain);
    const double target = std::clamp(mGainDB.load() - AmpToDB(p), gain->GetMin(), gain->GetMax());
    SetParamAndInform(kParamGain, target);
    mGainDB = gain->Value();
  }
  mDSP.ClearPeakMax();
}

void Velmora3::LatencyStep()
{
  // The latency of the filter installed now; one still being designed for the
  // audio thread's request hands its own latency over when it installs.
  const int latency = mDSP.GetLatency();
  mPendingLatency = latency;
  if (latency != GetLatency() && ReportsLatencyAtOnce(GetHost(), GetAPI()))
    SetLatency(latency);
}
