/*
 * Implements the two byte sources. The span source copies from memory the caller owns. The file
 * source opens its file once, takes the size from fstat, then reads and seeks through stdio. Each
 * keeps its own position counter, which Tell reports.
 */
#include "persistence/ByteSource.h"

#include "framework/os/WidePath.h"

#include <cstring>
#include <sys/stat.h>

size_t CSpanSource::Read(void* dst, size_t n)
{
  // mPos never exceeds the span size because Seek refuses larger positions, so this subtraction
  // cannot wrap; at the end count is 0 and the position stays put.
  const uint64_t left = mBytes.size() - mPos;
  const size_t count = n < left ? n : static_cast<size_t>(left);
  if (count > 0)
    std::memcpy(dst, mBytes.data() + mPos, count);
  mPos += count;
  return count;
}

bool CSpanSource::Seek(uint64_t pos)
{
  if (pos > mBytes.size())
    return false;
  mPos = pos;
  return true;
}

CFileSource::CFileSource(const std::string& utf8Path)
{
  // Like every file access of the plug-in: a path that is not valid UTF-8
  // or holds a zero byte opens nothing rather than another file.
  FILE* file = WideFOpen(WidePath(utf8Path), "rb");
  if (!file)
    return;
  struct stat info{};
  // Only regular files of non-negative size are accepted; a folder or device leaves mFile null, so
  // IsOpen is false and every Read returns 0.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
  {
    std::fclose(file);
    return;
  }
  mFile = file;
  mSize = static_cast<uint64_t>(info.st_size);
}

CFileSource::~CFileSource()
{
  if (mFile)
    std::fclose(mFile);
}

size_t CFileSource::Read(void* dst, size_t n)
{
  if (!mFile)
    return 0;
  // fread may deliver fewer bytes at the end of the file or on an error; the position advances
  // only by what arrived.
  const size_t count = std::fread(dst, 1, n, mFile);
  mPos += count;
  return count;
}

bool CFileSource::Seek(uint64_t pos)
{
  // The INT64_MAX bound keeps the cast to off_t from turning a huge position negative.
  if (!mFile || pos > mSize || pos > static_cast<uint64_t>(INT64_MAX))
    return false;
  if (fseeko(mFile, static_cast<off_t>(pos), SEEK_SET) != 0)
    return false;
  mPos = pos;
  return true;
}
