#pragma once
// IByteChunk: a growable byte buffer for plug-in state, presets and their
// framing. Integers and reals are stored little-endian whatever the machine.
//
// Every Put appends at the end and returns the new size. Every Get reads at a
// given position and returns the position just after what it read, or -1 when
// the position is negative or the data would not lie wholly inside the chunk;
// a failed Get reads nothing and leaves its output untouched. Bounds are
// computed in 64-bit, so no length or position can wrap them.
//
// Not thread-safe: one thread at a time. Puts allocate (not for the audio
// thread); Gets do not allocate, except GetStr, which fills a std::string.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IByteChunk
{
public:
  // Largest size a chunk can reach; sizes and positions are int.
  static constexpr int64_t kMaxSize = INT32_MAX;

  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }

  void Clear() { mBytes.clear(); }
  // Grows (zero-filled) or cuts to `size` bytes; negative sizes or sizes above
  // kMaxSize change nothing. Returns the new size.
  int Resize(int size);

  // Append; each returns the new size, or -1 (nothing appended) when the chunk
  // would exceed kMaxSize.
  int PutBytes(const void* data, int size);
  int PutInt32(int32_t value);
  int PutDouble(double value);
  // A four-character tag such as "RIFF", stored in reading order.
  int PutTag(const char (&tag)[5]);
  // int32 byte count n followed by the n bytes; no terminating zero.
  int PutStr(std::string_view text);
  int PutChunk(const IByteChunk& other);

  // Read at `startPos`; see the header comment for the result.
  int GetBytes(void* out, int size, int startPos) const;
  int GetInt32(int32_t& value, int startPos) const;
  int GetDouble(double& value, int startPos) const;
  // Reads an int32 byte count n and then n bytes. A negative n, or n bytes that
  // run past the end, fail (-1) and leave `text` untouched.
  int GetStr(std::string& text, int startPos) const;
  // True when the four bytes at `startPos` equal `tag`.
  bool HasTag(const char (&tag)[5], int startPos) const;

  // Overwrites the int32 at `pos` (a size field written earlier as a
  // placeholder). False, changing nothing, when it does not lie inside.
  bool PatchInt32(int pos, int32_t value);

  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  bool Inside(int64_t pos, int64_t size) const;

  std::vector<uint8_t> mBytes;
};

// Little-endian reads of raw bytes, whatever the machine: the one home of these
// for chunks, state layouts and file formats. The caller checks that the bytes
// lie inside its buffer. Any thread; no allocation.
constexpr uint16_t ReadLE16(const uint8_t* p) noexcept
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t ReadLE32(const uint8_t* p) noexcept
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint64_t ReadLE64(const uint8_t* p) noexcept
{
  return ReadLE32(p) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
}

constexpr int32_t ReadInt32LE(const uint8_t* p) noexcept { return static_cast<int32_t>(ReadLE32(p)); }

constexpr double ReadDoubleLE(const uint8_t* p) noexcept { return std::bit_cast<double>(ReadLE64(p)); }
