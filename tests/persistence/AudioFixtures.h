/*
 * Builds WAV and AIFF files in memory from layout structs whose defaults give a valid mono 16-bit
 * 44100 Hz file, so a test changes only the fields it means to break. Wav and Aiff write the body
 * chunk by chunk, then put the outer id and the body's size in front. Each size or count field is
 * derived from what was written unless the layout sets it. Small helpers append four-character ids
 * and 16- or 32-bit words in either byte order. Extended turns an integer rate into the 80-bit
 * float that AIFF stores.
 */
#pragma once
// Builders of small WAV and AIFF files byte by byte, so a test shows exactly
// which header field it breaks.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures
{
using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Id(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
// Writes the low 16 bits, low byte first; any higher bits are dropped.
inline void LE16(Bytes& b, uint32_t v)
{
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Low half first, so four bytes go out least significant first.
inline void LE32(Bytes& b, uint32_t v)
{
  LE16(b, v & 0xFFFF);
  LE16(b, v >> 16);
}
// The big-endian counterparts write the most significant byte first.
inline void BE16(Bytes& b, uint32_t v)
{
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void BE32(Bytes& b, uint32_t v)
{
  BE16(b, v >> 16);
  BE16(b, v & 0xFFFF);
}

// In the int fields, -1 means the value is derived from the other fields.
struct SWavLayout
{
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int blockAlign = -1;        // -1: channels x bytes per sample
  uint16_t subFormat = 1;     // for tag 0xFFFE
  uint32_t channelMask = 0x3; // for tag 0xFFFE
  int fmtSize = -1;           // -1: 16, or 40 for tag 0xFFFE
  int dataSize = -1;          // -1: the sample bytes' size
  bool withFmt = true;
  bool withData = true;
  Bytes before;               // chunks between "WAVE" and "fmt "
};

// "RIFF" size "WAVE" [before] "fmt " ... "data" size samples.
inline Bytes Wav(const SWavLayout& s, const Bytes& samples)
{
  Bytes body;
  Id(body, "WAVE");
  Append(body, s.before);
  if (s.withFmt)
  {
    const bool ext = s.tag == 0xFFFE;
    const uint32_t fmtSize = s.fmtSize >= 0 ? uint32_t(s.fmtSize) : (ext ? 40u : 16u);
    // Whole bytes per sample, rounded up: 12 bits take 2, 20 take 3 and 4 take 1. Zero bits give
    // 0, so the bits_0 cases also write a zero byte rate.
    const uint32_t bytes = s.bits ? (s.bits - 1u) / 8u + 1u : 0u;
    Bytes fmt;
    LE16(fmt, s.tag);
    LE16(fmt, s.channels);
    LE32(fmt, s.rate);
    // For example, 44100 x 2 bytes x 1 channel gives 88200 for mono 16-bit.
    LE32(fmt, s.rate * bytes * s.channels);
    LE16(fmt, s.blockAlign >= 0 ? uint32_t(s.blockAlign) : bytes * s.channels);
    LE16(fmt, s.bits);
    if (ext)
    {
      // The extension size of 22 comes first, then valid bits, the mask, and the subformat as two
      // bytes followed by fourteen fixed bytes.
      LE16(fmt, 22);
      LE16(fmt, s.bits);
      LE32(fmt, s.channelMask);
      LE16(fmt, s.subFormat);
      const uint8_t guid[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      fmt.insert(fmt.end(), guid, guid + sizeof guid);
    }
    // Cuts or zero-pads the fmt body to the declared size, so sizes like 14 or 18 drop trailing
    // fields.
    fmt.resize(fmtSize, 0);
    Id(body, "fmt ");
    LE32(body, fmtSize);
    Append(body, fmt);
  }
  if (s.withData)
  {
    Id(body, "data");
    LE32(body, s.dataSize >= 0 ? uint32_t(s.dataSize) : uint32_t(samples.size()));
    Append(body, samples);
    // Odd data gets a pad byte that the data size does not count.
    if (samples.size() & 1)
      body.push_back(0);
  }
  Bytes file;
  Id(file, "RIFF");
  // The RIFF size counts everything after itself, from "WAVE" on.
  LE32(file, uint32_t(body.size()));
  Append(file, body);
  return file;
}

// 80-bit extended big-endian encoding of a positive integer rate.
inline Bytes Extended(uint32_t rate)
{
  Bytes b;
  // Starts as if the top bit of a 32-bit integer were set, then shifts left until it is. 44100
  // needs 16 shifts, which gives exponent 16414 - 16 = 16398 and a mantissa top word of
  // 0xAC440000. A zero rate writes all zeros.
  int exponent = 16383 + 31;
  uint32_t hi = rate;
  while (hi && !(hi & 0x80000000u))
  {
    hi <<= 1;
    --exponent;
  }
  BE16(b, hi ? uint32_t(exponent) : 0u);
  BE32(b, hi);
  BE32(b, 0);
  return b;
}

struct SAiffLayout
{
  const char* form = "AIFF";
  const char* compression = "NONE"; // AIFC only
  uint16_t channels = 1;
  uint32_t frames = 0xFFFFFFFF;     // 0xFFFFFFFF: from the samples' size
  uint16_t bits = 16;
  Bytes rate = Extended(44100);
  int commSize = -1;                // -1: 18, or 22 (+ name) for AIFC
  uint32_t ssndOffset = 0;
  int ssndSize = -1;                // -1: 8 + offset + the samples' size
  bool withComm = true;
  bool withSsnd = true;
};

inline Bytes Aiff(const SAiffLayout& s, const Bytes& samples)
{
  const bool aifc = std::string(s.form) == "AIFC";
  Bytes body;
  Id(body, s.form);
  if (s.withComm)
  {
    // Bytes per sample, rounded up as in Wav.
    const uint32_t bytes = (s.bits + 7u) / 8u;
    Bytes comm;
    BE16(comm, s.channels);
    // Frames come from the sample bytes unless the layout gives them. Zero bits or zero channels
    // give 0 frames.
    const uint32_t frames = s.frames != 0xFFFFFFFF ? s.frames
                            : (bytes && s.channels) ? uint32_t(samples.size() / bytes / s.channels) : 0u;
    BE32(comm, frames);
    BE16(comm, s.bits);
    Append(comm, s.rate);
    if (aifc)
    {
      // AIFC's COMM chunk ends with the compression id and an empty name, written as a zero length
      // byte and a pad byte.
      Id(comm, s.compression);
      comm.push_back(0); // empty compression name, padded
      comm.push_back(0);
    }
    const uint32_t commSize = s.commSize >= 0 ? uint32_t(s.commSize) : uint32_t(comm.size());
    // Cuts or pads COMM to the declared size, so 18 on AIFC drops the compression id.
    comm.resize(commSize, 0);
    Id(body, "COMM");
    BE32(body, commSize);
    Append(body, comm);
    if (commSize & 1)
      body.push_back(0);
  }
  if (s.withSsnd)
  {
    Id(body, "SSND");
    // The SSND size counts the offset and block-size words, the offset's padding and the samples.
    BE32(body, s.ssndSize >= 0 ? uint32_t(s.ssndSize) : uint32_t(8 + s.ssndOffset + samples.size()));
    BE32(body, s.ssndOffset);
    BE32(body, 0);
    // Padding is written only for offsets under 64, so a larger offset points past the end of the
    // file.
    body.insert(body.end(), s.ssndOffset < 64 ? s.ssndOffset : 0u, 0);
    Append(body, samples);
  }
  Bytes file;
  Id(file, "FORM");
  BE32(file, uint32_t(body.size()));
  Append(file, body);
  return file;
}
} // namespace fixtures
