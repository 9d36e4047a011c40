// Fingerprint and reference files, the editor's file actions (tags 23 to 26)
// and the analysis of audio files into a fingerprint or a custom reference.
// All of it runs on the UI thread. Files are read whole into temporaries and
// checked before anything is committed; the commit, with the state it brings,
// is one curve transaction of the DSP component, and the audio thread only
// ever sees whole filters.
#include "plugin/Velmora3.h"

#include "plugin/Velmora3Jobs.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kCaptureRunning = "Capture running";

bool AllFinite(const std::vector<double>& values)
{
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}
} // namespace

void Velmora3::OnFileAction(int tag)
{
  int selector = -1;
  switch (tag)
  {
  case kTagLoadFingerprint: selector = mCtrlLoadFingerprint; break;
  case kTagSaveFingerprint: selector = mCtrlSaveFingerprint; break;
  case kTagLoadReference: selector = mCtrlLoadReference; break;
  case kTagSaveReference: selector = mCtrlSaveReference; break;
  default: return;
  }
  const IEditorUI* ui = GetUI();
  RunFileAction(tag, ui ? ui->GetChosenFile(selector) : std::string());
}

void Velmora3::RunFileAction(int tag, const std::string& path)
{
  if (mActivityState.load() == kActivityCapture)
  {
    SetPendingMessage("Error Save", kCaptureRunning);
    return;
  }

  if (tag == kTagSaveFingerprint || tag == kTagSaveReference)
  {
    if (path.empty())
      return;
    SCurve capture;
    const bool valid = mDSP.EditCurves([&](SCurveSet& curves) {
      if (!curves.mCaptureValid.load())
        return false;
      capture = curves.mCaptureCurve;
      return true;
    });
    if (!valid)
      return;
    const bool written =
      tag == kTagSaveFingerprint ? WriteFingerprintFile(path, capture) : WriteReferenceFile(path, capture);
    if (!written)
      SetPendingMessage("Error Save", path);
    return;
  }

  if (tag != kTagLoadFingerprint && tag != kTagLoadReference)
    return;
  const bool fingerprint = tag == kTagLoadFingerprint;
  const ECurveFileKind kind = fingerprint ? ECurveFileKind::kFingerprint : ECurveFileKind::kReference;
  if (!path.empty())
  {
    switch (RouteFileChoice(path, kind))
    {
    case EFileChoiceRoute::kCurveFile:
      if (LoadCurveFile(path, kind, fingerprint ? mDSP.CaptureCurve() : mDSP.ReferenceCurve())
          == ECurveLoad::kCannotOpen)
        SetPendingMessage("Error Load", path);
      break;
    case EFileChoiceRoute::kAudioFile:
      mJobState = fingerprint ? kJobFingerprintWaiting : kJobReferenceWaiting;
      mJobPath = path;
      break;
    case EFileChoiceRoute::kIgnore: break;
    }
  }
  RefreshGUI();
}

bool Velmora3::LoadFingerprintFile(const std::string& path, SCurve& curve)
{
  return LoadCurveFile(path, ECurveFileKind::kFingerprint, curve) == ECurveLoad::kLoaded;
}

bool Velmora3::LoadReferenceFile(const std::string& path, SCurve& curve)
{
  return LoadCurveFile(path, ECurveFileKind::kReference, curve) == ECurveLoad::kLoaded;
}

Velmora3::ECurveLoad Velmora3::LoadCurveFile(const std::string& path, ECurveFileKind kind, SCurve& curve)
{
  const int expectedCount = mDSP.ReadCurves([&](const SCurveSet&) { return curve.mCount; });
  SCurve read;
  const ECurveFileResult result = ReadCurveFile(path, kind, expectedCount, read);
  if (result == ECurveFileResult::kCannotOpen)
    return ECurveLoad::kCannotOpen;
  if (result != ECurveFileResult::kOK)
  {
    SetPendingMessage("Error", CurveFileMessage(result));
    return ECurveLoad::kRefused;
  }
  if (!CommitLoadedCurve(curve, kind, read.mMag, &read.mFreq, path, "Error Save"))
    return ECurveLoad::kRefused;
  return ECurveLoad::kLoaded;
}

// The activity state is checked again inside the transaction: a capture that
// started while the file was read owns the capture curve now.
bool Velmora3::CommitLoadedCurve(SCurve& curve, ECurveFileKind kind, const std::vector<double>& mag,
                                 const std::vector<double>* freq, const std::string& path,
                                 const char* refusalTitle)
{
  const bool committed = mDSP.EditCurves([&](SCurveSet& curves) {
    if (mActivityState.load() == kActivityCapture)
    {
      SetPendingMessage(refusalTitle, kCaptureRunning);
      return false;
    }
    // The layout may have been rebuilt while the file was read.
    if (mag.size() < static_cast<size_t>(curve.mCount) ||
        (freq && freq->size() != static_cast<size_t>(curve.mCount)))
    {
      SetPendingMessage("Error", CurveFileMessage(ECurveFileResult::kWrongFile));
      return false;
    }
    std::copy_n(mag.begin(), curve.mCount, curve.mMag.begin());
    if (freq)
      std::copy(freq->begin(), freq->end(), curve.mFreq.begin());
    if (kind == ECurveFileKind::kFingerprint)
    {
      curves.mCaptureValid = true;
    }
    else
    {
      curves.mReferenceName = FileNameOfPath(path);
      curves.mCustomRefValid = true;
    }
    return true;
  });
  if (!committed)
    return false;
  ApplyReference();
  RefreshGUI();
  return true;
}

SAudioAnalysisSettings Velmora3::AnalysisSettings() const
{
  SAudioAnalysisSettings settings;
  settings.mFFTSize = mDSP.GetFFTSize();
  settings.mOctaveCode = mDSP.GetOctaveCode();
  settings.mAnalyserMode = mDSP.GetAnalyserMode();
  return settings;
}

SAudioAnalysis Velmora3::ConvertWav2Capture(const std::string& path)
{
  mJobMessage.clear();
  SAudioAnalysis analysis;
  if (!path.empty())
    analysis = AnalyseAudioFile(path, AnalysisSettings());
  mJobMessage = AudioAnalysisMessage(analysis.mResult);
  return analysis;
}

bool Velmora3::LoadFingerprintFromAudio(const std::string& path, SCurve& curve)
{
  return LoadCurveFromAudio(path, curve, ECurveFileKind::kFingerprint);
}

bool Velmora3::LoadReferenceFromAudio(const std::string& path, SCurve& curve)
{
  return LoadCurveFromAudio(path, curve, ECurveFileKind::kReference);
}

// A job armed before a capture began must not load into it: the state is
// checked when the job starts and again when it commits.
bool Velmora3::LoadCurveFromAudio(const std::string& path, SCurve& curve, ECurveFileKind kind)
{
  mJobMessage.clear();
  if (mActivityState.load() == kActivityCapture)
  {
    SetPendingMessage("Error Load", kCaptureRunning);
    return false;
  }
  SAudioAnalysis analysis = ConvertWav2Capture(path);
  if (!analysis.mAnalyser)
    return false;
  std::vector<double> magnitudes;
  // Bands the file's rate cannot reach take their neighbour's value; a file
  // whose rate reaches no band is refused.
  if (!AnalysedBandMagnitudes(*analysis.mAnalyser, analysis.mSampleRate, mDSP.GetFingerprintBandsPerOctave(),
                              magnitudes))
  {
    mJobMessage = AudioAnalysisMessage(EAudioAnalysisResult::kNoFrames);
    return false;
  }
  if (!AllFinite(magnitudes))
  {
    mJobMessage = AudioAnalysisMessage(EAudioAnalysisResult::kCorruptOrUnsupported);
    return false;
  }
  if (!CommitLoadedCurve(curve, kind, magnitudes, nullptr, path, "Error Load"))
  {
    mJobMessage.clear();
    return false;
  }
  return true;
}

// An analysis that succeeded but whose files could not all be written is not
// a success for the user.
bool Velmora3::ConvertAudioFileToDataFiles(const std::string& path)
{
  mJobMessage.clear();
  EAudioAnalysisResult result = EAudioAnalysisResult::kCorruptOrUnsupported;
  const bool written = ::ConvertAudioFileToDataFiles(path, AnalysisSettings(), result);
  mJobMessage = result == EAudioAnalysisResult::kSuccess && !written ? "Error Save" : AudioAnalysisMessage(result);
  return written;
}
