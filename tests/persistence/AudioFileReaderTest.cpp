/*
 * Checks the audio reader against WAV and AIFF files that the fixtures build byte by byte. Each
 * test reads a file from memory through a span source and compares the return code, frame count,
 * rate, bit depth and planar float channels. Integer samples are expected scaled by half the range
 * of their whole container, so a sample narrower than its bytes reads as if it filled them. A
 * refused read must leave the reader's earlier buffer untouched. A reload must wait, asleep, while
 * a channel pointer taken with the holding flag set is still out.
 */
#include "persistence/AudioFileReader.h"
#include "persistence/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace
{
// Wraps the file in a span source and returns the reader's status code, so each test reads a whole
// in-memory file in one call.
int Read(CAudioFileReader& reader, const Bytes& file)
{
  CSpanSource src(file);
  return reader.ReadAudio(src);
}

// Writes each float's raw bits as a 32-bit word in the chosen byte order, so negative zero and NaN
// payloads reach the file unchanged; the WAV cases use little-endian and the AIFC cases
// big-endian.
Bytes Floats(std::initializer_list<float> values, bool bigEndian)
{
  Bytes b;
  for (float v : values)
  {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bigEndian ? BE32(b, bits) : LE32(b, bits);
  }
  return b;
}

// Copies GetFrames() floats of channel c. An empty vector stands for the null pointer the reader
// returns for an out-of-range channel or an empty buffer. The false flag keeps the copy from
// holding the buffer.
std::vector<float> Channel(CAudioFileReader& reader, uint32_t c)
{
  const float* p = reader.GetChannelData(c, false);
  if (!p)
    return {};
  return std::vector<float>(p, p + reader.GetFrames());
}

// One mono file, the bit depth the reader must report for it and the samples it must produce.
struct ConversionCase
{
  const char* name;
  Bytes file;
  uint16_t bits;
  std::vector<float> expected; // mono
};

// The largest positive 24-bit sample over 2^23, that is 0x7FFFFF / 0x800000.
const float kMaxOf24 = 8388607.0f / 8388608.0f;

// Sets only the format tag, bit depth and extensible subformat; every other field keeps the
// fixture default of mono at 44100 Hz.
SWavLayout WavLayout(uint16_t tag, uint16_t bits, uint16_t subFormat = 1)
{
  SWavLayout s;
  s.tag = tag;
  s.bits = bits;
  s.subFormat = subFormat;
  return s;
}

// Sets the bit depth, form type and AIFC compression id; the other fields keep the fixture
// defaults.
SAiffLayout AiffLayoutOf(uint16_t bits, const char* form = "AIFF", const char* compression = "NONE")
{
  SAiffLayout s;
  s.bits = bits;
  s.form = form;
  s.compression = compression;
  return s;
}

// Expected values divide by half the container's range. In wav_u8 the samples are unsigned with an
// offset of 128, so 0xC0 gives (192 - 128) / 128 = 0.5. In wav_u4 the sample still fills one byte,
// so 0x40 gives (64 - 128) / 128 = -0.5. In wav_s12 two little-endian bytes make 0xC000 = -16384,
// and -16384 / 32768 = -0.5. In wav_s20 three bytes make 0x400000 / 0x800000 = 0.5. AIFF 8-bit
// samples are signed, so 0x80 is -1. Rows with tag 3 and an 8-, 16- or 24-bit depth must convert
// as integers. Float rows pass through bit for bit.
std::vector<ConversionCase> ConversionCases()
{
  return {
    {"wav_u8", Wav(WavLayout(1, 8), {0x80, 0x00, 0xFF, 0xC0}), 8, {0.0f, -1.0f, 127.0f / 128.0f, 0.5f}},
    {"wav_u8_tag3", Wav(WavLayout(3, 8), {0x80, 0x00}), 8, {0.0f, -1.0f}},
    {"wav_u4", Wav(WavLayout(1, 4), {0x40}), 4, {-0.5f}},
    {"wav_s16", Wav(WavLayout(1, 16), {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0xFF, 0xFF}), 16,
     {-1.0f, 32767.0f / 32768.0f, 0.5f, -1.0f / 32768.0f}},
    {"wav_s12", Wav(WavLayout(1, 12), {0x00, 0xC0}), 12, {-0.5f}},
    {"wav_s16_tag3", Wav(WavLayout(3, 16), {0x00, 0x80, 0x00, 0x40}), 16, {-1.0f, 0.5f}},
    {"wav_s24", Wav(WavLayout(1, 24), {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xC0}), 24,
     {-1.0f, kMaxOf24, -0.5f}},
    {"wav_s20", Wav(WavLayout(1, 20), {0x00, 0x00, 0x40}), 20, {0.5f}},
    {"wav_s24_tag3", Wav(WavLayout(3, 24), {0x00, 0x00, 0x80}), 24, {-1.0f}},
    {"wav_s32", Wav(WavLayout(1, 32), {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xE0}), 32,
     {-1.0f, 0.5f, -0.25f}},
    {"wav_f32", Wav(WavLayout(3, 32), Floats({0.25f, -1.5f, 3.0e-8f}, false)), 32, {0.25f, -1.5f, 3.0e-8f}},
    {"wav_ext_f32", Wav(WavLayout(0xFFFE, 32, 3), Floats({0.75f, -2.0f}, false)), 32, {0.75f, -2.0f}},
    {"wav_ext_s32", Wav(WavLayout(0xFFFE, 32, 1), {0x00, 0x00, 0x00, 0x40}), 32, {0.5f}},
    {"wav_ext_s24", Wav(WavLayout(0xFFFE, 24, 1), {0x00, 0x00, 0x80}), 24, {-1.0f}},
    {"wav_ext_s16", Wav(WavLayout(0xFFFE, 16, 1), {0x00, 0xC0}), 16, {-0.5f}},
    {"aiff_s8", Aiff(AiffLayoutOf(8), {0x80, 0x00, 0x7F, 0x40}), 8, {-1.0f, 0.0f, 127.0f / 128.0f, 0.5f}},
    {"aiff_s16", Aiff(AiffLayoutOf(16), {0x80, 0x00, 0x7F, 0xFF, 0xC0, 0x00}), 16, {-1.0f, 32767.0f / 32768.0f, -0.5f}},
    {"aiff_s12", Aiff(AiffLayoutOf(12), {0x40, 0x00}), 12, {0.5f}},
    {"aiff_s24", Aiff(AiffLayoutOf(24), {0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0x40, 0x00, 0x00}), 24,
     {-1.0f, kMaxOf24, 0.5f}},
    {"aiff_s32", Aiff(AiffLayoutOf(32), {0x80, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}), 32, {-1.0f, -0.5f}},
    {"aifc_none_s16", Aiff(AiffLayoutOf(16, "AIFC", "NONE"), {0x40, 0x00}), 16, {0.5f}},
    {"aifc_FL32", Aiff(AiffLayoutOf(32, "AIFC", "FL32"), Floats({0.5f, -4.0f}, true)), 32, {0.5f, -4.0f}},
    {"aifc_fl32", Aiff(AiffLayoutOf(32, "AIFC", "fl32"), Floats({-0.125f}, true)), 32, {-0.125f}},
  };
}

// A fresh reader for each row, with SCOPED_TRACE naming the row that fails. The layout defaults
// fix mono and 44100 Hz for every row.
TEST(AudioFileReader, ConvertsEveryRowOfTheTables)
{
  for (const ConversionCase& c : ConversionCases())
  {
    SCOPED_TRACE(c.name);
    CAudioFileReader reader;
    ASSERT_EQ(Read(reader, c.file), kAudioReadOK);
    EXPECT_EQ(reader.GetNumChannels(), 1);
    EXPECT_EQ(reader.GetSampleRate(), 44100u);
    EXPECT_EQ(reader.GetBitsPerSample(), c.bits);
    EXPECT_EQ(reader.GetFrames(), c.expected.size());
    EXPECT_TRUE(reader.IsReady());
    EXPECT_EQ(Channel(reader, 0), c.expected);
  }
}

TEST(AudioFileReader, InterleavedFramesBecomePlanarChannels)
{
  // Tag 0xFFFE with three channels, so the channel mask comes from the extensible part of the
  // header.
  SWavLayout s = WavLayout(1, 16);
  s.channels = 3;
  s.tag = 0xFFFE;
  s.channelMask = 0x7;
  // Frames (a, b, c): (0.5, -0.5, 0), (0.25, -0.25, -1).
  const Bytes samples = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x20, 0x00, 0xE0, 0x00, 0x80};
  CAudioFileReader reader;
  ASSERT_EQ(Read(reader, Wav(s, samples)), kAudioReadOK);
  EXPECT_EQ(reader.GetFrames(), 2u);
  // Only the extensible WAV header carries a mask, and it must come back exactly as written.
  EXPECT_EQ(reader.GetChannelMask(), 0x7u);
  EXPECT_EQ(Channel(reader, 0), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(Channel(reader, 1), (std::vector<float>{-0.5f, -0.25f}));
  EXPECT_EQ(Channel(reader, 2), (std::vector<float>{0.0f, -1.0f}));

  // The same two frames as 24-bit big-endian AIFF stereo: 0x400000 is 0.5 and 0xE00000 is -0.25.
  // AIFF has no mask field, so the mask reads as 0.
  SAiffLayout a = AiffLayoutOf(24);
  a.channels = 2;
  CAudioFileReader aiff;
  ASSERT_EQ(Read(aiff, Aiff(a, {0x40, 0, 0, 0xC0, 0, 0, 0x20, 0, 0, 0xE0, 0, 0})), kAudioReadOK);
  EXPECT_EQ(Channel(aiff, 0), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(Channel(aiff, 1), (std::vector<float>{-0.5f, -0.25f}));
  EXPECT_EQ(aiff.GetChannelMask(), 0u);
}

// A stereo float file in either container.
Bytes StereoFloatFile(const std::vector<float>& samples, bool aiff)
{
  // Raw bits go out in each container's byte order, little-endian for WAV tag 3 and big-endian for
  // AIFC fl32, so the reader gets exactly these bit patterns.
  Bytes bytes;
  bytes.reserve(4 * samples.size());
  for (float v : samples)
    aiff ? BE32(bytes, std::bit_cast<uint32_t>(v)) : LE32(bytes, std::bit_cast<uint32_t>(v));
  if (!aiff)
  {
    SWavLayout s = WavLayout(3, 32);
    s.channels = 2;
    return Wav(s, bytes);
  }
  SAiffLayout a = AiffLayoutOf(32, "AIFC", "fl32");
  a.channels = 2;
  return Aiff(a, bytes);
}

// Stereo float goes in groups of sixteen frames, then four frames at a time,
// then frame by frame: every frame count from 1 to 40 keeps the bits of every
// sample, and a NaN or an infinity anywhere, in either channel, refuses the
// file.
TEST(AudioFileReader, StereoFloatKeepsEveryBitAndFindsEveryNonFiniteSample)
{
  const std::vector<float> values = {0.5f, -0.0f, 1e-40f, -3.25f, 1e30f, 0.125f, -1.0f, 7.0f, 2e-38f, -0.75f, 0.0f,
                                     0.3f, -1e-3f, 4.5f, 100.0f, -2.5f, 1.5f, -6.0f, 0.01f, 9.0f, -0.2f, 0.6f};
  // 80 samples cover up to 40 stereo frames. From the 23rd sample on, each of the 22 values is
  // scaled by 1 + i / 22 so the pool does not repeat; sample 22, for example, is 0.5 x 2 = 1.0.
  std::vector<float> pool;
  for (size_t i = 0; i < 80; ++i)
    pool.push_back(values[i % values.size()] * static_cast<float>(1 + i / values.size()));
  for (bool aiff : {false, true})
    for (size_t frames = 1; frames <= 40; ++frames)
    {
      SCOPED_TRACE(std::string(aiff ? "aiff " : "wav ") + std::to_string(frames) + " frames");
      const auto file = [&](const std::vector<float>& samples) { return StereoFloatFile(samples, aiff); };
      // The first 2 x frames samples, interleaved as left then right.
      const std::vector<float> samples(pool.begin(), pool.begin() + static_cast<long>(2 * frames));
      CAudioFileReader reader;
      ASSERT_EQ(Read(reader, file(samples)), kAudioReadOK);
      ASSERT_EQ(reader.GetFrames(), frames);
      for (uint32_t c = 0; c < 2; ++c)
      {
        const std::vector<float> got = Channel(reader, c);
        for (size_t i = 0; i < frames; ++i)
          EXPECT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(samples[2 * i + c])) << c << " " << i;
      }
      // Every sample position gets a quiet NaN and then a negative infinity, and each altered file
      // must be refused with the format code. At 40 frames that is 80 positions x 2 values.
      for (size_t at = 0; at < samples.size(); ++at)
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
        {
          std::vector<float> broken = samples;
          broken[at] = bad;
          CAudioFileReader refused;
          EXPECT_EQ(Read(refused, file(broken)), kAudioReadErrorFormat) << "sample " << at;
        }
    }
}

// A long stereo float file is converted block by block, each block in
// prefetching groups: every sample keeps its bits across the block seams,
// and a non-finite sample is found wherever it lies (first frame, group and
// block seams, the frames near a block's end where nothing is prefetched,
// the last frame).
TEST(AudioFileReader, LongStereoFloatFindsNonFiniteSamplesInEveryBlock)
{
  // 256 KiB of stereo float frames at 8 bytes each is 32768 frames. kFrames = 2 x 32768 + 1000 =
  // 66536, which gives two full blocks and a partial third.
  constexpr size_t kBlockFrames = 256 * 1024 / 8; // the reader's block
  constexpr size_t kFrames = 2 * kBlockFrames + 1000;
  std::vector<float> samples(2 * kFrames);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(static_cast<int>(i % 2001) - 1000) / 1024.0f;
  for (bool aiff : {false, true})
  {
    SCOPED_TRACE(aiff ? "aiff" : "wav");
    CAudioFileReader reader;
    ASSERT_EQ(Read(reader, StereoFloatFile(samples, aiff)), kAudioReadOK);
    ASSERT_EQ(reader.GetFrames(), kFrames);
    for (uint32_t c = 0; c < 2; ++c)
    {
      const std::vector<float> got = Channel(reader, c);
      size_t mismatches = 0;
      for (size_t i = 0; i < kFrames; ++i)
        mismatches += std::bit_cast<uint32_t>(got[i]) != std::bit_cast<uint32_t>(samples[2 * i + c]);
      EXPECT_EQ(mismatches, 0u) << "channel " << c;
    }
    // Frames 15 and 16 sit on either side of the first sixteen-frame group. kBlockFrames - 1 and
    // kBlockFrames sit on either side of the first block seam. 2 x kBlockFrames + 3 lies just
    // inside the partial block, and kFrames - 1 is the last frame.
    for (size_t frame : {size_t{0}, size_t{15}, size_t{16}, size_t{300}, kBlockFrames - 300, kBlockFrames - 1,
                         kBlockFrames, 2 * kBlockFrames - 17, 2 * kBlockFrames + 3, kFrames - 1})
      for (size_t c = 0; c < 2; ++c)
      {
        // Each case copies all 133072 samples and builds a fresh file, so this loop makes twenty
        // full reads per container. Channel 0 gets the NaN and channel 1 the infinity.
        std::vector<float> broken = samples;
        broken[2 * frame + c] = c ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
        CAudioFileReader refused;
        EXPECT_EQ(Read(refused, StereoFloatFile(broken, aiff)), kAudioReadErrorFormat) << frame << " " << c;
      }
  }
}

TEST(AudioFileReader, SkipsUnknownChunksAndOddPadding)
{
  SWavLayout s = WavLayout(1, 8);
  // A 3-byte LIST chunk ahead of fmt. The walk must skip its size rounded up to 4, which includes
  // the pad byte, to land on the fmt chunk.
  Id(s.before, "LIST");
  LE32(s.before, 3);
  s.before.insert(s.before.end(), {1, 2, 3, 0}); // odd size plus its pad byte
  CAudioFileReader reader;
  // Three data bytes are an odd count, so the fixture adds a pad byte after them. As unsigned
  // 8-bit samples, 0x80, 0xC0 and 0x40 read as 0, 0.5 and -0.5.
  ASSERT_EQ(Read(reader, Wav(s, {0x80, 0xC0, 0x40})), kAudioReadOK);
  EXPECT_EQ(Channel(reader, 0), (std::vector<float>{0.0f, 0.5f, -0.5f}));
}

TEST(AudioFileReader, AiffRateIsDecodedExactly)
{
  // Rates from 8000 to 768000 are encoded in the 80-bit extended field, and each must come back as
  // the exact integer.
  for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u, 768000u})
  {
    SAiffLayout s = AiffLayoutOf(16);
    s.rate = Extended(rate);
    CAudioFileReader reader;
    ASSERT_EQ(Read(reader, Aiff(s, {0, 0})), kAudioReadOK) << rate;
    EXPECT_EQ(reader.GetSampleRate(), rate);
  }
  // 44100 as exponent 16398 with 44100 at the top of the 64-bit mantissa.
  EXPECT_EQ(Extended(44100), (Bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
}

TEST(AudioFileReader, EmptySampleBlockReadsAsZeroFrames)
{
  // A 16-bit stereo frame is 4 bytes. A 2-byte data chunk holds no whole frame, so it counts as
  // zero frames, the same as an empty chunk.
  SWavLayout s = WavLayout(1, 16);
  s.channels = 2;
  const Bytes shorterThanOneFrame = {1, 2};
  for (const Bytes& file : {Wav(s, {}), Wav(s, shorterThanOneFrame), Aiff(AiffLayoutOf(16), {})})
  {
    CAudioFileReader reader;
    ASSERT_EQ(Read(reader, file), kAudioReadOK);
    EXPECT_EQ(reader.GetFrames(), 0u);
    // A zero-frame read succeeds, but it leaves the reader not ready and with no channel pointer.
    EXPECT_FALSE(reader.IsReady());
    EXPECT_EQ(reader.GetChannelData(0, false), nullptr);
  }
}

// A malformed file and the status code the reader must return for it.
struct ErrorCase
{
  const char* name;
  Bytes file;
  int code;
};

// Copies a layout and applies one change to the copy, so each error row shows only the field it
// breaks.
SWavLayout With(SWavLayout s, auto change)
{
  change(s);
  return s;
}
SAiffLayout With(SAiffLayout s, auto change)
{
  change(s);
  return s;
}

// A WAV-style chunk header, an id and a little-endian size, with no body after it. It tests the
// chunk walk on sizes the file cannot hold.
Bytes ChunkOfSize(uint32_t size)
{
  Bytes b;
  Id(b, "junk");
  LE32(b, size);
  return b;
}

// NotWave marks data that is not the expected container or form type. IO marks missing chunks,
// zero channels or bits, and data that ends early. Format marks encodings and header values the
// reader does not accept. The table fixes which code each case must get.
std::vector<ErrorCase> ErrorCases()
{
  const Bytes two = {0, 0};
  const SWavLayout w = WavLayout(1, 16);
  const SAiffLayout a = AiffLayoutOf(16);
  Bytes notWave = Wav(w, two);
  // Bytes 8 to 11 hold the form type that follows "RIFF" and its size. Overwriting them keeps the
  // outer id but breaks the form.
  std::memcpy(&notWave[8], "WAVX", 4);
  Bytes notAiff = Aiff(a, two);
  std::memcpy(&notAiff[8], "AIFX", 4);
  // Six data bytes, then the last one cut off, so the data chunk claims one byte more than the
  // file holds.
  Bytes truncatedWav = Wav(w, {0, 0, 0, 0, 0, 0});
  truncatedWav.resize(truncatedWav.size() - 1);
  Bytes truncatedAiff = Aiff(a, {0, 0, 0, 0, 0, 0});
  truncatedAiff.resize(truncatedAiff.size() - 1);
  // wav_fmt_past_end declares a 16-byte fmt chunk with only 2 bytes left. aiff_bits_0 and
  // aiff_channels_0 set frames to 1, because the fixture would otherwise derive 0 frames.
  // aiff_ssnd_offset_past_end gets no padding, since the fixture only pads offsets under 64.
  // aiff_samples_past_ssnd sizes SSND at 9 bytes, which leaves room for one sample byte after the
  // 8-byte header.
  return {
    {"not_riff_or_form", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0}, kAudioReadErrorNotWave},
    {"too_short_for_an_id", Bytes{'R', 'I'}, kAudioReadErrorNotWave},
    {"wav_form_not_wave", notWave, kAudioReadErrorNotWave},
    {"aiff_form_unknown", notAiff, kAudioReadErrorNotWave},
    {"wav_header_only", Bytes{'R', 'I', 'F', 'F', 4, 0}, kAudioReadErrorIO},
    {"wav_no_fmt", Wav(With(w, [](auto& s) { s.withFmt = false; }), two), kAudioReadErrorIO},
    {"wav_no_data", Wav(With(w, [](auto& s) { s.withData = false; }), two), kAudioReadErrorIO},
    {"wav_tag_adpcm", Wav(With(w, [](auto& s) { s.tag = 2; }), two), kAudioReadErrorFormat},
    {"wav_ext_subformat_alaw", Wav(WavLayout(0xFFFE, 16, 6), two), kAudioReadErrorFormat},
    {"wav_bits_0", Wav(With(w, [](auto& s) { s.bits = 0; s.blockAlign = 0; }), two), kAudioReadErrorIO},
    {"wav_channels_0", Wav(With(w, [](auto& s) { s.channels = 0; s.blockAlign = 2; }), two), kAudioReadErrorIO},
    {"wav_block_align_mismatch", Wav(With(w, [](auto& s) { s.blockAlign = 4; }), two), kAudioReadErrorFormat},
    {"wav_f64", Wav(WavLayout(3, 64), Bytes(16, 0)), kAudioReadErrorFormat},
    {"wav_s40", Wav(WavLayout(1, 40), Bytes(5, 0)), kAudioReadErrorFormat},
    {"wav_fmt_size_14", Wav(With(w, [](auto& s) { s.fmtSize = 14; }), two), kAudioReadErrorFormat},
    {"wav_ext_fmt_size_18", Wav(With(WavLayout(0xFFFE, 16), [](auto& s) { s.fmtSize = 18; }), two),
     kAudioReadErrorFormat},
    {"wav_fmt_past_end", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0},
     kAudioReadErrorIO},
    {"wav_truncated_samples", truncatedWav, kAudioReadErrorIO},
    {"wav_rate_0", Wav(With(w, [](auto& s) { s.rate = 0; }), two), kAudioReadErrorFormat},
    {"wav_rate_absurd", Wav(With(w, [](auto& s) { s.rate = 0xFFFFFFFF; }), two), kAudioReadErrorFormat},
    {"wav_f32_nan", Wav(WavLayout(3, 32), Floats({0.5f, std::numeric_limits<float>::quiet_NaN()}, false)),
     kAudioReadErrorFormat},
    {"wav_f32_inf", Wav(WavLayout(3, 32), Floats({-std::numeric_limits<float>::infinity()}, false)),
     kAudioReadErrorFormat},
    {"aiff_no_comm", Aiff(With(a, [](auto& s) { s.withComm = false; }), two), kAudioReadErrorIO},
    {"aiff_no_ssnd", Aiff(With(a, [](auto& s) { s.withSsnd = false; }), two), kAudioReadErrorIO},
    {"aiff_comm_size_16", Aiff(With(a, [](auto& s) { s.commSize = 16; }), two), kAudioReadErrorFormat},
    {"aifc_comm_without_compression", Aiff(With(AiffLayoutOf(16, "AIFC"), [](auto& s) { s.commSize = 18; }), two),
     kAudioReadErrorFormat},
    {"aiff_bits_0", Aiff(With(a, [](auto& s) { s.bits = 0; s.frames = 1; }), two), kAudioReadErrorIO},
    {"aiff_channels_0", Aiff(With(a, [](auto& s) { s.channels = 0; s.frames = 1; }), two), kAudioReadErrorIO},
    {"aiff_s33", Aiff(AiffLayoutOf(33), Bytes(5, 0)), kAudioReadErrorFormat},
    {"aifc_sowt", Aiff(AiffLayoutOf(16, "AIFC", "sowt"), two), kAudioReadErrorFormat},
    {"aifc_fl64", Aiff(AiffLayoutOf(64, "AIFC", "fl64"), Bytes(8, 0)), kAudioReadErrorFormat},
    {"aifc_FL32_16_bits", Aiff(AiffLayoutOf(16, "AIFC", "FL32"), Bytes(4, 0)), kAudioReadErrorFormat},
    {"aifc_fl32_nan", Aiff(AiffLayoutOf(32, "AIFC", "fl32"), Floats({std::numeric_limits<float>::quiet_NaN()}, true)),
     kAudioReadErrorFormat},
    {"aiff_rate_infinite", Aiff(With(a, [](auto& s) { s.rate = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}; }), two),
     kAudioReadErrorFormat},
    {"aiff_rate_negative", Aiff(With(a, [](auto& s) { s.rate = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}; }), two),
     kAudioReadErrorFormat},
    {"aiff_rate_0", Aiff(With(a, [](auto& s) { s.rate = Bytes(10, 0); }), two), kAudioReadErrorFormat},
    {"aiff_rate_2_pow_40", Aiff(With(a, [](auto& s) { s.rate = {0x40, 0x27, 0x80, 0, 0, 0, 0, 0, 0, 0}; }), two),
     kAudioReadErrorFormat},
    {"aiff_truncated_samples", truncatedAiff, kAudioReadErrorIO},
    {"aiff_ssnd_offset_past_end", Aiff(With(a, [](auto& s) { s.ssndOffset = 0xFFFFFFF0; }), two), kAudioReadErrorIO},
    {"aiff_samples_past_ssnd", Aiff(With(a, [](auto& s) { s.ssndSize = 9; }), two), kAudioReadErrorIO},
  };
}

// Each refusal must also leave a fresh reader empty and not ready.
TEST(AudioFileReader, RefusesMalformedFilesWithTheirCode)
{
  for (const ErrorCase& c : ErrorCases())
  {
    SCOPED_TRACE(c.name);
    CAudioFileReader reader;
    EXPECT_EQ(Read(reader, c.file), c.code);
    EXPECT_FALSE(reader.IsReady());
    EXPECT_EQ(reader.GetFrames(), 0u);
  }
}

TEST(AudioFileReader, ReadersCheckTheirOwnFormType)
{
  const Bytes aiff = Aiff(AiffLayoutOf(16), {0, 0});
  const Bytes wav = Wav(WavLayout(1, 16), {0, 0});
  CAudioFileReader reader;
  CSpanSource aiffSrc(aiff);
  // Each reader is entered with the source just past the four-byte outer id. It must check the
  // form type itself and reject the other container's form.
  aiffSrc.Seek(4);
  EXPECT_EQ(reader.ReadWAV(aiffSrc), kAudioReadErrorNotWave);
  CSpanSource wavSrc(wav);
  wavSrc.Seek(4);
  EXPECT_EQ(reader.ReadAIFF(wavSrc), kAudioReadErrorNotWave);
}

// A chunk size near 2^32 once moved a 32-bit seek backwards and looped
// forever; every size must move forward or end the walk.
TEST(AudioFileReader, ChunkWalkEndsOnHugeSizes)
{
  // 0xFFFFFFF7 is odd, so rounding it up for its pad byte gives 0xFFFFFFF8. 0xFFFFFFFF plus one
  // pad byte is 2^32, which is 0 in 32 bits. Every size must end with the IO code.
  for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFF7u, 0xFFFFFFFFu, 0x80000000u})
  {
    SCOPED_TRACE(size);
    SWavLayout s = WavLayout(1, 16);
    s.before = ChunkOfSize(size);
    CAudioFileReader reader;
    EXPECT_EQ(Read(reader, Wav(s, {0, 0})), kAudioReadErrorIO);

    // The FORM header claims a 100-byte body, but the file is only 64 bytes, zero-filled after the
    // junk chunk header. The same reader is reused for the WAV read and this one.
    Bytes aiff;
    Id(aiff, "FORM");
    BE32(aiff, 100);
    Id(aiff, "AIFF");
    Id(aiff, "junk");
    BE32(aiff, size);
    aiff.resize(64, 0);
    EXPECT_EQ(Read(reader, aiff), kAudioReadErrorIO);
  }
}

// Header counts must be checked against the bytes the file holds before any
// buffer is sized from them: frames x channels once wrapped in 32 bits, and a
// tiny file could ask for gigabytes.
TEST(AudioFileReader, HeaderCountsBeyondTheFileAreRefusedBeforeAllocating)
{
  // 0x40000001 frames x 4 channels wraps to 4 in 32 bits, which would match the 4 sample bytes
  // supplied. The big layout asks for 0xFFFF channels of nearly 2^32 frames of 4 bytes each.
  SAiffLayout wrap = AiffLayoutOf(8);
  wrap.channels = 4;
  wrap.frames = 0x40000001; // x 4 channels = 2^32 + 4
  SAiffLayout big = AiffLayoutOf(32);
  big.channels = 0xFFFF;
  big.frames = 0xFFFFFFFF - 1;
  SWavLayout wav = WavLayout(1, 32);
  // The data chunk claims 0x7FFFFFF0 bytes while only 4 follow.
  wav.dataSize = int(0x7FFFFFF0);
  const Bytes files[] = {Aiff(wrap, {1, 2, 3, 4}), Aiff(big, {1, 2, 3, 4}), Wav(wav, {1, 2, 3, 4})};
  for (const Bytes& file : files)
  {
    // Each file stays under 80 bytes, so every header count above exceeds what the file holds.
    EXPECT_LT(file.size(), 80u);
    CSpanSource src(file);
    SAudioStreamInfo info;
    // The header parser on its own and the full read must both refuse with the IO code.
    EXPECT_EQ(ParseAudioHeader(src, info), kAudioReadErrorIO);
    CAudioFileReader reader;
    EXPECT_EQ(Read(reader, file), kAudioReadErrorIO);
  }
}

TEST(AudioFileReader, FailedReadLeavesThePreviousBuffer)
{
  CAudioFileReader reader;
  // Little-endian 0x4000 and 0xC000 read as 0.5 and -0.5. Each error case is then read into this
  // same reader, and every one must keep this buffer, rate and depth.
  ASSERT_EQ(Read(reader, Wav(WavLayout(1, 16), {0x00, 0x40, 0x00, 0xC0})), kAudioReadOK);
  for (const ErrorCase& c : ErrorCases())
  {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(reader, c.file), c.code);
    EXPECT_TRUE(reader.IsReady());
    EXPECT_EQ(reader.GetSampleRate(), 44100u);
    EXPECT_EQ(reader.GetBitsPerSample(), 16);
    EXPECT_EQ(Channel(reader, 0), (std::vector<float>{0.5f, -0.5f}));
  }
  // A successful empty read does replace it.
  ASSERT_EQ(Read(reader, Wav(WavLayout(1, 16), {})), kAudioReadOK);
  EXPECT_FALSE(reader.IsReady());
}

TEST(AudioFileReader, FindChunkStopsAfterTheId)
{
  // "aaaa" with size 1 takes 8 header bytes, one data byte and a pad byte. That puts "bbbb" at
  // offset 10, and its id ends at 14.
  Bytes b;
  Id(b, "aaaa");
  LE32(b, 1);
  b.push_back(9);
  b.push_back(0); // pad
  Id(b, "bbbb");
  LE32(b, 7);
  CSpanSource src(b);
  EXPECT_TRUE(CAudioFileReader::FindChunk(src, FourCC("bbbb"), false));
  // The source stops after the id and before the size field, so the caller reads the size itself.
  EXPECT_EQ(src.Tell(), 14u);
  src.Seek(0);
  // A search from the start for an id that is absent returns false.
  EXPECT_FALSE(CAudioFileReader::FindChunk(src, FourCC("cccc"), false));
}

TEST(AudioFileReader, ChannelHandshake)
{
  CAudioFileReader reader;
  // Before any read there is no buffer to point at.
  EXPECT_EQ(reader.GetChannelData(0, false), nullptr);
  const Bytes two = {0x00, 0x40, 0x00, 0xC0};
  SWavLayout stereo = WavLayout(1, 16);
  stereo.channels = 2;
  ASSERT_EQ(Read(reader, Wav(stereo, two)), kAudioReadOK);
  // Channel 2 is out of range for stereo.
  EXPECT_EQ(reader.GetChannelData(2, true), nullptr);
  float* left = reader.GetChannelData(0, true);
  ASSERT_NE(left, nullptr);
  // In planar layout with a single frame, channel 1 starts one float after channel 0.
  EXPECT_EQ(reader.GetChannelData(1, true), left + 1);

  // A reload waits while a holder has a pointer, and completes on release.
  std::atomic<bool> reloaded{false};
  // The reload runs on another thread while the pointer to channel 0 is still held.
  std::thread loader([&] {
    EXPECT_EQ(Read(reader, Wav(stereo, {0x00, 0x20, 0x00, 0xE0})), kAudioReadOK);
    reloaded = true;
  });
  // The reload must still be waiting after 50 ms, and the held data must still read 0.5.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(reloaded);
  EXPECT_EQ(*left, 0.5f);
  EXPECT_EQ(reader.GetChannelData(2, false), nullptr); // out of range releases
  loader.join();
  EXPECT_TRUE(reloaded);
  // After the reload, 0x2000 reads as 0.25.
  EXPECT_EQ(Channel(reader, 0), (std::vector<float>{0.25f}));
}

// The scheduler state of a thread of this process: 'R' running or runnable,
// 'S' asleep, ...; '?' when it cannot be read.
char ThreadState(pid_t tid)
{
  // The Linux per-thread stat file. If it cannot be read, the line stays empty and the result is
  // '?'.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the parenthesised name, which may hold spaces.
  const size_t close = line.rfind(')');
  // The state letter sits two characters after the last ')', following one space, so the line must
  // reach that far.
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// A reload that waits for a holder must sleep, not spin on a core. A spinning
// or yielding thread stays runnable ('R'); the waiting one must be seen asleep
// again and again while the hold lasts.
TEST(AudioFileReader, ReloadSleepsWhileHeld)
{
  CAudioFileReader reader;
  SWavLayout mono = WavLayout(1, 16);
  ASSERT_EQ(Read(reader, Wav(mono, {0x00, 0x40})), kAudioReadOK);
  // Holds channel 0 of the mono buffer until the release below.
  ASSERT_NE(reader.GetChannelData(0, true), nullptr);

  std::atomic<pid_t> loaderId{0};
  std::atomic<bool> reloaded{false};
  std::thread loader([&] {
    // gettid gives the kernel id that names the loader's /proc task entry. The main thread yields
    // until that id is published.
    loaderId = gettid();
    EXPECT_EQ(Read(reader, Wav(mono, {0x00, 0x20})), kAudioReadOK);
    reloaded = true;
  });
  while (loaderId == 0)
    std::this_thread::yield();

  int asleep = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Twenty 'S' observations are needed, sampled every 2 ms. The 10-second deadline keeps a loader
  // that never sleeps from hanging the test.
  while (asleep < 20 && std::chrono::steady_clock::now() < giveUp)
  {
    if (ThreadState(loaderId) == 'S')
      ++asleep;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(reloaded);
  EXPECT_EQ(asleep, 20) << "the waiting reload was never seen asleep";

  // Channel 1 is out of range for mono, so this call releases the hold and lets the reload finish.
  EXPECT_EQ(reader.GetChannelData(1, false), nullptr); // out of range releases
  loader.join();
  EXPECT_TRUE(reloaded);
  EXPECT_EQ(Channel(reader, 0), (std::vector<float>{0.25f}));
}
} // namespace
