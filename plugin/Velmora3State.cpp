// The state chunk: parameter XML, the fingerprint and the custom reference in
// a small tagged container (see plugin/StateChunkLayout.h).
#include "plugin/Velmora3.h"

#include "plugin/StateChunkLayout.h"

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
  {
    std::lock_guard lock(mDSPLock);
    capture.mValid = mCaptureValid && mCaptureCurve;
    if (capture.mValid)
    {
      capture.mCount = mCaptureCurve->mCount;
      capture.mMag = mCaptureCurve->mMag;
      capture.mFreq = mCaptureCurve->mFreq;
    }
    reference.mValid = mCustomRefValid && mReferenceCurve;
    if (reference.mValid)
    {
      reference.mCount = mReferenceCurve->mCount;
      reference.mMag = mReferenceCurve->mMag;
      reference.mFreq = mReferenceCurve->mFreq;
      referenceName = mReferenceName;
    }
  }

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

int Velmora3::ReadStateChunk(const IByteChunk& chunk, int startPos)
{
  const std::span<const uint8_t> bytes(chunk.GetData(), static_cast<size_t>(chunk.Size()));
  const SStateChunkLayout layout = LocateStateChunk(bytes, startPos, mCaptureCurve->mCount);
  if (layout.mNext < 0)
    return -1; // not a whole container: nothing is applied

  if (layout.mParamsPos >= 0)
    UnSerializeXMLString2Params(*this, chunk, static_cast<int>(layout.mParamsPos), mPresetList.mFilterPresetParams,
                                mPresetList.mFilterParamList);

  const bool hasCapture = layout.mCaptureMagPos >= 0;
  const bool hasReference = layout.mReferenceMagPos >= 0 && mReferenceCurve->mCount == mCaptureCurve->mCount;
  if (hasCapture || hasReference)
  {
    std::lock_guard lock(mDSPLock);
    if (hasCapture)
    {
      for (int i = 0; i < mCaptureCurve->mCount; ++i)
        mCaptureCurve->mMag[static_cast<size_t>(i)] =
          ReadDoubleLE(bytes.data() + layout.mCaptureMagPos + 8 * static_cast<int64_t>(i));
      mCaptureValid = true;
    }
    if (hasReference)
    {
      mReferenceName.assign(reinterpret_cast<const char*>(bytes.data() + layout.mReferenceNamePos),
                            static_cast<size_t>(layout.mReferenceNameLen));
      for (int i = 0; i < mReferenceCurve->mCount; ++i)
        mReferenceCurve->mMag[static_cast<size_t>(i)] =
          ReadDoubleLE(bytes.data() + layout.mReferenceMagPos + 8 * static_cast<int64_t>(i));
      mCustomRefValid = true;
    }
    ApplyReference();
  }
  if (hasCapture || hasReference)
    RefreshGUI();
  return static_cast<int>(layout.mNext);
}
