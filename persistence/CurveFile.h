#pragma once
// Fingerprint (".vlx") and reference (".ref") files: one fixed little-endian
// layout that differs only in its magic:
//   magic (4) | version 3 (4) | count n (4) | n frequencies | n magnitudes
// with the values as IEEE 754 doubles, frequencies in Hz, magnitudes linear.
// File work: UI thread (or any thread but the audio thread).

#include "engine/Curve.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ECurveFileKind
{
  kFingerprint,
  kReference,
};

// The magics as 32-bit values, written little-endian: a fingerprint file
// starts with the bytes " XLV", a reference file with " FER".
constexpr uint32_t kFingerprintFileMagic = 0x564C5820; // "VLX "
constexpr uint32_t kReferenceFileMagic = 0x52454620;   // "REF "
constexpr int32_t kCurveFileVersion = 3;
constexpr size_t kCurveFileHeaderSize = 12;

enum class ECurveFileResult
{
  kOK,
  kCannotOpen,   // the file cannot be opened or read
  kWrongType,    // magic of the other kind or of no kind
  kWrongVersion, // version other than 3
  kWrongFile,    // count differs from the curve's, file shorter than its
                 // arrays, or values the filter cannot use
};

// The message text for a failed check ("Wrong File Type", "Wrong File
// Version", "Wrong File"); empty for kOK and kCannotOpen, which the caller
// reports with the file's path.
std::string CurveFileMessage(ECurveFileResult result);

// The file's bytes for `curve`.
std::vector<uint8_t> SerializeCurveFile(ECurveFileKind kind, const SCurve& curve);

// Replaces the file at the UTF-8 path atomically: the bytes go to a new file
// in the same folder, which is written, flushed and closed with every step
// checked, then renamed over the target. On false the old file, if any, is
// untouched and no temporary file remains.
bool WriteCurveFile(const std::string& path, ECurveFileKind kind, const SCurve& curve);
bool WriteFingerprintFile(const std::string& path, const SCurve& curve);
bool WriteReferenceFile(const std::string& path, const SCurve& curve);

// Checks the bytes of a curve file of `kind` whose count must be
// expectedCount. On kOK `out` holds the curve; on any other result `out` is
// untouched. Frequencies must be finite and strictly increasing, magnitudes
// finite, and both arrays wholly present; bytes after them are ignored.
ECurveFileResult ParseCurveFile(std::span<const uint8_t> bytes, ECurveFileKind kind, int expectedCount,
                                SCurve& out);
// Reads the file at the UTF-8 path as ParseCurveFile does; reads no more than
// the layout of expectedCount bands can use.
ECurveFileResult ReadCurveFile(const std::string& path, ECurveFileKind kind, int expectedCount, SCurve& out);

// Where a file chosen in a load dialog goes, by its extension compared
// without regard to case: the action's own curve-file kind (".vlx" for the
// fingerprint action, ".ref" for the reference action), an audio file to
// analyse (".wav", ".aiff"), or nowhere.
enum class EFileChoiceRoute
{
  kIgnore,
  kCurveFile,
  kAudioFile,
};
EFileChoiceRoute RouteFileChoice(const std::string& path, ECurveFileKind action);

// The extension of the path's file name from its last "." ("" when the name
// has none or begins with its only "."); folders end at '/' or '\'.
std::string FileExtension(const std::string& path);
// The file name: the text after the last '/' or '\' (the whole path when it
// has neither).
std::string FileNameOfPath(const std::string& path);
