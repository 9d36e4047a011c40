// Header parsing of WAV and AIFF/AIFC files: everything that decides how the
// sample block is read is validated here, before any buffer is sized.
#include "persistence/AudioFileReader.h"

#include "framework/core/IByteChunk.h"

#include <cmath>

namespace
{
// AIFF stores every header field big-endian; these helpers assemble the bytes by shifting, so the
// result is the same on any host.
uint16_t BE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t BE32(const uint8_t* p)
{
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Reads one 4-byte field in the requested byte order and returns false when the source cannot
// supply all four bytes. In that case value is left unchanged.
bool ReadU32(IByteSource& src, bool bigEndian, uint32_t& value)
{
  uint8_t b[4];
  if (!src.ReadExact(b, 4))
    return false;
  value = bigEndian ? BE32(b) : ReadLE32(b);
  return true;
}

// FourCC puts the first file byte in the top bits, so chunk ids are always read big-endian, even
// inside little-endian RIFF files.
bool ReadId(IByteSource& src, uint32_t& id) { return ReadU32(src, true, id); }

// Start of the file: the source stands just after its 4-byte container id.
uint64_t ContainerStart(const IByteSource& src) { return src.Tell() >= 4 ? src.Tell() - 4 : 0; }

// The test is done on a double so that the AIFF rate, decoded from an 80-bit float, is
// range-checked before it is narrowed to uint32_t.
bool RateSupported(double rate) { return rate >= kMinFileSampleRate && rate <= kMaxFileSampleRate; }

// The sample block must lie wholly inside the file.
bool SamplesFit(const IByteSource& src, const SAudioStreamInfo& info)
{
  // The product is taken in 64 bits: up to 2^32-1 frames times 65535 channels times 4 bytes cannot
  // overflow it. Remaining counts from the current position, so this check is only meaningful with
  // the source at the first sample byte.
  const uint64_t needed = uint64_t(info.mFrames) * info.mNumChannels * info.mBytesPerSample;
  return needed <= src.Remaining();
}

constexpr uint16_t kWaveFormatPCM = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The fixed fields of every fmt chunk: tag, channels, rate, byte rate, block align and bits, which
// take 2+2+4+4+2+2 bytes.
constexpr uint32_t kFmtBaseSize = 16;
// cbSize, valid bits, channel mask and the sub-format's leading tag.
constexpr uint32_t kFmtExtensibleSize = kFmtBaseSize + 10;
// An AIFF COMM chunk holds channels (2 bytes), frames (4), bits (2) and the 10-byte extended rate.
// AIFC adds a 4-byte compression type.
constexpr uint32_t kCommAIFFSize = 18;
constexpr uint32_t kCommAIFCSize = 22;
} // namespace

// Each pass either returns or skips a whole chunk plus a pad byte when its size is odd. For
// example, a 7-byte chunk is skipped as 8 bytes.
bool CAudioFileReader::FindChunk(IByteSource& src, uint32_t id, bool bigEndianSizes)
{
  for (;;)
  {
    uint32_t found = 0;
    if (!ReadId(src, found))
      return false;
    if (found == id)
      return true;
    uint32_t size = 0;
    if (!ReadU32(src, bigEndianSizes, size))
      return false;
    // 64-bit: a size near 2^32 must not wrap into a backward move.
    if (!src.Skip(uint64_t(size) + (size & 1u)))
      return false;
  }
}

// Skips the RIFF size and checks "WAVE". It then walks twice from start+12, the offset just after
// "RIFF", the size and "WAVE", once for "fmt " and once for "data", so the order of the two chunks
// in the file does not matter.
int ParseWAVHeader(IByteSource& src, SAudioStreamInfo& info)
{
  const uint64_t start = ContainerStart(src);
  uint32_t form = 0;
  if (!src.Skip(4))
    return kAudioReadErrorIO;
  if (!ReadId(src, form) || form != FourCC("WAVE"))
    return kAudioReadErrorNotWave;

  if (!src.Seek(start + 12) || !CAudioFileReader::FindChunk(src, FourCC("fmt "), false))
    return kAudioReadErrorIO;
  uint32_t fmtSize = 0;
  if (!ReadU32(src, false, fmtSize))
    return kAudioReadErrorIO;
  if (fmtSize < kFmtBaseSize)
    return kAudioReadErrorFormat;
  // The buffer is sized for the extensible layout, but only the 16 base bytes are read unless the
  // tag asks for more. Unread bytes of a longer chunk are harmless because the next walk seeks
  // back to start+12.
  uint8_t fmt[kFmtExtensibleSize];
  if (!src.ReadExact(fmt, kFmtBaseSize))
    return kAudioReadErrorIO;
  uint16_t tag = ReadLE16(fmt);
  const uint16_t channels = ReadLE16(fmt + 2);
  const uint32_t rate = ReadLE32(fmt + 4);
  const uint16_t blockAlign = ReadLE16(fmt + 12);
  const uint16_t bits = ReadLE16(fmt + 14);
  uint32_t mask = 0;
  if (tag == kWaveFormatExtensible)
  {
    if (fmtSize < kFmtExtensibleSize)
      return kAudioReadErrorFormat;
    if (!src.ReadExact(fmt + kFmtBaseSize, kFmtExtensibleSize - kFmtBaseSize))
      return kAudioReadErrorIO;
    // In the extensible layout, offset 20 holds the channel mask and offset 24 starts the
    // sub-format GUID. The GUID's first two bytes carry the real format tag, which replaces the
    // outer one.
    mask = ReadLE32(fmt + 20);
    tag = ReadLE16(fmt + 24);
  }

  if (tag != kWaveFormatPCM && tag != kWaveFormatFloat)
    return kAudioReadErrorFormat;
  if (bits == 0 || channels == 0)
    return kAudioReadErrorIO;
  // Bits are rounded up to whole bytes: 12 bits gives 11/8+1 = 2 bytes, and 24 bits gives 3. Block
  // alignment must equal exactly bytes × channels, and widths above 4 bytes are refused.
  const uint32_t bytes = (bits - 1u) / 8u + 1u;
  if (bytes * channels != blockAlign || bytes > 4)
    return kAudioReadErrorFormat;
  if (!RateSupported(rate))
    return kAudioReadErrorFormat;

  if (!src.Seek(start + 12) || !CAudioFileReader::FindChunk(src, FourCC("data"), false))
    return kAudioReadErrorIO;
  uint32_t dataSize = 0;
  if (!ReadU32(src, false, dataSize))
    return kAudioReadErrorIO;

  // The table is indexed by bytes-1. 8-bit WAV samples are unsigned, unlike AIFF's.
  static constexpr ESampleEncoding kByWidth[] = {ESampleEncoding::kUnsigned8, ESampleEncoding::kSigned16LE,
                                                 ESampleEncoding::kSigned24LE, ESampleEncoding::kSigned32LE};
  info = SAudioStreamInfo{};
  info.mDataOffset = src.Tell();
  // The frame count is the data chunk size rounded down to whole frames. For example, 1001 bytes
  // of stereo 16-bit audio gives 1001/2/2 = 250 frames.
  info.mFrames = dataSize / bytes / channels;
  info.mSampleRate = rate;
  info.mChannelMask = mask;
  info.mBitsPerSample = bits;
  info.mNumChannels = channels;
  info.mBytesPerSample = uint8_t(bytes);
  // Four-byte samples with the float tag decode as IEEE floats. All other accepted cases use the
  // integer encoding for their width.
  info.mEncoding = (bytes == 4 && tag == kWaveFormatFloat) ? ESampleEncoding::kFloat32LE : kByWidth[bytes - 1];
  return SamplesFit(src, info) ? kAudioReadOK : kAudioReadErrorIO;
}

// The COMM walk starts from the current position, which is already start+12 after the form type.
// SSND gets its own walk from start+12, so it may come before or after COMM.
int ParseAIFFHeader(IByteSource& src, SAudioStreamInfo& info)
{
  const uint64_t start = ContainerStart(src);
  uint32_t form = 0;
  if (!src.Skip(4))
    return kAudioReadErrorIO;
  if (!ReadId(src, form) || (form != FourCC("AIFF") && form != FourCC("AIFC")))
    return kAudioReadErrorNotWave;
  const bool compressed = form == FourCC("AIFC");

  if (!CAudioFileReader::FindChunk(src, FourCC("COMM"), true))
    return kAudioReadErrorIO;
  uint32_t commSize = 0;
  if (!ReadU32(src, true, commSize))
    return kAudioReadErrorIO;
  if (commSize < (compressed ? kCommAIFCSize : kCommAIFFSize))
    return kAudioReadErrorFormat;
  uint8_t comm[kCommAIFCSize];
  if (!src.ReadExact(comm, compressed ? kCommAIFCSize : kCommAIFFSize))
    return kAudioReadErrorIO;
  const uint16_t channels = BE16(comm);
  const uint32_t frames = BE32(comm + 2);
  const uint16_t bits = BE16(comm + 6);
  const uint16_t signExponent = BE16(comm + 8);
  const uint32_t hi = BE32(comm + 10);
  const uint32_t lo = BE32(comm + 14);

  bool isFloat = false;
  if (compressed)
  {
    const uint32_t compression = BE32(comm + 18);
    if (compression == FourCC("FL32") || compression == FourCC("fl32"))
      isFloat = true;
    else if (compression != FourCC("NONE"))
      return kAudioReadErrorFormat;
  }
  if (bits == 0 || channels == 0)
    return kAudioReadErrorIO;
  if (bits > 32 || (isFloat && bits != 32))
    return kAudioReadErrorFormat;

  // 80-bit extended rate; exponent 32767 is infinity or NaN.
  const int exponent = signExponent & 0x7FFF;
  if (exponent == 0x7FFF)
    return kAudioReadErrorFormat;
  // The 80-bit extended value has a 64-bit mantissa with an explicit integer bit, split into hi
  // and lo. For 44100 Hz the exponent is 0x400E (16398) and hi is 0xAC440000, so
  // 0xAC440000·2^(16398−16383−31) = 0xAC440000·2^-16 = 44100.
  double rate = std::ldexp(double(hi), exponent - 16383 - 31) + std::ldexp(double(lo), exponent - 16383 - 63);
  if (signExponent & 0x8000)
    rate = -rate;
  // Rounds half up to the nearest integer. A negative rate then falls below the minimum and is
  // refused.
  rate = std::trunc(rate + 0.5);
  if (!RateSupported(rate))
    return kAudioReadErrorFormat;

  const uint32_t bytes = (bits + 7u) / 8u;
  static constexpr ESampleEncoding kByWidth[] = {ESampleEncoding::kSigned8, ESampleEncoding::kSigned16BE,
                                                 ESampleEncoding::kSigned24BE, ESampleEncoding::kSigned32BE};
  info = SAudioStreamInfo{};
  info.mFrames = frames;
  info.mSampleRate = uint32_t(rate);
  info.mBitsPerSample = bits;
  info.mNumChannels = channels;
  info.mBytesPerSample = uint8_t(bytes);
  info.mEncoding = isFloat ? ESampleEncoding::kFloat32BE : kByWidth[bytes - 1];
  // A file with no frames needs no SSND chunk. Its data offset is simply the current position, and
  // nothing is read from there.
  if (frames == 0)
  {
    info.mDataOffset = src.Tell();
    return kAudioReadOK;
  }

  if (!src.Seek(start + 12) || !CAudioFileReader::FindChunk(src, FourCC("SSND"), true))
    return kAudioReadErrorIO;
  uint32_t ssndSize = 0;
  uint32_t offset = 0;
  uint32_t blockSize = 0;
  if (!ReadU32(src, true, ssndSize) || !ReadU32(src, true, offset) || !ReadU32(src, true, blockSize))
    return kAudioReadErrorIO;
  // The offset field counts bytes between the chunk's fixed fields and the first frame. The block
  // size is read only to step past it.
  if (!src.Skip(offset))
    return kAudioReadErrorIO;
  // The samples must fit the sound chunk (after its offset and block-size
  // fields and the offset bytes) as well as the file.
  const uint64_t needed = uint64_t(frames) * channels * bytes;
  // ssndSize includes the 8 bytes of offset and block-size fields plus the offset bytes. The first
  // test keeps the subtraction in the second from wrapping.
  if (uint64_t(ssndSize) < 8 + uint64_t(offset) || needed > uint64_t(ssndSize) - 8 - offset)
    return kAudioReadErrorIO;
  info.mDataOffset = src.Tell();
  return SamplesFit(src, info) ? kAudioReadOK : kAudioReadErrorIO;
}

// Consumes the container id, which leaves the source where ParseWAVHeader and ParseAIFFHeader
// expect it.
int ParseAudioHeader(IByteSource& src, SAudioStreamInfo& info)
{
  uint32_t id = 0;
  if (!ReadId(src, id))
    return kAudioReadErrorNotWave;
  if (id == FourCC("RIFF"))
    return ParseWAVHeader(src, info);
  if (id == FourCC("FORM"))
    return ParseAIFFHeader(src, info);
  return kAudioReadErrorNotWave;
}
