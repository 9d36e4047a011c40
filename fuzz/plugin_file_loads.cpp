// The plug-in's loads of fingerprint, reference and audio files on arbitrary
// bytes: no crash, a load either commits the whole curve it read (with its
// valid flag) or changes nothing at all, and the plug-in then processes to
// finite output.
//
// Input: one selector byte (bit 0: reference instead of fingerprint, bit 1:
// audio file instead of curve file), then the file's bytes.
#include "fuzz/FuzzDataHome.h"
#include "fuzz/FuzzProcessing.h"
#include "plugin/Velmora3.h"

#include "plugin/Velmora3Config.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct Velmora3FilesTestAccess
{
  static SCurve& Curve(Velmora3& p, bool reference)
  {
    return reference ? p.DSP().ReferenceCurve() : p.DSP().CaptureCurve();
  }
  static bool Valid(const Velmora3& p, bool reference)
  {
    return reference ? p.DSP().IsCustomRefValid() : p.DSP().IsCaptureValid();
  }
  static std::string& JobMessage(Velmora3& p) { return p.mJobMessage; }
  // Back to the curves and flags of a fresh instance.
  static void Restore(Velmora3& p, const SCurve& capture, const SCurve& reference)
  {
    p.DSP().EditCurves([&](SCurveSet& c) {
      c.mCaptureCurve = capture;
      c.mReferenceCurve = reference;
      c.mCaptureValid = false;
      c.mCustomRefValid = false;
      c.mReferenceName = "(None)";
      return 0;
    });
  }
};

namespace
{
using FA = Velmora3FilesTestAccess;

Velmora3* gPlug = nullptr;
SCurve gCapture, gReference;
std::string gFolder;

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  gFolder = UsePrivateDataHome();
  gPlug = new Velmora3(kAPITest);
  gCapture = FA::Curve(*gPlug, false);
  gReference = FA::Curve(*gPlug, true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 20))
    return 0;
  const bool reference = data[0] & 1;
  const bool audio = data[0] & 2;
  // Start from the same state every time so that inputs reproduce alone.
  FA::Restore(*gPlug, gCapture, gReference);
  std::string title, text;
  gPlug->TakePendingMessage(title, text);

  const std::string path = gFolder + (audio ? "/in.wav" : reference ? "/in.ref" : "/in.vlx");
  if (!WriteFile(path, data + 1, size - 1))
    std::abort();

  SCurve& curve = FA::Curve(*gPlug, reference);
  const SCurve before = curve;
  const bool wasValid = FA::Valid(*gPlug, reference);
  bool loaded = false;
  if (audio)
    loaded = reference ? gPlug->LoadReferenceFromAudio(path, curve) : gPlug->LoadFingerprintFromAudio(path, curve);
  else
    gPlug->RunFileAction(reference ? kTagLoadReference : kTagLoadFingerprint, path);

  if (!audio)
  {
    SCurve parsed;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    loaded = ParseCurveFile(bytes, reference ? ECurveFileKind::kReference : ECurveFileKind::kFingerprint,
                            before.mCount, parsed) == ECurveFileResult::kOK;
    if (loaded && (curve.mMag != parsed.mMag || curve.mFreq != parsed.mFreq))
      std::abort(); // not the whole curve that was read
    if (loaded == gPlug->HasPendingMessage())
      std::abort(); // a refusal must be reported, an accepted file must not be
  }
  else if (loaded != (FA::JobMessage(*gPlug) == "Success!"))
  {
    std::abort(); // the result text must match the outcome
  }

  gPlug->DSP().WaitUntilIdle();
  if (!loaded)
  {
    if (curve.mMag != before.mMag || curve.mFreq != before.mFreq || FA::Valid(*gPlug, reference) != wasValid)
      std::abort(); // half-applied
    CheckProcessesFinite(*gPlug);
    return 0;
  }
  // An audio file brings magnitudes only; the band centres stay.
  if (!FA::Valid(*gPlug, reference) || curve.mCount != before.mCount || (audio && curve.mFreq != before.mFreq))
    std::abort();
  for (double m : curve.mMag)
    if (!std::isfinite(m))
      std::abort();
  CheckProcessesFinite(*gPlug);
  return 0;
}
