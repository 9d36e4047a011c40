#pragma once
// Headless instances of the plug-in for tests: a temporary data folder, the
// recording test host, a prepare call as a format wrapper makes it, and block
// processing over plain vectors.

#include "framework/testing/TestHost.h"
#include "plugin/Velmora3.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Reaches the plug-in members that tests check; the DSP's through its own
// API, after waiting until it is idle, so that what is read is settled.
struct Velmora3TestAccess
{
  static CVelmora3DSP& DSP(Velmora3& p)
  {
    p.DSP().WaitUntilIdle();
    return p.DSP();
  }
  static const CVelmora3DSP& DSP(const Velmora3& p) { return DSP(const_cast<Velmora3&>(p)); }
  static SCurve& Capture(Velmora3& p) { return DSP(p).CaptureCurve(); }
  static SCurve& Correction(Velmora3& p) { return DSP(p).CorrectionCurve(); }
  static SCurve& Reference(Velmora3& p) { return DSP(p).ReferenceCurve(); }
  static bool CaptureValid(const Velmora3& p) { return DSP(p).IsCaptureValid(); }
  static bool CustomRefValid(const Velmora3& p) { return DSP(p).IsCustomRefValid(); }
  static void SetCaptureValid(Velmora3& p, bool v)
  {
    p.DSP().EditCurves([v](SCurveSet& c) { return c.mCaptureValid = v; });
  }
  static void SetCustomRefValid(Velmora3& p, bool v)
  {
    p.DSP().EditCurves([v](SCurveSet& c) { return c.mCustomRefValid = v; });
  }
  static std::string ReferenceName(Velmora3& p)
  {
    return p.DSP().ReadCurves([](const SCurveSet& c) { return c.mReferenceName; });
  }
  static void SetReferenceName(Velmora3& p, const std::string& name)
  {
    p.DSP().EditCurves([&](SCurveSet& c) { return c.mReferenceName = name; });
  }
  static double GainDB(const Velmora3& p) { return p.mGainDB; }
  static double PeakMax(const Velmora3& p) { return DSP(p).GetPeakMax(); }
  static void SetPeakMax(Velmora3& p, double v) { p.DSP().SetPeakMaxForTest(v); }
  static int ActivityState(const Velmora3& p) { return p.mActivityState; }
  static int ReferenceMode(const Velmora3& p) { return p.mReferenceMode; }
  static int ADMode(const Velmora3& p) { return p.mADMode; }
  static int Latency(const Velmora3& p) { return DSP(p).GetLatency(); }
  static int ConvLatency(const Velmora3& p) { return DSP(p).GetConvLatency(); }
  static int FadeInSamples(const Velmora3& p) { return DSP(p).GetFadeInSamples(); }
  static int FadeInCount(const Velmora3& p) { return DSP(p).GetFadeInCount(); }
  static int MeterIntervalSamples(const Velmora3& p) { return DSP(p).GetMeterIntervalSamples(); }
  static int MeterSampleCount(const Velmora3& p) { return DSP(p).GetMeterSampleCount(); }
  static bool TakeMeterUpdate(Velmora3& p) { return p.DSP().TakeMeterUpdate(); }
  static double SampleRate(const Velmora3& p) { return DSP(p).GetSampleRate(); }
  static const std::vector<double>& WetFIR(const Velmora3& p) { return DSP(p).WetFIR(); }
  static const std::vector<double>& DryFIR(const Velmora3& p) { return DSP(p).DryFIR(); }
  static bool ResizeRequest(const Velmora3& p) { return p.mResizeRequest; }
  static void ClearResizeRequest(Velmora3& p) { p.mResizeRequest = false; }
  static double GUIScale(const Velmora3& p) { return p.mGUIScale; }
  static int OnlineUpdateCheck(const Velmora3& p) { return p.mOnlineUpdateCheck; }
  static IParam& ExtraParam(Velmora3& p, int i) { return *p.mExtraParams[static_cast<size_t>(i)]; }
  static const CMFFT& Analyser(const Velmora3& p) { return DSP(p).Analyser(); }
  static const CXMLPresetList& Presets(const Velmora3& p) { return p.mPresetList; }
  // The editor's side.
  static void SetGUIScaleMember(Velmora3& p, double s) { p.mGUIScale = s; }
  static void SetEditorResources(Velmora3& p, const SResourceTable* t) { p.mEditorResources = t; }
  static bool LayoutDone(const Velmora3& p) { return p.mLayoutDone; }
  static bool RefreshRequest(const Velmora3& p) { return p.mRefreshRequest; }
  static bool AboutRequest(const Velmora3& p) { return p.mShowAboutRequest; }
  static bool UpdateRequest(const Velmora3& p) { return p.mUpdateCheckRequest; }
  // The eleven stored control indices in the order of the layout's rows.
  static std::vector<int> ControlIndices(const Velmora3& p)
  {
    return {p.mCtrlUpdateIndicator, p.mCtrlRefName,     p.mCtrlCaptureLED,      p.mCtrlClipLED,
            p.mCtrlPeakText,        p.mCtrlTuneBox,     p.mCtrlNeedle,          p.mCtrlLoadFingerprint,
            p.mCtrlSaveFingerprint, p.mCtrlLoadReference, p.mCtrlSaveReference};
  }
  // The faces of the four file buttons, in the order of the selectors' rows.
  static std::vector<int> FileIconIndices(const Velmora3& p)
  {
    return {p.mCtrlLoadFingerprintIcon, p.mCtrlSaveFingerprintIcon, p.mCtrlLoadReferenceIcon,
            p.mCtrlSaveReferenceIcon};
  }
  static void SetNeedleIndex(Velmora3& p, int i) { p.mCtrlNeedle = i; }
  static void SetRefNameIndex(Velmora3& p, int i) { p.mCtrlRefName = i; }
  static void SetLoadFingerprintIndex(Velmora3& p, int i) { p.mCtrlLoadFingerprint = i; }
  static int JobState(const Velmora3& p) { return p.mJobState; }
};

using VA = Velmora3TestAccess;

// Points the per-user data folder at a fresh temporary folder for the life of
// the object.
class CTempDataFolder
{
public:
  CTempDataFolder()
  {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-plugin-XXXXXX").string();
    mPath = mkdtemp(tmpl.data());
    setenv("XDG_DATA_HOME", mPath.c_str(), 1);
  }
  ~CTempDataFolder()
  {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  const std::string& Path() const { return mPath; }

private:
  std::string mPath;
};

// One plug-in instance with its test host.
struct SPlug
{
  CTempDataFolder mFolder;
  std::unique_ptr<Velmora3> mPlug;
  TestHost mHost;

  explicit SPlug(EAPI api = kAPITest, int hostId = kHostUninit)
  {
    mPlug = std::make_unique<Velmora3>(api);
    mPlug->SetHostAdapter(&mHost);
    if (hostId != kHostUninit)
      mPlug->SetHostId(hostId, 0);
  }
  ~SPlug() { mPlug->SetHostAdapter(nullptr); }

  Velmora3& operator*() { return *mPlug; }
  Velmora3* operator->() { return mPlug.get(); }

  // What a format wrapper does when the host prepares processing.
  void Prepare(double fs, int blockSize)
  {
    mPlug->SetSampleRate(fs);
    mPlug->SetBlockSize(blockSize);
    mPlug->OnReset();
  }

  // A host change as the audio thread delivers it: a redesign it asks for is
  // installed by a later block. Tests that check exact output after it wait
  // until the DSP is idle (WaitIdle), as a block would find it in time.
  void FromHost(int idx, double plain)
  {
    mPlug->SetParameterValueFromHost(idx, mPlug->GetParam(idx)->ToNormalized(plain), 0);
    mPlug->DSP().WaitUntilIdle();
  }
  void FromHostNoWait(int idx, double plain)
  {
    mPlug->SetParameterValueFromHost(idx, mPlug->GetParam(idx)->ToNormalized(plain), 0);
  }
  void WaitIdle() { mPlug->DSP().WaitUntilIdle(); }
  void FromUI(int idx, double plain)
  {
    mPlug->SetParameterValueFromUI(idx, mPlug->GetParam(idx)->ToNormalized(plain));
  }
  void FromSource(int idx, double plain, EParamSource source)
  {
    if (IParam* p = mPlug->GetParam(idx))
      p->Set(plain);
    mPlug->OnParamChange(idx, source, -1);
  }
  void Tag(int tag) { mPlug->OnParamChange(tag, kUI, -1); }
};

// Stereo buffers: the same signal on both channels unless given per channel.
struct SStereo
{
  std::vector<double> mL, mR;
  explicit SStereo(size_t n = 0) : mL(n, 0.0), mR(n, 0.0) {}
  SStereo(std::vector<double> l, std::vector<double> r) : mL(std::move(l)), mR(std::move(r)) {}
  size_t Size() const { return mL.size(); }
};

// Runs `in` through the plug-in in blocks of `block` samples.
inline SStereo Process(Velmora3& plug, const SStereo& in, int block)
{
  SStereo out(in.Size());
  std::vector<double> inL(in.mL), inR(in.mR);
  for (size_t pos = 0; pos < in.Size(); pos += static_cast<size_t>(block))
  {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.Size() - pos));
    double* ins[2] = {inL.data() + pos, inR.data() + pos};
    double* outs[2] = {out.mL.data() + pos, out.mR.data() + pos};
    plug.ProcessBlock(ins, outs, n);
  }
  return out;
}

