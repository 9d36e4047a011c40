// What a user must never hear or lose: absurd curve values, states saved in
// the middle of a capture, and curve changes that cross a capture's end.
#include "ChunkBytes.h"
#include "Velmora3FilesFixture.h"

#include "engine/Reference.h"
#include "persistence/CurveFile.h"
#include "plugin/StateChunkLayout.h"

#include <cmath>

namespace
{
constexpr int kBands = 67;

std::vector<double> Centres()
{
  const auto& row = kBuiltinReference0.mRow2;
  return std::vector<double>(row.mFreq, row.mFreq + row.mCount);
}

IByteChunk ToChunk(const CChunkBytes& bytes)
{
  IByteChunk chunk;
  chunk.PutBytes(bytes.mBytes.data(), static_cast<int>(bytes.mBytes.size()));
  return chunk;
}

void ExpectFinite(const SStereo& out)
{
  for (size_t i = 0; i < out.Size(); ++i)
    ASSERT_TRUE(std::isfinite(out.mL[i]) && std::isfinite(out.mR[i])) << i;
}

// A state may hold finite but absurd magnitudes (this plug-in may have written
// them): read as they are, they give a +160 / -160 dB step between the two
// top bands at 192 kHz, and the output stays finite in every state.
TEST(Velmora3Robustness, AbsurdCurveValuesKeepTheOutputFinite)
{
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    SCOPED_TRACE(ad);
    SPlug plug;
    plug.Prepare(192000.0, 512);
    plug.FromUI(kParamADMode, ad);
    plug.FromUI(kParamReferenceMode, kRefModeCustom);
    SStateContents contents;
    contents.mCaptureMag.assign(kBands, 0.01);
    contents.mCaptureMag[66] = 1e100;
    contents.mCaptureFreq = Centres();
    contents.mRefName = "absurd.ref";
    contents.mRefMag.assign(kBands, 0.01);
    contents.mRefMag[65] = 1e100;
    contents.mRefMag[66] = 1e-100;
    contents.mRefFreq = Centres();
    ASSERT_GT(plug->UnserializeState(ToChunk(BuildState(contents)), 0), 0);
    ASSERT_TRUE(VA::CaptureValid(*plug));
    const SCurve& c = VA::Correction(*plug);
    EXPECT_DOUBLE_EQ(c.mMag[65] - c.mMag[66], 320.0);
    for (double tap : VA::WetFIR(*plug))
      ASSERT_TRUE(std::isfinite(tap));

    const std::vector<double> noise = Noise(3 * 32768, 0.9, 1);
    for (int state : {kActivityIdle, kActivityProcessing})
    {
      plug.FromHost(kParamActivityState, state);
      ExpectFinite(Process(*plug, SStereo(noise, noise), 512));
    }
  }
}

// Saved while a capture runs, the state says "no capture" (count 0) instead of
// the zeroed curve of the capture in progress; a capture section whose every
// band is at the floor, as older states hold, reads as no capture.
TEST(Velmora3Robustness, StateSavedDuringACaptureHoldsNoFingerprint)
{
  SPlug plug;
  plug.Prepare(48000.0, 512);
  const std::vector<double> noise = Noise(2 * 16384, 0.5, 2);
  plug.FromHost(kParamActivityState, kActivityCapture);
  Process(*plug, SStereo(noise, noise), 512);
  IByteChunk saved;
  ASSERT_TRUE(plug->SerializeState(saved));
  const SStateChunkLayout layout =
    LocateStateChunk(std::span<const uint8_t>(saved.GetData(), static_cast<size_t>(saved.Size())), 0, kBands);
  ASSERT_GE(layout.mNext, 0);
  EXPECT_LT(layout.mCaptureMagPos, 0) << "a capture in progress is not a fingerprint";

  SStateContents contents;
  contents.mCaptureMag.assign(kBands, 0.0);
  contents.mCaptureMag[10] = 6.309e-8;
  contents.mCaptureFreq = Centres();
  SPlug fresh;
  fresh.Prepare(48000.0, 512);
  ASSERT_GT(fresh->UnserializeState(ToChunk(BuildState(contents)), 0), 0);
  EXPECT_FALSE(VA::CaptureValid(*fresh));
  for (double m : VA::Correction(*fresh).mMag)
    EXPECT_EQ(m, 0.0);
}

// Curve changes take effect in the order they were asked for: a capture that
// the host ends just before the user loads a fingerprint file is settled
// first, and the file's fingerprint is the one that stays.
TEST(Velmora3Robustness, CaptureEndThenFileLoadKeepsTheFile)
{
  SEditedPlug plug;
  const SCurve file = LayoutCurve(0.3);
  const std::string path = plug.Folder() + "/f.vlx";
  WriteBytes(path, CurveFileBytes(kFingerprintFileMagic, file));
  const std::vector<double>& fileMag = file.mMag;

  const std::vector<double> noise = Noise(3 * 16384, 0.5, 3);
  plug.FromHostNoWait(kParamActivityState, kActivityCapture);
  Process(*plug, SStereo(noise, noise), 512);
  plug.FromHostNoWait(kParamActivityState, kActivityIdle); // no block follows
  ASSERT_TRUE(plug->LoadFingerprintFile(path, plug->DSP().CaptureCurve()));
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_EQ(VA::Capture(*plug).mMag, fileMag);
  // Blocks that come afterwards apply nothing older over it.
  Process(*plug, SStereo(noise, noise), 512);
  EXPECT_EQ(VA::Capture(*plug).mMag, fileMag);
}
} // namespace
