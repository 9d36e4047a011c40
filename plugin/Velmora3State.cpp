// The state chunk: parameter XML, the fingerprint and the custom reference in
// a small tagged container (see plugin/StateChunkLayout.h).
#include "plugin/Velmora3.h"

#include "engine/Levels.h"
#include "plugin/StateChunkLayout.h"

#include <cmath>
#include <cstring>
#include <span>

namespace
{
// Writes "<tag> size version" with a placeholder size; returns the position
// of the version field, from which the size is counted.
int BeginSection(IByteChunk& chunk, const char (&tag)[5], int32_t version)
{
  chunk.PutTag(tag);
  chunk.PutInt32(0);
  const int versionPos = chunk.Size();
  chunk.PutInt32(version);
  return versionPos;
}

// Patches the size of a section whose version field is at versionPos and
// pads an odd size with one zero byte.
void EndSection(IByteChunk& chunk, int versionPos)
{
  const int size = chunk.Size() - versionPos;
  chunk.PatchInt32(versionPos - 4, size);
  if (size & 1)
  {
    const uint8_t zero = 0;
    chunk.PutBytes(&zero, 1);
  }
}

void PutDoubles(IByteChunk& chunk, const std::vector<double>& values, int count)
{
  for (int i = 0; i < count; ++i)
    chunk.PutDouble(values[static_cast<size_t>(i)]);
}

// A consistent copy of one curve, taken under the DSP lock.
struct SCurveCopy
{
  bool mValid = false;
  int mCount = 0;
  std::vector<double> mMag, mFreq;
};
} // namespace

bool Velmora3::SerializeState(IByteChunk& chunk) const
{
  return WriteStateChunk(chunk);
}

int Velmora3::UnserializeState(const IByteChunk& chunk, int startPos)
{
  return ReadStateChunk(chunk, startPos);
}

bool Velmora3::WriteStateChunk(IByteChunk& chunk) const
{
  SCurveCopy capture, reference;
  std::string referenceName;
  const_cast<CVelmora3DSP&>(mDSP).SettleCapture();
  mDSP.ReadCurves([&](const SCurveSet& curves) {
    // While a capture runs, or its fingerprint is not computed yet, the
    // capture curve holds nothing to keep: the section says "no capture".
    capture.mValid = curves.mCaptureValid.load() && !mDSP.CaptureUnsettledLocked();
    if (capture.mValid)
    {
      capture.mCount = curves.mCaptureCurve.mCount;
      capture.mMag = curves.mCaptureCurve.mMag;
      capture.mFreq = curves.mCaptureCurve.mFreq;
    }
    reference.mValid = curves.mCustomRefValid.load();
    if (reference.mValid)
    {
      reference.mCount = curves.mReferenceCurve.mCount;
      reference.mMag = curves.mReferenceCurve.mMag;
      reference.mFreq = curves.mReferenceCurve.mFreq;
      referenceName = curves.mReferenceName;
    }
    return 0;
  });

  const int start = chunk.Size();
  chunk.PutTag("RIFF");
  chunk.PutInt32(0);
  chunk.PutInt32(kStateContainerVersion);
  chunk.PutTag("NPCM");

  int versionPos = BeginSection(chunk, "NPCS", kStateParamsVersion);
  const bool paramsWritten = SerializeParams2XMLString(*this, chunk);
  EndSection(chunk, versionPos);

  versionPos = BeginSection(chunk, "NPE0", kStateCurveVersion);
  chunk.PutInt32(capture.mValid ? capture.mCount : 0);
  if (capture.mValid)
  {
    PutDoubles(chunk, capture.mMag, capture.mCount);
    PutDoubles(chunk, capture.mFreq, capture.mCount);
  }
  EndSection(chunk, versionPos);

  versionPos = BeginSection(chunk, "NPE1", kStateCurveVersion);
  chunk.PutInt32(reference.mValid ? reference.mCount : 0);
  if (reference.mValid)
  {
    chunk.PutStr(referenceName);
    PutDoubles(chunk, reference.mMag, reference.mCount);
    PutDoubles(chunk, reference.mFreq, reference.mCount);
  }
  EndSection(chunk, versionPos);

  EndSection(chunk, start + 8);
  return paramsWritten;
}

int Velmora3::MeasureState(const IByteChunk& chunk, int startPos) const
{
  const std::span<const uint8_t> bytes(chunk.GetData(), static_cast<size_t>(chunk.Size()));
  const int bands = mDSP.ReadCurves([](const SCurveSet& curves) { return curves.mCaptureCurve.mCount; });
  return static_cast<int>(LocateStateChunk(bytes, startPos, bands).mNext);
}

int Velmora3::ReadStateChunk(const IByteChunk& chunk, int startPos)
{
  const std::span<const uint8_t> bytes(chunk.GetData(), static_cast<size_t>(chunk.Size()));
  const int bands = mDSP.ReadCurves([](const SCurveSet& curves) { return curves.mCaptureCurve.mCount; });
  const SStateChunkLayout layout = LocateStateChunk(bytes, startPos, bands);
  if (layout.mNext < 0)
    return -1; // not a whole container: nothing is applied

  if (layout.mParamsPos >= 0)
    UnSerializeXMLString2Params(*this, chunk, static_cast<int>(layout.mParamsPos), mPresetList.mFilterPresetParams,
                                mPresetList.mFilterParamList);

  auto magnitude = [&](int64_t pos, int i) { return ReadDoubleLE(bytes.data() + pos + 8 * static_cast<int64_t>(i)); };
  // A capture section whose every band is at the floor is what a silent
  // capture, or one saved while it ran, leaves behind: no fingerprint.
  bool hasCapture = layout.mCaptureMagPos >= 0;
  if (hasCapture)
  {
    hasCapture = false;
    for (int i = 0; i < bands && !hasCapture; ++i)
      hasCapture = std::fabs(magnitude(layout.mCaptureMagPos, i)) > kMinAmplitude;
  }
  const bool changed = mDSP.EditCurves([&](SCurveSet& curves) {
    const bool hasReference =
      layout.mReferenceMagPos >= 0 && curves.mReferenceCurve.mCount == curves.mCaptureCurve.mCount;
    if (hasCapture)
    {
      for (int i = 0; i < curves.mCaptureCurve.mCount; ++i)
        curves.mCaptureCurve.mMag[static_cast<size_t>(i)] = magnitude(layout.mCaptureMagPos, i);
      curves.mCaptureValid = true;
    }
    if (hasReference)
    {
      curves.mReferenceName.assign(reinterpret_cast<const char*>(bytes.data() + layout.mReferenceNamePos),
                                   static_cast<size_t>(layout.mReferenceNameLen));
      for (int i = 0; i < curves.mReferenceCurve.mCount; ++i)
        curves.mReferenceCurve.mMag[static_cast<size_t>(i)] = magnitude(layout.mReferenceMagPos, i);
      curves.mCustomRefValid = true;
    }
    return hasCapture || hasReference;
  });
  if (changed)
  {
    ApplyReference();
    RefreshGUI();
  }
  return static_cast<int>(layout.mNext);
}
