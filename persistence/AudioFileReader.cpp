/*
 * Turns a validated sample block into planar floats and keeps a whole decoded file in
 * CAudioFileReader. Decode reads interleaved frames into one reused block buffer and dispatches on
 * encoding and channel count to templated converters, which also flag non-finite float samples.
 * ReadWAV, ReadAIFF and ReadAudio parse a header, then ReadSamples decodes into a fresh buffer and
 * swaps it into the record only after every step has succeeded. GetChannelData shares mReady and
 * mBusy with that swap, so a caller holding a channel pointer keeps the old buffer alive until it
 * releases.
 */
#include "persistence/AudioFileReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace
{
// Raw bytes converted per step: large enough that the read calls cost
// little, small enough that the block stays in the core's cache between the
// read that fills it and the conversion that empties it.
constexpr size_t kBlockBytes = 256 * 1024;
// Four spare bytes cover the widest overread, since a 3-byte sample is loaded as a 4-byte word.
constexpr size_t kLoadSlack = 4;

// These are used only when the host's byte order differs from the file's, because the if constexpr
// branches drop them otherwise.
uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }

// Loads by memcpy let the compiler vectorise the conversion loops.
template <typename T> T LoadLE(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big)
    v = Swap(v);
  return v;
}
template <typename T> T LoadBE(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little)
    v = Swap(v);
  return v;
}

template <ESampleEncoding E> struct SSample;

template <> struct SSample<ESampleEncoding::kUnsigned8>
{
  static constexpr size_t kBytes = 1;
  // 0.0078125 is 1/128. Unsigned bytes are first shifted so that 128 becomes 0: byte 0 gives −1.0
  // and byte 255 gives 0.9921875.
  static float Load(const uint8_t* p) { return float(int(p[0]) - 128) * 0.0078125f; }
};
template <> struct SSample<ESampleEncoding::kSigned8>
{
  static constexpr size_t kBytes = 1;
  static float Load(const uint8_t* p) { return float(int8_t(p[0])) * 0.0078125f; }
};
template <> struct SSample<ESampleEncoding::kSigned16LE>
{
  static constexpr size_t kBytes = 2;
  static float Load(const uint8_t* p) { return float(int16_t(LoadLE<uint16_t>(p))) * 0x1p-15f; }
};
template <> struct SSample<ESampleEncoding::kSigned16BE>
{
  static constexpr size_t kBytes = 2;
  static float Load(const uint8_t* p) { return float(int16_t(LoadBE<uint16_t>(p))) * 0x1p-15f; }
};
// The 24-bit loads read one byte beyond the sample: the block buffer keeps
// kLoadSlack spare bytes after its samples.
template <> struct SSample<ESampleEncoding::kSigned24LE>
{
  static constexpr size_t kBytes = 3;
  // The little-endian load puts the three sample bytes in the low 24 bits. Shifting left by 8 and
  // then arithmetically right by 8 sign-extends them. For example, bytes FF FF 7F give
  // 0x7FFFFF·2^-23 = 1 − 2^-23.
  static float Load(const uint8_t* p) { return float(int32_t(LoadLE<uint32_t>(p) << 8) >> 8) * 0x1p-23f; }
};
template <> struct SSample<ESampleEncoding::kSigned24BE>
{
  static constexpr size_t kBytes = 3;
  // The big-endian load puts the three sample bytes in the top 24 bits. One arithmetic shift right
  // by 8 both drops the extra byte and sign-extends.
  static float Load(const uint8_t* p) { return float(int32_t(LoadBE<uint32_t>(p)) >> 8) * 0x1p-23f; }
};
template <> struct SSample<ESampleEncoding::kSigned32LE>
{
  static constexpr size_t kBytes = 4;
  // Scaling by 2^-31 maps INT32_MIN to exactly −1.
  static float Load(const uint8_t* p) { return float(int32_t(LoadLE<uint32_t>(p))) * 0x1p-31f; }
};
template <> struct SSample<ESampleEncoding::kSigned32BE>
{
  static constexpr size_t kBytes = 4;
  static float Load(const uint8_t* p) { return float(int32_t(LoadBE<uint32_t>(p))) * 0x1p-31f; }
};
// Four 32-bit samples in one vector.
typedef uint32_t U4 __attribute__((vector_size(16)));
// A float is infinite or NaN exactly when all eight exponent bits are set. The check masks the raw
// bits, with no float comparison.
constexpr uint32_t kExponentBits = 0x7F800000u; // all ones: infinity or NaN
constexpr U4 kExponent = {kExponentBits, kExponentBits, kExponentBits, kExponentBits};

U4 Load4(const uint8_t* p)
{
  U4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
U4 Swap4(U4 v)
{
  // Reverses the four bytes within each 32-bit lane independently.
  return (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

template <> struct SSample<ESampleEncoding::kFloat32LE>
{
  static constexpr size_t kBytes = 4;
  static constexpr bool kFloat = true;
  // Returns the raw bit pattern. It is later bit_cast to float, with no arithmetic, so stored
  // values pass through unchanged.
  static uint32_t Bits(const uint8_t* p) { return LoadLE<uint32_t>(p); }
  static U4 Bits4(const uint8_t* p)
  {
    if constexpr (std::endian::native == std::endian::big)
      return Swap4(Load4(p));
    return Load4(p);
  }
};
template <> struct SSample<ESampleEncoding::kFloat32BE>
{
  static constexpr size_t kBytes = 4;
  static constexpr bool kFloat = true;
  static uint32_t Bits(const uint8_t* p) { return LoadBE<uint32_t>(p); }
  static U4 Bits4(const uint8_t* p)
  {
    if constexpr (std::endian::native == std::endian::little)
      return Swap4(Load4(p));
    return Load4(p);
  }
};

// Only the float specialisations declare kFloat, and that selects the branches that check the
// exponent bits.
template <typename S>
concept FloatSample = requires { S::kFloat; };

// One channel of n interleaved frames, `stride` bytes apart, into dst.
// Returns true when a float sample is infinite or NaN.
template <ESampleEncoding E>
bool ConvertChannel(const uint8_t* src, size_t stride, size_t n, float* dst)
{
  using S = SSample<E>;
  if constexpr (FloatSample<S>)
  {
    uint32_t nonFinite = 0;
    for (size_t i = 0; i < n; ++i)
    {
      const uint32_t bits = S::Bits(src + i * stride);
      // The flag is ORed in rather than causing an early return, so the loop has no branch and
      // still converts the whole channel.
      nonFinite |= uint32_t((bits & kExponentBits) == kExponentBits);
      dst[i] = std::bit_cast<float>(bits);
    }
    return nonFinite != 0;
  }
  else
  {
    for (size_t i = 0; i < n; ++i)
      dst[i] = S::Load(src + i * stride);
    return false;
  }
}

// Mono and stereo, the common layouts, go frame by frame with the channel
// count fixed at compile time; wider layouts channel by channel.
template <ESampleEncoding E, unsigned kChannels>
bool ConvertFrames(const uint8_t* raw, size_t n, float* const* out, uint64_t offset)
{
  using S = SSample<E>;
  constexpr size_t stride = S::kBytes * kChannels;
  float* dst[kChannels];
  for (unsigned c = 0; c < kChannels; ++c)
    dst[c] = out[c] + offset;
  if constexpr (FloatSample<S>)
  {
    uint32_t nonFinite = 0;
    size_t i = 0;
    if constexpr (kChannels == 2)
    {
      // Four frames per step: two vector loads, checked as they come, split
      // into left and right.
      U4 bad{};
      // Each step converts frames k..k+3 from 32 bytes. Vector a holds L0 R0 L1 R1 and b holds L2
      // R2 L3 R3, so the even lanes form left and the odd lanes form right.
      const auto step = [&](size_t k) {
        const U4 a = S::Bits4(raw + k * stride);
        const U4 b = S::Bits4(raw + k * stride + 16);
        bad |= U4((a & kExponent) == kExponent) | U4((b & kExponent) == kExponent);
        const U4 left = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        const U4 right = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        std::memcpy(dst[0] + k, &left, sizeof left);
        std::memcpy(dst[1] + k, &right, sizeof right);
      };
      // The outputs are two streams far larger than the cache, and the
      // hardware prefetcher stops at page boundaries: each group of sixteen
      // frames (one 64-byte line per channel) asks for the lines it will
      // write kPrefetchFrames frames later.
      constexpr size_t kGroup = 16;
      constexpr size_t kPrefetchFrames = 256;
      // Whole groups of 16 come first, then single steps of 4, then the scalar loop below. For
      // example, n = 23 gives one group, one step and three scalar frames. Mono skips the vector
      // path and goes straight to the scalar loop.
      for (; i + kGroup <= n; i += kGroup)
      {
        if (i + kPrefetchFrames < n)
        {
          // The second argument 1 asks for write access. Prefetching stops once the target would
          // lie past n.
          __builtin_prefetch(dst[0] + i + kPrefetchFrames, 1);
          __builtin_prefetch(dst[1] + i + kPrefetchFrames, 1);
        }
        for (size_t k = i; k < i + kGroup; k += 4)
          step(k);
      }
      for (; i + 4 <= n; i += 4)
        step(i);
      // Folds the lane flags. The scalar tail below then ORs its own results into the same flag.
      nonFinite = (bad[0] | bad[1] | bad[2] | bad[3]) != 0;
    }
    for (; i < n; ++i)
      for (unsigned c = 0; c < kChannels; ++c)
      {
        const uint32_t bits = S::Bits(raw + i * stride + c * S::kBytes);
        nonFinite |= uint32_t((bits & kExponentBits) == kExponentBits);
        dst[c][i] = std::bit_cast<float>(bits);
      }
    return nonFinite != 0;
  }
  else
  {
    for (size_t i = 0; i < n; ++i)
      for (unsigned c = 0; c < kChannels; ++c)
        dst[c][i] = S::Load(raw + i * stride + c * S::kBytes);
    return false;
  }
}

template <ESampleEncoding E>
bool ConvertBlock(const uint8_t* raw, size_t n, unsigned channels, float* const* out, uint64_t offset)
{
  // One and two channels use fixed-count templates. Any other count converts each channel with a
  // stride of one whole frame.
  switch (channels)
  {
    case 1:
      return ConvertFrames<E, 1>(raw, n, out, offset);
    case 2:
      return ConvertFrames<E, 2>(raw, n, out, offset);
    default:
    {
      bool nonFinite = false;
      for (unsigned c = 0; c < channels; ++c)
        nonFinite |= ConvertChannel<E>(raw + c * SSample<E>::kBytes, SSample<E>::kBytes * channels, n,
                                       out[c] + offset);
      return nonFinite;
    }
  }
}

bool Convert(ESampleEncoding e, const uint8_t* raw, size_t n, unsigned channels, float* const* out,
             uint64_t offset)
{
  using enum ESampleEncoding;
  switch (e)
  {
    case kUnsigned8: return ConvertBlock<kUnsigned8>(raw, n, channels, out, offset);
    case kSigned8: return ConvertBlock<kSigned8>(raw, n, channels, out, offset);
    case kSigned16LE: return ConvertBlock<kSigned16LE>(raw, n, channels, out, offset);
    case kSigned16BE: return ConvertBlock<kSigned16BE>(raw, n, channels, out, offset);
    case kSigned24LE: return ConvertBlock<kSigned24LE>(raw, n, channels, out, offset);
    case kSigned24BE: return ConvertBlock<kSigned24BE>(raw, n, channels, out, offset);
    case kSigned32LE: return ConvertBlock<kSigned32LE>(raw, n, channels, out, offset);
    case kSigned32BE: return ConvertBlock<kSigned32BE>(raw, n, channels, out, offset);
    case kFloat32LE: return ConvertBlock<kFloat32LE>(raw, n, channels, out, offset);
    case kFloat32BE: return ConvertBlock<kFloat32BE>(raw, n, channels, out, offset);
  }
  // A value that matches no enumerator counts as a failed conversion, which Decode reports as
  // kAudioReadErrorFormat.
  return true;
}
} // namespace

int CAudioDecoder::Decode(float* const* out, uint64_t offset, uint32_t frames)
{
  const size_t frameBytes = size_t(mInfo.mNumChannels) * mInfo.mBytesPerSample;
  if (frameBytes == 0)
    return kAudioReadErrorFormat;
  // For example, stereo 24-bit audio has 6-byte frames, so each block holds 262144/6 = 43690
  // frames. The block never holds fewer than one frame.
  const size_t blockFrames = std::max<size_t>(1, kBlockBytes / frameBytes);
  // The buffer is allocated on the first non-empty call and reused by later calls on the same
  // decoder, so consecutive Decode calls never reallocate.
  if (mBlock.empty() && frames > 0)
  {
    try
    {
      mBlock.resize(blockFrames * frameBytes + kLoadSlack);
    }
    catch (const std::bad_alloc&)
    {
      return kAudioReadErrorMemory;
    }
  }
  for (uint32_t done = 0; done < frames;)
  {
    const size_t n = std::min<size_t>(blockFrames, frames - done);
    // A short source fails the whole call, but blocks already converted stay written in out.
    if (!mSrc.ReadExact(mBlock.data(), n * frameBytes))
      return kAudioReadErrorIO;
    if (Convert(mInfo.mEncoding, mBlock.data(), n, mInfo.mNumChannels, out, offset + done))
      return kAudioReadErrorFormat;
    // offset + done places each block directly after the previous one in every channel.
    done += uint32_t(n);
  }
  return kAudioReadOK;
}

CAudioFileReader::~CAudioFileReader() { WaitForRelease(); }

void CAudioFileReader::WaitForRelease()
{
  // Clearing mReady first makes any GetChannelData call that checks readiness return null while
  // the reload waits.
  mReady.store(false);
  // Sleeps until the holder releases (Release wakes it), instead of spinning.
  while (mBusy.load())
    mBusy.wait(true);
}

// The notify wakes a WaitForRelease that is sleeping in mBusy.wait(true).
void CAudioFileReader::Release() noexcept
{
  mBusy.store(false);
  mBusy.notify_all();
}

int CAudioFileReader::ReadWAV(IByteSource& src)
{
  SAudioStreamInfo info;
  const int result = ParseWAVHeader(src, info);
  return result == kAudioReadOK ? ReadSamples(src, info) : result;
}

int CAudioFileReader::ReadAIFF(IByteSource& src)
{
  SAudioStreamInfo info;
  const int result = ParseAIFFHeader(src, info);
  return result == kAudioReadOK ? ReadSamples(src, info) : result;
}

int CAudioFileReader::ReadAudio(IByteSource& src)
{
  SAudioStreamInfo info;
  const int result = ParseAudioHeader(src, info);
  return result == kAudioReadOK ? ReadSamples(src, info) : result;
}

int CAudioFileReader::ReadAudioFile(const std::string& utf8Path)
{
  CFileSource file(utf8Path);
  if (!file.IsOpen())
    return kAudioReadErrorOpen;
  return ReadAudio(file);
}

int CAudioFileReader::ReadSamples(IByteSource& src, const SAudioStreamInfo& info)
{
  // The count is taken in 64 bits because frames × channels can exceed 32 bits.
  const uint64_t total = uint64_t(info.mFrames) * info.mNumChannels;
  std::unique_ptr<float[]> data;
  if (total > 0)
  {
    // The header parser has checked that the file holds every sample, so
    // this is bounded by a small multiple of the file's size.
    data.reset(new (std::nothrow) float[total]);
    if (!data)
      return kAudioReadErrorNoData;
    try
    {
      std::vector<float*> channels(info.mNumChannels);
      for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = data.get() + c * uint64_t(info.mFrames);
      // The decoder and its block buffer live only inside this scope, so the raw block is freed
      // before the record is touched.
      CAudioDecoder decoder(src, info);
      const int result = decoder.Decode(channels.data(), 0, info.mFrames);
      if (result != kAudioReadOK)
        return result;
    }
    catch (const std::bad_alloc&)
    {
      return kAudioReadErrorMemory;
    }
  }

  // Nothing in the record changes before this point, so every earlier return leaves it as it was.
  // Waiting first means a held pointer into the old buffer is never freed under its holder.
  WaitForRelease();
  mData = std::move(data);
  // A file with no frames ends with no buffer, 0 frames and mReady false, even though the call
  // returns kAudioReadOK.
  mFrames = mData ? info.mFrames : 0;
  mSampleRate = info.mSampleRate;
  mChannelMask = info.mChannelMask;
  mBitsPerSample = info.mBitsPerSample;
  mNumChannels = info.mNumChannels;
  mReady.store(mFrames != 0 && mData != nullptr);
  return kAudioReadOK;
}

float* CAudioFileReader::GetChannelData(uint32_t channel, bool hold)
{
  // An out-of-range index also ends a hold, so a holder can release with any invalid channel.
  if (channel >= mNumChannels)
  {
    Release();
    return nullptr;
  }
  // A holder calling again with hold true while mBusy is set skips this block and gets the same
  // buffer, because a reload waits for it. A new hold sets mBusy and is released at once if
  // nothing is ready. A call without hold ends any hold and returns a pointer only when ready.
  if (!mBusy.load() || !hold)
  {
    if (hold)
      mBusy.store(true);
    else
      Release();
    if (!mReady.load())
    {
      Release();
      return nullptr;
    }
  }
  if (!mData)
    return nullptr;
  // The data is planar: channel c starts at c × mFrames floats.
  return mData.get() + uint64_t(channel) * mFrames;
}
