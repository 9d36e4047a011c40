// Saved states compared byte for byte with chunks spelled out by hand: every
// tag, size, version, count, pad and the parameter XML text itself. The sizes
// are written as the numbers the layout gives, not recomputed by a writer.
#include "Velmora3Fixture.h"

#include "ChunkBytes.h"
#include "engine/Reference.h"
#include "support/DefaultPresetDocument.h"

#include <cmath>

namespace
{
constexpr int kBands = 67;

// The parameter XML of a fresh instance: every parameter at its default, in
// index order, with the name of framework preset 0.
const std::string kDefaultXML = DefaultDocument("Init");

std::vector<uint8_t> Save(Velmora3& plug)
{
  IByteChunk c;
  EXPECT_TRUE(plug.SerializeState(c));
  return std::vector<uint8_t>(c.GetData(), c.GetData() + c.Size());
}

IByteChunk ToChunk(const std::vector<uint8_t>& bytes)
{
  IByteChunk c;
  c.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

// "RIFF" <size> 1 "NPCM" "NPCS" <8 + L> 1 L <xml> [pad]
CChunkBytes Head(int32_t riffSize, const std::string& xml)
{
  const int32_t L = static_cast<int32_t>(xml.size());
  CChunkBytes c;
  c.mBytes = {'R', 'I', 'F', 'F'};
  c.I32(riffSize).I32(1).Tag("NPCM");
  c.Tag("NPCS").I32(8 + L).I32(1).I32(L).Bytes(xml);
  if (L % 2 == 1)
    c.Pad();
  return c;
}

int32_t EvenUp(int32_t v)
{
  return v + (v & 1);
}

TEST(Velmora3StateGolden, TheDefaultXMLHasTwentyLines)
{
  EXPECT_EQ(std::count(kDefaultXML.begin(), kDefaultXML.end(), '\n'), 20);
}

// A fresh instance: the parameter section, then "NPE0" and "NPE1" of size 8
// (version 3, count 0).
TEST(Velmora3StateGolden, FreshInstanceWritesTheHandBuiltChunk)
{
  SPlug plug;
  const int32_t L = static_cast<int32_t>(kDefaultXML.size());
  const int32_t riff = 4 + 4 + 8 + EvenUp(8 + L) + 8 + 8 + 8 + 8;
  CChunkBytes want = Head(riff, kDefaultXML);
  want.Tag("NPE0").I32(8).I32(3).I32(0);
  want.Tag("NPE1").I32(8).I32(3).I32(0);
  ASSERT_EQ(want.Size(), static_cast<size_t>(8 + riff));
  EXPECT_EQ(Save(*plug), want.mBytes);

  // Framework preset 0 holds the preset chunk: the same head, nothing after it.
  CChunkBytes preset = Head(4 + 4 + 8 + EvenUp(8 + L), kDefaultXML);
  const IByteChunk& stored = plug->GetPreset(0)->mChunk;
  EXPECT_EQ(std::vector<uint8_t>(stored.GetData(), stored.GetData() + stored.Size()), preset.mBytes);
}

// Written after what the framework already holds (the VST2 program header):
// the same bytes, sizes counted from the "RIFF" tag.
TEST(Velmora3StateGolden, WrittenAtTheChunksEnd)
{
  SPlug plug;
  const std::vector<uint8_t> alone = Save(*plug);
  IByteChunk framed;
  framed.PutBytes("tffp", 4);
  framed.PutInt32(0x10000);
  ASSERT_TRUE(plug->SerializeState(framed));
  ASSERT_EQ(framed.Size(), static_cast<int>(8 + alone.size()));
  EXPECT_EQ(std::vector<uint8_t>(framed.GetData() + 8, framed.GetData() + framed.Size()), alone);
  EXPECT_EQ(plug->UnserializeState(framed, 8), framed.Size());
}

// With a fingerprint and a custom reference whose name has an odd length:
// capture size 8 + 16n, reference size 12 + K + 16m with one pad byte, and the
// container size counting that pad.
TEST(Velmora3StateGolden, CurvesAndOddNameFollowTheLayout)
{
  SPlug plug;
  std::vector<double> capMag(kBands), refMag(kBands);
  for (int j = 0; j < kBands; ++j)
  {
    capMag[static_cast<size_t>(j)] = 0.001 * (j + 1);
    refMag[static_cast<size_t>(j)] = 0.5 / (j + 1);
  }
  const std::vector<double> freq = VA::Capture(*plug).mFreq;
  ASSERT_EQ(freq.size(), static_cast<size_t>(kBands));
  const std::string name = "abc.ref"; // K = 7
  const int32_t L = static_cast<int32_t>(kDefaultXML.size());
  const int32_t capSize = 8 + 16 * kBands;      // 1080
  const int32_t refSize = 12 + 7 + 16 * kBands; // 1091, odd
  const int32_t riff = 4 + 4 + 8 + EvenUp(8 + L) + 8 + capSize + 8 + refSize + 1;

  CChunkBytes want = Head(riff, kDefaultXML);
  want.Tag("NPE0").I32(capSize).I32(3).I32(kBands);
  for (double v : capMag)
    want.F64(v);
  for (double v : freq)
    want.F64(v);
  // The reference curve keeps its own band frequencies, those of built-in
  // reference 0; the stored ones are not read back.
  want.Tag("NPE1").I32(refSize).I32(3).I32(kBands).I32(7).Bytes(name);
  for (double v : refMag)
    want.F64(v);
  for (double v : kBuiltinReference0.mRow2.mFreq)
    want.F64(v);
  want.Pad();
  ASSERT_EQ(capSize, 1080);
  ASSERT_EQ(want.Size(), static_cast<size_t>(8 + riff));
  ASSERT_EQ(riff % 2, 0);

  EXPECT_EQ(plug->UnserializeState(ToChunk(want.mBytes), 0), static_cast<int>(want.Size()));
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_TRUE(VA::CustomRefValid(*plug));
  EXPECT_EQ(VA::ReferenceName(*plug), name);
  const std::vector<uint8_t> saved = Save(*plug);
  ASSERT_EQ(saved.size(), want.Size());
  for (size_t i = 0; i < saved.size(); ++i)
    ASSERT_EQ(saved[i], want.mBytes[i]) << "byte " << i;
}

// A fingerprint without a custom reference: 8 + 16 + (8 + L, even) + 8 + 1080
// + 8 + 8 bytes.
TEST(Velmora3StateGolden, CaptureOnlyLength)
{
  SPlug plug;
  const int32_t L = static_cast<int32_t>(kDefaultXML.size());
  CChunkBytes in = Head(4 + 4 + 8 + EvenUp(8 + L) + 8 + 1080 + 8 + 8, kDefaultXML);
  in.Tag("NPE0").I32(1080).I32(3).I32(kBands);
  for (int j = 0; j < 2 * kBands; ++j)
    in.F64(j < kBands ? 0.01 : VA::Capture(*plug).mFreq[static_cast<size_t>(j - kBands)]);
  in.Tag("NPE1").I32(8).I32(3).I32(0);
  ASSERT_EQ(plug->UnserializeState(ToChunk(in.mBytes), 0), static_cast<int>(in.Size()));
  const std::vector<uint8_t> saved = Save(*plug);
  EXPECT_EQ(saved.size(), static_cast<size_t>(8 + 16 + EvenUp(8 + L) + 8 + 1080 + 8 + 8));
  EXPECT_EQ(saved, in.mBytes);
}
} // namespace
