#pragma once
// Readers for RIFF/WAVE and AIFF/AIFC audio files into planar 32-bit floats.
//
// Every reader treats its input as untrusted: header fields are validated
// before anything is sized from them, chunk walks only move forward, and a
// failed read leaves the record exactly as it was.
//
// Threads: the readers do file work and allocate, so they run on the UI
// thread (never the audio thread). GetChannelData may run on another thread
// and never blocks; the mReady/mBusy handshake keeps a held buffer alive
// across a reload, which sleeps (without spinning) until the hold ends.

#include "persistence/ByteSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum EAudioReadResult : int
{
  kAudioReadOK = 0,
  kAudioReadErrorOpen = -1,    // empty path or the file cannot be opened
  kAudioReadErrorIO = -2,      // needed chunk missing, seek failed, samples shorter than announced,
                               // channel count or bit depth 0
  kAudioReadErrorNotWave = -6, // not "WAVE" (WAV), neither "AIFF" nor "AIFC" (AIFF), or neither
                               // "RIFF" nor "FORM" at the start
  kAudioReadErrorFormat = -7,  // unsupported format tag, compression, width, block alignment,
                               // malformed format chunk, unusable sample rate, non-finite samples
  kAudioReadErrorMemory = -10, // the raw sample block cannot be allocated
  kAudioReadErrorNoData = -11, // the float buffer cannot be allocated
};

// Sample rates outside this range are refused as unsupported.
constexpr uint32_t kMinFileSampleRate = 1000;
constexpr uint32_t kMaxFileSampleRate = 1536000;

// How one stored sample becomes a float.
enum class ESampleEncoding : uint8_t
{
  kUnsigned8,  // (u - 128) / 128
  kSigned8,    // s / 2^7
  kSigned16LE, // s / 2^15
  kSigned16BE,
  kSigned24LE, // s / 2^23
  kSigned24BE,
  kSigned32LE, // s / 2^31
  kSigned32BE,
  kFloat32LE,  // unchanged; non-finite values are refused
  kFloat32BE,
};

// A validated header: where the interleaved frames start and how to decode
// them. The source holds at least mFrames x mNumChannels x mBytesPerSample
// bytes from mDataOffset on.
struct SAudioStreamInfo
{
  uint64_t mDataOffset = 0;
  uint32_t mFrames = 0;
  uint32_t mSampleRate = 0;
  uint32_t mChannelMask = 0;
  uint16_t mBitsPerSample = 0;
  uint16_t mNumChannels = 0;
  uint8_t mBytesPerSample = 0;
  ESampleEncoding mEncoding = ESampleEncoding::kSigned16LE;
};

// Four-character code: the four bytes in file order as one 32-bit value.
constexpr uint32_t FourCC(const char (&id)[5])
{
  return (uint32_t(uint8_t(id[0])) << 24) | (uint32_t(uint8_t(id[1])) << 16)
         | (uint32_t(uint8_t(id[2])) << 8) | uint32_t(uint8_t(id[3]));
}

// Header parsers. The source is positioned just after the "RIFF" or "FORM"
// id; on success info describes the sample block and the source is
// positioned at its first byte.
int ParseWAVHeader(IByteSource& src, SAudioStreamInfo& info);
int ParseAIFFHeader(IByteSource& src, SAudioStreamInfo& info);
// Reads the first four bytes and parses the header they announce.
int ParseAudioHeader(IByteSource& src, SAudioStreamInfo& info);

// Decodes consecutive interleaved frames of a parsed stream into planar
// floats, block by block, so memory stays bounded whatever the file's length.
class CAudioDecoder
{
public:
  // The source must stay positioned where the previous Decode left it.
  CAudioDecoder(IByteSource& src, const SAudioStreamInfo& info) : mSrc(src), mInfo(info) {}

  // Decodes the next `frames` frames into out[c][offset .. offset + frames - 1]
  // for each channel c. Returns kAudioReadOK, kAudioReadErrorIO when the
  // source ends early, kAudioReadErrorFormat on a non-finite float sample,
  // kAudioReadErrorMemory when the block buffer cannot be allocated.
  int Decode(float* const* out, uint64_t offset, uint32_t frames);

private:
  IByteSource& mSrc;
  SAudioStreamInfo mInfo;
  std::vector<uint8_t> mBlock;
};

class CAudioFileReader
{
public:
  CAudioFileReader() = default;
  ~CAudioFileReader();
  CAudioFileReader(const CAudioFileReader&) = delete;
  CAudioFileReader& operator=(const CAudioFileReader&) = delete;

  // Reads a whole file whose source is positioned just after its "RIFF"
  // (ReadWAV) or "FORM" (ReadAIFF) id. On kAudioReadOK the fields and the
  // buffer describe the file (an empty sample block gives 0 frames, no
  // buffer, not ready); on any other code the record is unchanged.
  int ReadWAV(IByteSource& src);
  int ReadAIFF(IByteSource& src);
  // Recognises "RIFF" or "FORM" at the source's position and calls the
  // matching reader; anything else is kAudioReadErrorNotWave.
  int ReadAudio(IByteSource& src);
  // Opens the file by its UTF-8 path (kAudioReadErrorOpen on failure) and
  // reads it as ReadAudio does.
  int ReadAudioFile(const std::string& utf8Path);

  // Walks the chunks from the source's position to the one whose id is `id`;
  // true leaves the source just after that id, before its size field. Sizes
  // are big-endian for AIFF, little-endian for RIFF; chunks are padded to
  // even lengths. Every step moves forward, so the walk always ends.
  static bool FindChunk(IByteSource& src, uint32_t id, bool bigEndianSizes);

  // The samples of `channel` (mFrames floats), or null when the channel does
  // not exist or no buffer is ready. With hold, the pointer stays valid until
  // the holder calls again with hold false or with a channel out of range;
  // a reload meanwhile waits for that release.
  float* GetChannelData(uint32_t channel, bool hold);

  uint32_t GetFrames() const { return mFrames; }
  uint32_t GetSampleRate() const { return mSampleRate; }
  uint32_t GetChannelMask() const { return mChannelMask; }
  uint16_t GetBitsPerSample() const { return mBitsPerSample; }
  uint16_t GetNumChannels() const { return mNumChannels; }
  bool IsReady() const { return mReady.load(); }

private:
  int ReadSamples(IByteSource& src, const SAudioStreamInfo& info);
  // Clears mReady and sleeps until no holder uses the old buffer.
  void WaitForRelease();
  // Ends a hold and wakes a reload waiting for it; never blocks.
  void Release() noexcept;

  std::unique_ptr<float[]> mData; // planar: channel c at c x mFrames
  std::atomic<bool> mReady{false};
  std::atomic<bool> mBusy{false};
  uint32_t mFrames = 0;
  uint32_t mSampleRate = 0;
  uint32_t mChannelMask = 0;
  uint16_t mBitsPerSample = 0;
  uint16_t mNumChannels = 0;
};
