#pragma once
// Random-access byte input for the file parsers: a memory span or an open
// file. Positions are absolute from the start of the span or file, 64-bit.
// A source is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

class IByteSource
{
public:
  virtual ~IByteSource() = default;

  // Copies up to n bytes from the current position into dst and moves past
  // them; returns the count copied (less than n only at the end).
  virtual size_t Read(void* dst, size_t n) = 0;
  // Moves to pos; false (position unchanged) when pos lies beyond the end.
  virtual bool Seek(uint64_t pos) = 0;
  virtual uint64_t Tell() const = 0;
  virtual uint64_t Size() const = 0;

  uint64_t Remaining() const { return Size() - Tell(); }
  // Reads exactly n bytes or reports false.
  bool ReadExact(void* dst, size_t n) { return Read(dst, n) == n; }
  // Moves forward by n; false when that passes the end (position unchanged).
  bool Skip(uint64_t n) { return n <= Remaining() && Seek(Tell() + n); }
};

// A view of bytes owned by the caller, who keeps them alive while reading.
class CSpanSource final : public IByteSource
{
public:
  explicit CSpanSource(std::span<const uint8_t> bytes) : mBytes(bytes) {}

  size_t Read(void* dst, size_t n) override;
  bool Seek(uint64_t pos) override;
  uint64_t Tell() const override { return mPos; }
  uint64_t Size() const override { return mBytes.size(); }

private:
  std::span<const uint8_t> mBytes;
  uint64_t mPos = 0;
};

// A file opened for reading by its UTF-8 path; closes it when destroyed.
// The size is taken once at opening: the file must not grow or shrink
// while it is read.
class CFileSource final : public IByteSource
{
public:
  explicit CFileSource(const std::string& utf8Path);
  ~CFileSource() override;
  CFileSource(const CFileSource&) = delete;
  CFileSource& operator=(const CFileSource&) = delete;

  bool IsOpen() const { return mFile != nullptr; }

  size_t Read(void* dst, size_t n) override;
  bool Seek(uint64_t pos) override;
  uint64_t Tell() const override { return mPos; }
  uint64_t Size() const override { return mSize; }

private:
  FILE* mFile = nullptr;
  uint64_t mPos = 0;
  uint64_t mSize = 0;
};
