#include "plugin/StateChunkLayout.h"

#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int kBands = 67;

std::vector<double> Ramp(int n, double base)
{
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = base + i;
  return v;
}

SStateContents FullContents(const std::string& name = "ref.wav")
{
  SStateContents s;
  s.mXML = "<PresetXMLTree/>"; // 16 bytes: even parameter section
  s.mCaptureMag = Ramp(kBands, 1.0);
  s.mCaptureFreq = Ramp(kBands, 100.0);
  s.mRefName = name;
  s.mRefMag = Ramp(kBands, 1000.0);
  s.mRefFreq = Ramp(kBands, 2000.0);
  return s;
}

SStateChunkLayout Locate(const CChunkBytes& c, int64_t start = 0)
{
  return LocateStateChunk(c.mBytes, start, kBands);
}

TEST(StateChunkLayout, EmptySectionsHoldParametersOnly)
{
  SStateContents contents;
  contents.mXML = "<abc/>";
  const CChunkBytes c = BuildState(contents);
  // 8 + 16 + (8 + 6) + 8 + 8 + 8 + 8 bytes, with "NPE0"/"NPE1" of size 8.
  ASSERT_EQ(c.Size(), 8u + 16 + 14 + 16 + 16);
  const SStateChunkLayout l = Locate(c);
  EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));
  EXPECT_EQ(l.mParamsPos, 28);
  EXPECT_EQ(l.mCaptureMagPos, -1);
  EXPECT_EQ(l.mReferenceMagPos, -1);
}

TEST(StateChunkLayout, OddNameIsPaddedAndCounted)
{
  const CChunkBytes c = BuildState(FullContents("odd.ref")); // 7 bytes
  const SStateChunkLayout l = Locate(c);
  const int64_t p = 32 + 16;
  EXPECT_EQ(l.mParamsPos, 28);
  EXPECT_EQ(l.mCaptureMagPos, p + 16);
  const int64_t q = p + 16 + 16 * kBands;
  EXPECT_EQ(l.mReferenceNamePos, q + 20);
  EXPECT_EQ(l.mReferenceNameLen, 7);
  EXPECT_EQ(l.mReferenceMagPos, q + 27);
  // The reference section's size is odd (12 + 7 + 16m) and followed by a pad,
  // which the container's size counts.
  EXPECT_EQ(ReadInt32LE(c.mBytes.data() + q + 4), 12 + 7 + 16 * kBands);
  EXPECT_EQ(c.mBytes[static_cast<size_t>(q + 8 + 12 + 7 + 16 * kBands)], 0);
  EXPECT_EQ(ReadInt32LE(c.mBytes.data() + 4), static_cast<int32_t>(c.Size() - 8));
  EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));
}

// A chunk from a build with another band count restores the parameters and
// skips both curves.
TEST(StateChunkLayout, OtherBandCountIsSkipped)
{
  SStateContents contents = FullContents();
  contents.mCaptureMag = Ramp(34, 1.0);
  contents.mCaptureFreq = Ramp(34, 1.0);
  contents.mRefMag = Ramp(34, 1.0);
  contents.mRefFreq = Ramp(34, 1.0);
  const CChunkBytes c = BuildState(contents);
  const SStateChunkLayout l = Locate(c);
  EXPECT_EQ(l.mParamsPos, 28);
  EXPECT_EQ(l.mCaptureMagPos, -1);
  EXPECT_EQ(l.mReferenceMagPos, -1);
  EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));
}

// Well-formed curve sections with one band more or fewer than the analyser:
// their magnitudes belong to other frequencies, so neither is located, and
// the other curve still is.
TEST(StateChunkLayout, ConsistentSectionsOfAnotherBandCountAreNotLocated)
{
  for (int n : {kBands + 1, kBands - 1})
  {
    SCOPED_TRACE(testing::Message() << n << " bands");
    SStateContents capture = FullContents();
    capture.mCaptureMag = Ramp(n, 1.0);
    capture.mCaptureFreq = Ramp(n, 100.0);
    const CChunkBytes c = BuildState(capture);
    SStateChunkLayout l = Locate(c);
    EXPECT_EQ(l.mCaptureMagPos, -1);
    EXPECT_EQ(l.mReferenceMagPos, 48 + 16 + 16 * n + 20 + 7);
    EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));

    SStateContents reference = FullContents();
    reference.mRefMag = Ramp(n, 1000.0);
    reference.mRefFreq = Ramp(n, 2000.0);
    const CChunkBytes r = BuildState(reference);
    l = Locate(r);
    EXPECT_EQ(l.mCaptureMagPos, 48 + 16);
    EXPECT_EQ(l.mReferenceMagPos, -1);
    EXPECT_EQ(l.mNext, static_cast<int64_t>(r.Size()));
  }
}

// Our writer never writes an empty reference name; hosts and older files
// may. The section is located, with a name of length 0.
TEST(StateChunkLayout, EmptyReferenceNameIsLocated)
{
  const CChunkBytes c = BuildState(FullContents(""));
  const int64_t q = 48 + 16 + 16 * kBands;
  ASSERT_EQ(ReadInt32LE(c.mBytes.data() + q + 16), 0);
  const SStateChunkLayout l = Locate(c);
  EXPECT_EQ(l.mReferenceNamePos, q + 20);
  EXPECT_EQ(l.mReferenceNameLen, 0);
  EXPECT_EQ(l.mReferenceMagPos, q + 20);
  EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));
}

// A preset chunk (parameter section only) stops just after that section.
TEST(StateChunkLayout, PresetChunkStopsAfterParameters)
{
  CChunkBytes c;
  const std::string xml = "<odd/>x"; // 7 bytes: odd section, pad counted by RIFF
  c.Tag("RIFF").I32(24 + 7 + 1).I32(1).Tag("NPCM").Tag("NPCS").I32(8 + 7).I32(1).I32(7).Bytes(xml).Pad();
  const SStateChunkLayout l = Locate(c);
  EXPECT_EQ(l.mParamsPos, 28);
  EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));
}

TEST(StateChunkLayout, StartOffsetAndForeignData)
{
  CChunkBytes c;
  c.Tag("tffp").I32(0x10000);
  const CChunkBytes state = BuildState(FullContents());
  c.mBytes.insert(c.mBytes.end(), state.mBytes.begin(), state.mBytes.end());
  c.I32(1); // what a format wrapper may append (a bypass flag)
  const SStateChunkLayout l = Locate(c, 8);
  EXPECT_EQ(l.mNext, static_cast<int64_t>(8 + state.Size()));
  EXPECT_EQ(l.mCaptureMagPos, 8 + 48 + 16);

  EXPECT_EQ(Locate(c, 0).mNext, 0);  // no "RIFF" at 0
  EXPECT_EQ(Locate(c, -4).mNext, -1);
  EXPECT_EQ(Locate(CChunkBytes{}, 0).mNext, 0);
}

// Tags, sizes and versions that do not match stop the reading where the
// format says; what came before stays located.
TEST(StateChunkLayout, MismatchesStopAtTheirField)
{
  struct SCase
  {
    size_t mPos;     // byte to overwrite
    int32_t mValue;  // with this int32
    int64_t mNext;   // expected stop; 0 = end of chunk
    bool mParams, mCapture, mReference;
  };
  const int64_t p = 48, q = 48 + 16 + 16 * kBands;
  const SCase cases[] = {
    {8, 2, 12, false, false, false},                                      // container version
    {12, 0x41414141, 12, false, false, false},                            // "NPCM"
    {16, 0x41414141, 16, false, false, false},                            // "NPCS"
    {24, 7, 28, false, false, false},                                     // parameter version
    {20, 0, 28, false, false, false},                                     // parameter size 0
    {static_cast<size_t>(p), 0x41414141, p, true, false, false},          // "NPE0"
    {static_cast<size_t>(p + 8), 2, p + 12, true, false, false},          // capture version
    {static_cast<size_t>(p + 12), 66, 0, true, false, true},              // capture count
    {static_cast<size_t>(q), 0x41414141, q, true, true, false},           // "NPE1"
    {static_cast<size_t>(q + 4), 0, q + 12, true, true, false},           // reference size 0
    {static_cast<size_t>(q + 12), 68, 0, true, true, false},              // reference count
    {static_cast<size_t>(q + 16), -1, 0, true, true, false},              // negative name length
    {static_cast<size_t>(q + 16), 1 << 30, 0, true, true, false},         // name past the section
    {static_cast<size_t>(28), 1 << 30, 0, false, true, true},             // XML past its section
  };
  for (const SCase& k : cases)
  {
    CChunkBytes c = BuildState(FullContents());
    c.PatchI32(k.mPos, k.mValue);
    const SStateChunkLayout l = Locate(c);
    const int64_t next = k.mNext ? k.mNext : static_cast<int64_t>(c.Size());
    EXPECT_EQ(l.mNext, next) << k.mPos;
    EXPECT_EQ(l.mParamsPos >= 0, k.mParams) << k.mPos;
    EXPECT_EQ(l.mCaptureMagPos >= 0, k.mCapture) << k.mPos;
    EXPECT_EQ(l.mReferenceMagPos >= 0, k.mReference) << k.mPos;
  }
}

TEST(StateChunkLayout, NonFiniteValuesMakeTheSectionAbsent)
{
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
  {
    SStateContents contents = FullContents();
    contents.mCaptureMag[5] = bad;
    EXPECT_EQ(Locate(BuildState(contents)).mCaptureMagPos, -1);
    EXPECT_GE(Locate(BuildState(contents)).mReferenceMagPos, 0);

    contents = FullContents();
    contents.mRefMag[66] = -bad;
    EXPECT_EQ(Locate(BuildState(contents)).mReferenceMagPos, -1);
    EXPECT_GE(Locate(BuildState(contents)).mCaptureMagPos, 0);
  }
}

// A section whose size runs past the container ends the reading; the result
// points after the container so that data following it stays readable.
TEST(StateChunkLayout, SectionPastContainerIsCutShort)
{
  CChunkBytes c = BuildState(FullContents());
  c.PatchI32(48 + 4, 1 << 20); // capture size far beyond the container
  const SStateChunkLayout l = Locate(c);
  EXPECT_EQ(l.mNext, static_cast<int64_t>(c.Size()));
  EXPECT_GE(l.mParamsPos, 0);
  EXPECT_EQ(l.mCaptureMagPos, -1);
  EXPECT_EQ(l.mReferenceMagPos, -1);

  // A capture section too small for its count.
  c = BuildState(FullContents());
  c.PatchI32(48 + 4, 8 + 8 * kBands);
  EXPECT_EQ(Locate(c).mCaptureMagPos, -1);
}

// Cut a valid chunk at every length: a container that is not whole is never
// located (-1), and nothing reads past the cut (ASan would report it).
TEST(StateChunkLayout, TruncationSweep)
{
  const CChunkBytes full = BuildState(FullContents("name.ref"));
  for (size_t len = 0; len < full.Size(); ++len)
  {
    const std::vector<uint8_t> cut(full.mBytes.begin(), full.mBytes.begin() + static_cast<ptrdiff_t>(len));
    const SStateChunkLayout l = LocateStateChunk(cut, 0, kBands);
    if (len < 4)
      EXPECT_EQ(l.mNext, 0) << len;
    else
      EXPECT_EQ(l.mNext, -1) << len;
    EXPECT_EQ(l.mParamsPos, -1);
    EXPECT_EQ(l.mCaptureMagPos, -1);
    EXPECT_EQ(l.mReferenceMagPos, -1);
  }
}

TEST(StateChunkLayout, HugeContainerSizeDoesNotOverflow)
{
  CChunkBytes c = BuildState(FullContents());
  c.PatchI32(4, 0x7fffffff);
  EXPECT_EQ(Locate(c).mNext, -1);
  c.PatchI32(4, -8);
  EXPECT_EQ(Locate(c).mNext, -1);
}
} // namespace
