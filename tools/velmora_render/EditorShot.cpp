/*
 * Builds a stereo 48 kHz Velmora3 instance and sets its parameters the way an editor edit would.
 * It then opens the editor, plays a tone through the instance and ticks it once. Write draws the
 * editor to a PNG, and it only succeeds when the editor opened.
 */
#include "tools/velmora_render/EditorShot.h"

#include "framework/graphics/IGraphics.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
void FromEditor(Velmora3& plug, int idx, double plain)
{
  // Converts the plain value to normalized, updates the UI side, then sends it on as the delegate
  // would.
  const double norm = plug.GetParam(idx)->ToNormalized(plain);
  plug.SetParameterValueFromUI(idx, norm);
  plug.SendParameterValueFromDelegate(idx, norm, true);
}

// Half a second of a 1 kHz sine (longer than the linear-phase delay) at `levelDB`: the audio path measures its peak and
// raises the display push.
void Play(Velmora3& plug, double levelDB)
{
  constexpr int kBlock = 480;
  const double fs = plug.GetSampleRate();
  // Decibels to linear amplitude: -6 dB gives about 0.501, and anything below -140 dB plays zeros.
  const double a = levelDB < -140.0 ? 0.0 : std::pow(10.0, levelDB / 20.0);
  std::vector<double> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
  // 50 blocks of 480 samples. The phase uses the absolute sample index, so the sine runs on
  // unbroken across blocks.
  for (int pos = 0; pos < 24000; pos += kBlock)
  {
    for (int i = 0; i < kBlock; ++i)
      l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = a * std::sin(2.0 * std::numbers::pi * 1000.0 * (pos + i) / fs);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    plug.ProcessBlock(ins, outs, kBlock);
  }
}
} // namespace

CEditorShot::CEditorShot(const SEditorShotState& s, float scale)
{
  mPlug = std::make_unique<Velmora3>(kAPIVST3);
  mPlug->SetSampleRate(48000.0);
  mPlug->SetBlockSize(480);
  mPlug->SetChannelConnections(kInput, 0, 2, true);
  mPlug->SetChannelConnections(kOutput, 0, 2, true);
  // Reset comes after the rate, block size and channel setup, so it starts from that
  // configuration.
  mPlug->OnReset();
  FromEditor(*mPlug, kParamGUIScale, scale);
  FromEditor(*mPlug, kParamActivityState, s.mActivity);
  FromEditor(*mPlug, kParamReferenceMode, s.mReferenceMode);
  FromEditor(*mPlug, kParamADMode, s.mDigital ? kADModeDigital : kADModeAnalog);
  FromEditor(*mPlug, kParamMix, s.mMix);
  FromEditor(*mPlug, kParamGain, s.mGain);
  mPlug->DSP().EditCurves([&](SCurveSet& c) {
    c.mReferenceName = s.mReferenceName;
    return true;
  });
  // Without an editor, mGraphics stays null and no tone is played.
  if (!mPlug->OpenUI())
    return;
  mGraphics = IGraphics::From(mPlug->GetUI());
  Play(*mPlug, s.mPeakLevel);
  // The curve edit below waits until the DSP has finished with the played tone.
  mPlug->DSP().WaitUntilIdle();
  mPlug->DSP().EditCurves([&](SCurveSet& c) { return c.mCaptureValid = s.mCaptureValid; });
  mPlug->RefreshGUI();
  mPlug->OnIdle();
}

CEditorShot::~CEditorShot()
{
  if (mPlug)
    mPlug->CloseUI();
}

bool CEditorShot::Write(const std::string& path)
{
  if (!mGraphics)
    return false;
  mGraphics->DrawAll();
  return mGraphics->WritePNG(path.c_str());
}
