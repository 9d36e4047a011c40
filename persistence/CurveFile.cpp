/*
 * Writes and reads fingerprint and reference curve files. A curve is serialised into a byte vector
 * of little-endian fields and handed to the atomic file writer. Reading loads at most the expected
 * layout, checks it field by field and replaces the caller's curve only on success. Paths chosen
 * in load dialogs are also routed by extension, and file names are split from paths.
 */
#include "persistence/CurveFile.h"

#include "framework/core/IByteChunk.h"
#include "persistence/AtomicFile.h"
#include "persistence/ByteSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
void PutLE32(std::vector<uint8_t>& b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}
void PutLE64(std::vector<uint8_t>& b, uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t MagicOf(ECurveFileKind kind)
{
  return kind == ECurveFileKind::kFingerprint ? kFingerprintFileMagic : kReferenceFileMagic;
}

// Each band takes 8 bytes of frequency and 8 of magnitude after the 12-byte header: 3 bands need
// 12 + 48 = 60 bytes, and a negative count gives the header size alone.
uint64_t FileSizeFor(int count) { return kCurveFileHeaderSize + 16 * uint64_t(count > 0 ? count : 0); }

// Only ASCII letters fold, so extensions with any other bytes compare byte for byte.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
  const size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  return true;
}

size_t FileNameStart(const std::string& path)
{
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}
} // namespace

std::string CurveFileMessage(ECurveFileResult result)
{
  switch (result)
  {
    case ECurveFileResult::kWrongType: return "Wrong File Type";
    case ECurveFileResult::kWrongVersion: return "Wrong File Version";
    case ECurveFileResult::kWrongFile: return "Wrong File";
    case ECurveFileResult::kOK:
    case ECurveFileResult::kCannotOpen: break;
  }
  return {};
}

std::vector<uint8_t> SerializeCurveFile(ECurveFileKind kind, const SCurve& curve)
{
  // A negative count writes no arrays; entries missing from mFreq or mMag are written as 0.0, so
  // each array holds count values.
  const int count = std::max(curve.mCount, 0);
  std::vector<uint8_t> bytes;
  bytes.reserve(FileSizeFor(count));
  PutLE32(bytes, MagicOf(kind));
  PutLE32(bytes, uint32_t(kCurveFileVersion));
  PutLE32(bytes, uint32_t(curve.mCount));
  for (int i = 0; i < count; ++i)
    PutLE64(bytes, std::bit_cast<uint64_t>(size_t(i) < curve.mFreq.size() ? curve.mFreq[size_t(i)] : 0.0));
  for (int i = 0; i < count; ++i)
    PutLE64(bytes, std::bit_cast<uint64_t>(size_t(i) < curve.mMag.size() ? curve.mMag[size_t(i)] : 0.0));
  return bytes;
}

bool WriteCurveFile(const std::string& path, ECurveFileKind kind, const SCurve& curve)
{
  return WriteFileAtomically(path, SerializeCurveFile(kind, curve));
}

bool WriteFingerprintFile(const std::string& path, const SCurve& curve)
{
  return WriteCurveFile(path, ECurveFileKind::kFingerprint, curve);
}

bool WriteReferenceFile(const std::string& path, const SCurve& curve)
{
  return WriteCurveFile(path, ECurveFileKind::kReference, curve);
}

ECurveFileResult ParseCurveFile(std::span<const uint8_t> bytes, ECurveFileKind kind, int expectedCount,
                                SCurve& out)
{
  // Each check fails when its field is missing, as the fields come in order.
  if (bytes.size() < 4 || ReadLE32(bytes.data()) != MagicOf(kind))
    return ECurveFileResult::kWrongType;
  if (bytes.size() < 8 || int32_t(ReadLE32(bytes.data() + 4)) != kCurveFileVersion)
    return ECurveFileResult::kWrongVersion;
  // The count is read only when its field is present; with fewer than 12 bytes it stays 0 and the
  // size test below rejects the input.
  const int32_t count = bytes.size() < 12 ? 0 : int32_t(ReadLE32(bytes.data() + 8));
  if (bytes.size() < 12 || count != expectedCount || count < 0)
    return ECurveFileResult::kWrongFile;
  // Both arrays must be wholly present: with count 3 a 59-byte input fails, while one of 60 bytes
  // or more passes.
  if (bytes.size() < FileSizeFor(count))
    return ECurveFileResult::kWrongFile;

  const size_t n = size_t(count);
  // The values go into a local curve, so out stays unchanged if a later band fails.
  SCurve curve;
  curve.mCount = count;
  curve.mFreq.resize(n);
  curve.mMag.resize(n);
  const uint8_t* freq = bytes.data() + kCurveFileHeaderSize;
  // Magnitudes start right after all n frequencies: with n 3, the frequencies fill bytes 12 to 35
  // and the magnitudes bytes 36 to 59.
  const uint8_t* mag = freq + 8 * n;
  for (size_t i = 0; i < n; ++i)
  {
    curve.mFreq[i] = ReadDoubleLE(freq + 8 * i);
    curve.mMag[i] = ReadDoubleLE(mag + 8 * i);
    if (!std::isfinite(curve.mFreq[i]) || !std::isfinite(curve.mMag[i]))
      return ECurveFileResult::kWrongFile;
    // Equal neighbouring frequencies fail too, since the test demands a strict increase.
    if (i > 0 && !(curve.mFreq[i] > curve.mFreq[i - 1]))
      return ECurveFileResult::kWrongFile;
  }
  out = std::move(curve);
  return ECurveFileResult::kOK;
}

ECurveFileResult ReadCurveFile(const std::string& path, ECurveFileKind kind, int expectedCount, SCurve& out)
{
  CFileSource file(path);
  if (!file.IsOpen())
    return ECurveFileResult::kCannotOpen;
  // Never more than the expected layout needs, whatever the file's size.
  const uint64_t wanted = std::min<uint64_t>(file.Size(), FileSizeFor(expectedCount));
  std::vector<uint8_t> bytes(wanted);
  // A short read shrinks the buffer to the bytes that arrived, so ParseCurveFile judges only real
  // file content.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return ParseCurveFile(bytes, kind, expectedCount, out);
}

EFileChoiceRoute RouteFileChoice(const std::string& path, ECurveFileKind action)
{
  const std::string ext = FileExtension(path);
  // For the fingerprint action a ".ref" file is not a curve file and falls through to kIgnore; the
  // reverse holds for the reference action.
  if (EqualsIgnoringCase(ext, action == ECurveFileKind::kFingerprint ? ".vlx" : ".ref"))
    return EFileChoiceRoute::kCurveFile;
  if (EqualsIgnoringCase(ext, ".wav") || EqualsIgnoringCase(ext, ".aiff"))
    return EFileChoiceRoute::kAudioFile;
  return EFileChoiceRoute::kIgnore;
}

std::string FileExtension(const std::string& path)
{
  const size_t nameStart = FileNameStart(path);
  const size_t dot = path.find_last_of('.');
  // A dot inside a folder name or at the start of the file name gives no extension: "dir.v/file"
  // and "/x/.vlx" both return "".
  if (dot == std::string::npos || dot <= nameStart)
    return {};
  return path.substr(dot);
}

std::string FileNameOfPath(const std::string& path) { return path.substr(FileNameStart(path)); }
