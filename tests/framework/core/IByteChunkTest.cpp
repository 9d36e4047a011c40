/*
 * Tests the byte chunk's writing and reading. Each Put appends little-endian bytes and returns the
 * new size. Each Get returns the position just past what it read, or -1 when the read would leave
 * the chunk. The Bytes helper copies the buffer so a whole layout can be compared with a golden
 * vector. The tests cover patching, bounds on every read, length-prefixed strings and resizing,
 * and a last group checks the raw little-endian readers on their own.
 */
#include "framework/core/IByteChunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const IByteChunk& chunk)
{
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

TEST(IByteChunk, WritesLittleEndian)
{
  IByteChunk chunk;
  // A tag is four bytes with no length. The returned positions add up: 4 after the tag, 8 after
  // the int32, 16 after the double.
  EXPECT_EQ(chunk.PutTag("RIFF"), 4);
  EXPECT_EQ(chunk.PutInt32(-2), 8);
  EXPECT_EQ(chunk.PutDouble(1.0), 16);
  // A string is an int32 length followed by its bytes with no terminator, so "ab" takes 4 + 2 = 6
  // bytes and ends at 22, and the empty string still takes its 4-byte length.
  EXPECT_EQ(chunk.PutStr("ab"), 22);
  EXPECT_EQ(chunk.PutStr(""), 26);
  // -2 is 0xFFFFFFFE, so its low byte 0xFE comes first. In 1.0 as a double only the top two bytes,
  // 0x3F and 0xF0, are non-zero, and they come last.
  const std::vector<uint8_t> expected = {'R', 'I', 'F', 'F', 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                         2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0};
  EXPECT_EQ(Bytes(chunk), expected);

  int32_t i = 0;
  double d = 0;
  std::string s;
  EXPECT_TRUE(chunk.HasTag("RIFF", 0));
  EXPECT_FALSE(chunk.HasTag("NPCM", 0));
  EXPECT_EQ(chunk.GetInt32(i, 4), 8);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(chunk.GetDouble(d, 8), 16);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(chunk.GetStr(s, 16), 22);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(chunk.GetStr(s, 22), 26);
  EXPECT_EQ(s, "");
}

TEST(IByteChunk, PatchesAnEarlierField)
{
  IByteChunk chunk;
  chunk.PutTag("NPCS");
  chunk.PutInt32(0);
  chunk.PutInt32(1);
  // Size is 12 here, so the field at position 4 gets 12 - 8 = 4, which is the number of bytes that
  // follow it.
  EXPECT_TRUE(chunk.PatchInt32(4, chunk.Size() - 8));
  int32_t size = 0;
  chunk.GetInt32(size, 4);
  EXPECT_EQ(size, 4);
  // Position 9 would need bytes 9 to 12 of a 12-byte chunk, one past the end, so the patch is
  // refused.
  EXPECT_FALSE(chunk.PatchInt32(9, 7));
  EXPECT_FALSE(chunk.PatchInt32(-1, 7));
  EXPECT_EQ(chunk.Size(), 12);
}

// Every read that would leave the chunk fails with -1 and touches nothing.
struct ReadCase
{
  const char* what;
  int pos;
  int size; // for GetBytes
};

TEST(IByteChunk, OutOfRangeReadsFail)
{
  IByteChunk chunk;
  // Ten int32s make 40 bytes. The last int32 fits at 36 and the last double at 32, which are the
  // bounds the expectations below use.
  for (int i = 0; i < 10; ++i) chunk.PutInt32(0x11111111 * (i % 7));
  ASSERT_EQ(chunk.Size(), 40);

  const ReadCase cases[] = {
    {"negative", -1, 1}, {"at end", 40, 1}, {"straddles end", 37, 4}, {"INT_MAX", INT_MAX, 1},
    {"INT_MIN", INT_MIN, 1}, {"negative size", 0, -1}, {"huge size", 1, INT_MAX},
  };
  for (const ReadCase& c : cases)
  {
    int32_t i = 77;
    // For INT_MAX, adding 4 to the position would overflow an int, so the bound has to hold
    // without that sum.
    EXPECT_EQ(chunk.GetInt32(i, c.pos), c.pos >= 0 && c.pos <= 36 ? c.pos + 4 : -1) << c.what;
    if (c.pos < 0 || c.pos > 36)
    {
      EXPECT_EQ(i, 77) << c.what;
    }
    double d = 7.5;
    EXPECT_EQ(chunk.GetDouble(d, c.pos), c.pos >= 0 && c.pos <= 32 ? c.pos + 8 : -1) << c.what;
    if (c.pos < 0 || c.pos > 32)
    {
      EXPECT_EQ(d, 7.5) << c.what;
    }
    uint8_t buffer[4] = {9, 9, 9, 9};
    // Only the failing GetBytes cases are checked. The sum is taken in long long so that INT_MAX +
    // 1 does not wrap.
    if (c.size > 4 || c.size < 0 || c.pos < 0 || static_cast<long long>(c.pos) + c.size > 40)
    {
      EXPECT_EQ(chunk.GetBytes(buffer, c.size, c.pos), -1) << c.what;
      EXPECT_EQ(buffer[0], 9) << c.what;
    }
  }
  EXPECT_EQ(chunk.GetBytes(nullptr, 0, 40), 40) << "an empty read at the end is inside";
}

TEST(IByteChunk, StringLengthsAreChecked)
{
  struct StrCase
  {
    const char* what;
    int32_t length;
    int pos;
  };
  // Each chunk holds the length field and then "abcd", 8 bytes in all. A length of 5 needs one
  // byte more than follows it. INT_MAX - 3 would wrap a 32-bit position. At position 6 only two
  // bytes of a length field remain.
  const StrCase cases[] = {
    {"negative length", -1, 0},
    {"INT_MIN length", INT_MIN, 0},
    {"one byte too many", 5, 0},
    {"length wraps 32-bit position", INT_MAX - 3, 0},
    {"length field cut off", 4, 6},
  };
  for (const StrCase& c : cases)
  {
    IByteChunk chunk;
    chunk.PutInt32(c.length);
    chunk.PutBytes("abcd", 4);
    std::string text = "untouched";
    EXPECT_EQ(chunk.GetStr(text, c.pos), -1) << c.what;
    EXPECT_EQ(text, "untouched") << c.what;
  }
}

TEST(IByteChunk, ResizeAndAppend)
{
  IByteChunk a;
  a.PutInt32(1);
  IByteChunk b;
  b.PutInt32(2);
  EXPECT_EQ(a.PutChunk(b), 8);
  // Appending a chunk to itself copies its 8 bytes once, doubling it to 16.
  EXPECT_EQ(a.PutChunk(a), 16);
  // A negative size leaves the chunk as it is. Growing it to 18 fills the new bytes with zero.
  EXPECT_EQ(a.Resize(-5), 16);
  EXPECT_EQ(a.Resize(18), 18);
  EXPECT_EQ(a.GetData()[17], 0);
  EXPECT_EQ(a.Resize(4), 4);
  // Null data with a non-zero count and a negative count are both rejected with -1, and the size
  // stays 4.
  EXPECT_EQ(a.PutBytes(nullptr, 3), -1);
  EXPECT_EQ(a.PutBytes("x", -1), -1);
  EXPECT_EQ(a.Size(), 4);
}
} // namespace

namespace
{
// Golden bytes: every byte distinct, so a swapped or dropped byte shows.
TEST(ReadLE, RawReadsAreLittleEndian)
{
  const uint8_t bytes[] = {0x01, 0x82, 0x03, 0x84, 0x05, 0x86, 0x07, 0x88};
  // The byte at the lowest address is the least significant, so 0x01 0x82 read as 16 bits is
  // 0x8201.
  EXPECT_EQ(ReadLE16(bytes), 0x8201u);
  EXPECT_EQ(ReadLE32(bytes), 0x84038201u);
  EXPECT_EQ(ReadLE64(bytes), 0x8807860584038201ull);
  // Bytes 4 to 7 are 0x05 0x86 0x07 0x88. The top bit of 0x88 is set, so the signed value is
  // negative.
  EXPECT_EQ(ReadInt32LE(bytes + 4), static_cast<int32_t>(0x88078605u));
  const uint8_t minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReadInt32LE(minusTwo), -2);
  const uint8_t one[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(ReadDoubleLE(one), 1.0);
  const uint8_t minusHalf[] = {0, 0, 0, 0, 0, 0, 0xE0, 0xBF};
  EXPECT_EQ(ReadDoubleLE(minusHalf), -0.5);
}
} // namespace
