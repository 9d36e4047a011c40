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
    if (iv != mTooltips.load())
      mTooltips = iv; // the editor, once open, reads it
    break;
  case kParamActivityState:
  {
    const int old = mActivityState.exchange(iv);
    if (iv == old)
      break;
    if (old == kActivityCapture)
      EndCapture();
    else if (iv == kActivityCapture)
      StartCapture();
    RefreshGUI();
    break;
  }
  case kParamReferenceMode:
  {
    const int r = static_cast<int>(std::floor(v + 0.5));
    if (r != mReferenceMode.exchange(r))
    {
      mFadeInCount = 0;
      ApplyReference();
    }
    break;
  }
  case kParamADMode:
    if (iv != mADMode.exchange(iv))
      ApplyReference();
    break;
  case kParamGain:
    if (v != mGainDB.exchange(v))
      mPeakMax = 0.0;
    break;
  case kParamMix: mMixPercent = v; break;
  case kParamResetPeakMax:
    if (iv != mResetPeakMax.exchange(iv) && iv == 1)
      mPeakMax = 0.0;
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
  case kTagScaleFromEditor: break; // the scale comes from the open editor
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

// The analyser's average becomes the fingerprint. A capture that did not
// complete one frame, or whose bands could not be computed, stays invalid and
// leaves the correction flat.
void Velmora3::EndCapture()
{
  {
    std::lock_guard lock(mDSPLock);
    const int bins = static_cast<int>(mAnalyser->GetValue(kMFFTValueFFTSize));
    const double* average = mAnalyser->GetBuffer(kMFFTBufAverage);
    const int bands = static_cast<int>(mBandCentres.size());
    bool computed = average && bands > 0 &&
                    SpectrumToDefinedBands(average, bins, mBandCentres.data(), bands, mBandScratch.data(),
                                           mSampleRate);
    const int count = std::min(mCaptureCurve->mCount, bands);
    // A non-finite sample fed during the capture would otherwise carry into
    // the correction filter and silence the output for good.
    for (int i = 0; i < count && computed; ++i)
      computed = std::isfinite(mBandScratch[static_cast<size_t>(i)]);
    if (computed)
      std::copy_n(mBandScratch.begin(), count, mCaptureCurve->mMag.begin());
    else
      std::fill(mCaptureCurve->mMag.begin(), mCaptureCurve->mMag.end(), 0.0);
    if (!computed)
      mCaptureValid = false;
    ApplyReference();
  }
  RefreshGUI();
}

// A capture starts from nothing: the fingerprint, the correction and the
// analyser's average are cleared, and both engines forget the audio before the
// capture so that leaving it does not replay that audio.
void Velmora3::StartCapture()
{
  {
    std::lock_guard lock(mDSPLock);
    std::fill(mCaptureCurve->mMag.begin(), mCaptureCurve->mMag.end(), 0.0);
    std::fill(mCorrectionCurve->mMag.begin(), mCorrectionCurve->mMag.end(), 0.0);
    mCaptureValid = false;
    mAnalyser->SetParam(kMFFTParamReset, 0.0);
    mWetEngine.Reset();
    mDryEngine.Reset();
  }
  RefreshGUI();
}

// Sets the gain so that the measured peak reaches 0 dBFS, within the gain's
// range; without a measured peak the gain stays.
void Velmora3::MatchPeakMax()
{
  const double p = std::fabs(mPeakMax.load());
  if (p > kMinAmplitude)
  {
    const IParam* gain = GetParam(kParamGain);
    const double target = std::clamp(mGainDB.load() - AmpToDB(p), gain->GetMin(), gain->GetMax());
    SetParamAndInform(kParamGain, target);
    mGainDB = gain->Value();
  }
  mPeakMax = 0.0;
}

void Velmora3::LatencyStep()
{
  const int latency = mADMode.load() != kADModeAnalog ? mConvLatency.load() : 0;
  mLatency = latency;
  mPendingLatency = latency;
  if (latency != GetLatency() && ReportsLatencyAtOnce(GetHost(), GetAPI()))
    SetLatency(latency);
}
