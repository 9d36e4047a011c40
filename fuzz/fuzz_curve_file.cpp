// The curve-file parser on arbitrary bytes: it must refuse or accept without
// reading past the input, and accept only curves the filter can use.
#include "persistence/CurveFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Parses into a curve pre-sized to two bands, so that a refusal can be checked against the copy
// taken before the call: any change to magnitudes, frequencies or count after a failed parse
// traps.
void Check(std::span<const uint8_t> bytes, ECurveFileKind kind, int expectedCount)
{
  SCurve curve;
  SCurve::Resize(&curve, 2);
  const SCurve before = curve;
  const ECurveFileResult result = ParseCurveFile(bytes, kind, expectedCount, curve);
  if (result != ECurveFileResult::kOK)
  {
    if (curve.mMag != before.mMag || curve.mFreq != before.mFreq || curve.mCount != before.mCount)
      std::abort();
    return;
  }
  if (curve.mCount != expectedCount || curve.mMag.size() != size_t(expectedCount)
      || curve.mFreq.size() != size_t(expectedCount))
    std::abort();
  for (int i = 0; i < expectedCount; ++i)
  {
    if (!std::isfinite(curve.mMag[size_t(i)]) || !std::isfinite(curve.mFreq[size_t(i)]))
      std::abort();
    // The frequencies must rise strictly, so two equal neighbours fail as well as a falling pair.
    if (i > 0 && !(curve.mFreq[size_t(i)] > curve.mFreq[size_t(i) - 1]))
      std::abort();
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::span<const uint8_t> bytes(data, size);
  // Bytes 8 to 11, read in host byte order, give a second count to try; inputs shorter than 12
  // bytes keep it at 0.
  int32_t declared = 0;
  if (size >= 12)
    std::memcpy(&declared, data + 8, 4);
  for (ECurveFileKind kind : {ECurveFileKind::kFingerprint, ECurveFileKind::kReference})
  {
    Check(bytes, kind, 67);
    // The count of 67 is always tried; the count taken from the bytes is tried only within 0 to
    // 4096.
    if (declared >= 0 && declared <= 4096)
      Check(bytes, kind, declared);
  }
  return 0;
}
