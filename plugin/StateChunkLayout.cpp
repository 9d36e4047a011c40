#include "plugin/StateChunkLayout.h"

#include <cmath>
#include <cstring>

namespace
{
// Bounded reads over [0, mEnd); every position is 64-bit so that sizes taken
// from the chunk cannot overflow.
struct SReader
{
  std::span<const uint8_t> mBytes;
  int64_t mEnd; // reads stop here (the chunk's or the container's end)

  bool Fits(int64_t pos, int64_t len) const noexcept { return pos >= 0 && len >= 0 && pos <= mEnd - len; }

  bool Int32At(int64_t pos, int32_t& value) const noexcept
  {
    if (!Fits(pos, 4))
      return false;
    value = ReadInt32LE(mBytes.data() + pos);
    return true;
  }

  bool TagAt(int64_t pos, const char* tag) const noexcept
  {
    return Fits(pos, 4) && std::memcmp(mBytes.data() + pos, tag, 4) == 0;
  }

  bool FiniteDoublesAt(int64_t pos, int64_t count) const noexcept
  {
    if (!Fits(pos, count * 8))
      return false;
    for (int64_t i = 0; i < count; ++i)
    {
      if (!std::isfinite(ReadDoubleLE(mBytes.data() + pos + 8 * i)))
        return false;
    }
    return true;
  }
};

int64_t PadOf(int64_t size) noexcept
{
  return size & 1;
}

enum class ESection
{
  kStop,    // tag, size or version did not match: reading ends at mNext
  kCutShort,// the section runs past the container: reading ends
  kRead     // header read; the section spans [mBody, mBody + mSize)
};

struct SSectionHeader
{
  ESection mResult = ESection::kStop;
  int64_t mNext = 0;
  int64_t mBody = 0; // position of the version field
  int64_t mSize = 0;
};

// Reads "<tag> size version" at pos; the section must lie inside the reader.
SSectionHeader ReadSectionHeader(const SReader& in, int64_t pos, const char* tag, int32_t version) noexcept
{
  SSectionHeader h;
  if (!in.TagAt(pos, tag))
  {
    h.mNext = pos;
    return h;
  }
  int32_t size = 0, ver = 0;
  if (!in.Int32At(pos + 4, size) || !in.Int32At(pos + 8, ver))
  {
    h.mResult = ESection::kCutShort;
    return h;
  }
  if (size == 0 || ver != version)
  {
    h.mNext = pos + 12;
    return h;
  }
  if (size < 4 || !in.Fits(pos + 8, size))
  {
    h.mResult = ESection::kCutShort;
    return h;
  }
  h.mResult = ESection::kRead;
  h.mBody = pos + 8;
  h.mSize = size;
  return h;
}
} // namespace

SStateChunkLayout LocateStateChunk(std::span<const uint8_t> chunk, int64_t start, int bands) noexcept
{
  SStateChunkLayout out;
  const int64_t chunkSize = static_cast<int64_t>(chunk.size());
  if (start < 0)
    return out;

  const SReader whole{chunk, chunkSize};
  if (chunkSize == 0 || !whole.TagAt(start, "RIFF"))
  {
    out.mNext = start;
    return out;
  }

  int32_t riffSize = 0, riffVersion = 0;
  if (!whole.Int32At(start + 4, riffSize) || !whole.Int32At(start + 8, riffVersion))
    return out; // -1
  const int64_t containerEnd = start + 8 + static_cast<int64_t>(riffSize);
  const int64_t afterContainer = containerEnd + PadOf(riffSize);
  if (riffSize < 4 || afterContainer > chunkSize)
    return out; // -1: the container is not whole
  if (riffVersion != kStateContainerVersion)
  {
    out.mNext = start + 12;
    return out;
  }

  // Everything below lies inside the container.
  const SReader in{chunk, containerEnd};
  if (!in.TagAt(start + 12, "NPCM"))
  {
    out.mNext = start + 12;
    return out;
  }

  SSectionHeader params = ReadSectionHeader(in, start + 16, "NPCS", kStateParamsVersion);
  if (params.mResult == ESection::kCutShort)
  {
    out.mNext = afterContainer;
    return out;
  }
  if (params.mResult == ESection::kStop)
  {
    // A missing "NPCS" tag stops at the tag; a zero size or another version
    // stops after the version field.
    out.mNext = params.mNext;
    return out;
  }
  {
    // The XML string must lie inside its section; otherwise the section counts
    // as absent and the curves after it are still read.
    const SReader section{chunk, params.mBody + params.mSize};
    int32_t textLen = 0;
    if (section.Int32At(params.mBody + 4, textLen) && section.Fits(params.mBody + 8, textLen))
      out.mParamsPos = params.mBody + 4;
  }

  const int64_t capturePos = params.mBody + params.mSize + PadOf(params.mSize);
  SSectionHeader capture = ReadSectionHeader(in, capturePos, "NPE0", kStateCurveVersion);
  if (capture.mResult != ESection::kRead)
  {
    out.mNext = capture.mResult == ESection::kCutShort ? afterContainer : capture.mNext;
    return out;
  }
  {
    const SReader section{chunk, capture.mBody + capture.mSize};
    int32_t n = 0;
    if (section.Int32At(capture.mBody + 4, n) && bands > 0 && n == bands &&
        section.Fits(capture.mBody + 8, 16 * static_cast<int64_t>(n)) &&
        section.FiniteDoublesAt(capture.mBody + 8, n))
      out.mCaptureMagPos = capture.mBody + 8;
  }

  const int64_t referencePos = capture.mBody + capture.mSize + PadOf(capture.mSize);
  SSectionHeader reference = ReadSectionHeader(in, referencePos, "NPE1", kStateCurveVersion);
  if (reference.mResult != ESection::kRead)
  {
    out.mNext = reference.mResult == ESection::kCutShort ? afterContainer : reference.mNext;
    return out;
  }
  {
    const SReader section{chunk, reference.mBody + reference.mSize};
    int32_t m = 0, nameLen = 0;
    if (section.Int32At(reference.mBody + 4, m) && bands > 0 && m == bands &&
        section.Int32At(reference.mBody + 8, nameLen) && nameLen >= 0)
    {
      const int64_t namePos = reference.mBody + 12;
      const int64_t magPos = namePos + nameLen;
      if (section.Fits(namePos, nameLen) && section.Fits(magPos, 16 * static_cast<int64_t>(m)) &&
          section.FiniteDoublesAt(magPos, m))
      {
        out.mReferenceNamePos = namePos;
        out.mReferenceNameLen = nameLen;
        out.mReferenceMagPos = magPos;
      }
    }
  }

  out.mNext = afterContainer;
  return out;
}
