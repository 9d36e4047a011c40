/*
 * Implements IByteChunk's appends and reads over one byte vector. Every Put goes through PutBytes,
 * which enforces kMaxSize. Every Get first checks its range with Inside, so a failed read touches
 * neither the buffer nor its output. Multi-byte values are split into bytes by StoreLE32 and read
 * back with the header's little-endian helpers.
 */
#include "framework/core/IByteChunk.h"

#include <bit>
#include <cstring>

namespace
{
void StoreLE32(uint8_t* p, uint32_t v)
{
  // Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

bool IByteChunk::Inside(int64_t pos, int64_t size) const
{
  // The sum is taken in 64-bit, so pos + size cannot wrap even near INT32_MAX.
  return pos >= 0 && size >= 0 && pos + size <= static_cast<int64_t>(mBytes.size());
}

int IByteChunk::Resize(int size)
{
  if (size >= 0) mBytes.resize(static_cast<size_t>(size));
  return Size();
}

int IByteChunk::PutBytes(const void* data, int size)
{
  // A null source is accepted only for an empty append.
  if (size < 0 || (size > 0 && !data)) return -1;
  if (static_cast<int64_t>(mBytes.size()) + size > kMaxSize) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
  return Size();
}

int IByteChunk::PutInt32(int32_t value)
{
  uint8_t bytes[4];
  StoreLE32(bytes, static_cast<uint32_t>(value));
  return PutBytes(bytes, 4);
}

int IByteChunk::PutDouble(double value)
{
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  uint8_t bytes[8];
  // The low word goes first, then the high word, which gives an 8-byte little-endian value.
  StoreLE32(bytes, static_cast<uint32_t>(bits));
  StoreLE32(bytes + 4, static_cast<uint32_t>(bits >> 32));
  return PutBytes(bytes, 8);
}

int IByteChunk::PutTag(const char (&tag)[5])
{
  return PutBytes(tag, 4);
}

int IByteChunk::PutStr(std::string_view text)
{
  // Count plus text are checked together up front, so a too-long string appends neither the count
  // nor the text.
  if (static_cast<int64_t>(mBytes.size()) + 4 + static_cast<int64_t>(text.size()) > kMaxSize) return -1;
  PutInt32(static_cast<int32_t>(text.size()));
  return PutBytes(text.data(), static_cast<int>(text.size()));
}

int IByteChunk::PutChunk(const IByteChunk& other)
{
  // Appending a chunk to itself goes through a copy, because inserting a vector's own bytes while
  // it grows would read from storage it may have just released.
  if (&other == this)
  {
    const IByteChunk copy = other;
    return PutChunk(copy);
  }
  return PutBytes(other.GetData(), other.Size());
}

int IByteChunk::GetBytes(void* out, int size, int startPos) const
{
  // A zero size with a null output succeeds and returns startPos unchanged.
  if (!Inside(startPos, size) || (size > 0 && !out)) return -1;
  if (size > 0) std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
  return startPos + size;
}

int IByteChunk::GetInt32(int32_t& value, int startPos) const
{
  if (!Inside(startPos, 4)) return -1;
  value = ReadInt32LE(mBytes.data() + startPos);
  return startPos + 4;
}

int IByteChunk::GetDouble(double& value, int startPos) const
{
  if (!Inside(startPos, 8)) return -1;
  value = ReadDoubleLE(mBytes.data() + startPos);
  return startPos + 8;
}

int IByteChunk::GetStr(std::string& text, int startPos) const
{
  int32_t n = 0;
  if (GetInt32(n, startPos) < 0) return -1;
  const int64_t textPos = static_cast<int64_t>(startPos) + 4;
  // A negative count fails here, because Inside rejects negative sizes.
  if (!Inside(textPos, n)) return -1;
  text.assign(reinterpret_cast<const char*>(mBytes.data() + textPos), static_cast<size_t>(n));
  return static_cast<int>(textPos + n);
}

bool IByteChunk::HasTag(const char (&tag)[5], int startPos) const
{
  return Inside(startPos, 4) && std::memcmp(mBytes.data() + startPos, tag, 4) == 0;
}

bool IByteChunk::PatchInt32(int pos, int32_t value)
{
  if (!Inside(pos, 4)) return false;
  StoreLE32(mBytes.data() + pos, static_cast<uint32_t>(value));
  return true;
}
