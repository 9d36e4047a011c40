// The readers against libsndfile on files that sox writes in every format
// the readers support.
#include "persistence/AudioFileReader.h"
#include "persistence/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs sox with a fixed argument list of this test; the output path is a
// temporary folder of our own.
bool Sox(const std::string& args, const fs::path& out)
{
  // Makes 0.05 s of white noise at 0.9 volume. The output path is wrapped in single quotes and
  // sox's error output is discarded, so only the exit status reports a failure.
  const std::string command = "sox -V1 -n " + args + " '" + out.string() + "' synth 0.05 whitenoise vol 0.9"
                              + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The target file name, whose extension picks the container, and the sox encoding arguments.
struct SSoxFormat
{
  const char* name;
  const char* args;
};

// Rows with "-t wavpcm" ask sox for a plain PCM header, set against the rows named extensible.
const SSoxFormat kFormats[] = {
  {"u8.wav", "-r 44100 -c 2 -e unsigned -b 8"},
  {"s16.wav", "-r 48000 -c 2 -e signed -b 16"},
  {"s16_mono.wav", "-r 22050 -c 1 -e signed -b 16"},
  {"s24_extensible.wav", "-r 96000 -c 2 -e signed -b 24"},
  {"s24.wav", "-r 44100 -c 2 -t wavpcm -e signed -b 24"},
  {"s32_extensible.wav", "-r 44100 -c 2 -e signed -b 32"},
  {"s32.wav", "-r 44100 -c 1 -t wavpcm -e signed -b 32"},
  {"f32.wav", "-r 44100 -c 2 -e floating-point -b 32"},
  {"s16_6ch.wav", "-r 48000 -c 6 -e signed -b 16"},
  {"s8.aiff", "-r 44100 -c 2 -e signed -b 8"},
  {"s16.aiff", "-r 44100 -c 2 -e signed -b 16"},
  {"s24.aiff", "-r 88200 -c 1 -e signed -b 24"},
  {"s32.aiff", "-r 44100 -c 2 -e signed -b 32"},
  {"s16.aifc", "-r 44100 -c 2 -e signed -b 16"},
  {"f32.aifc", "-r 44100 -c 2 -e floating-point -b 32"},
};

// What libsndfile reports about a file, plus all its samples as interleaved floats.
struct SSndfileData
{
  SF_INFO info{};
  std::vector<float> interleaved;
};

// Sizes the buffer as frames x channels and reads every frame in one call. It succeeds only if
// libsndfile delivered all of them.
bool ReadWithSndfile(const fs::path& path, SSndfileData& out)
{
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &out.info);
  if (!file)
    return false;
  out.interleaved.resize(size_t(out.info.frames) * out.info.channels);
  const sf_count_t got = sf_readf_float(file, out.interleaved.data(), out.info.frames);
  sf_close(file);
  return got == out.info.frames;
}

TEST(AudioFileReaderSndfile, EverySoxFormatMatchesLibsndfile)
{
  TempFolder temp;
  // An empty path means no temporary folder could be made.
  ASSERT_FALSE(temp.Path().empty());
  for (const SSoxFormat& format : kFormats)
  {
    SCOPED_TRACE(format.name);
    const fs::path path = temp.Path() / format.name;
    ASSERT_TRUE(Sox(format.args, path));
    SSndfileData expected;
    ASSERT_TRUE(ReadWithSndfile(path, expected));
    // At the lowest rate, 22050 Hz, 0.05 s is 1102 frames, just over the 1000 required.
    ASSERT_GT(expected.info.frames, 1000);

    CAudioFileReader reader;
    ASSERT_EQ(reader.ReadAudioFile(path.string()), kAudioReadOK);
    ASSERT_EQ(reader.GetNumChannels(), expected.info.channels);
    ASSERT_EQ(reader.GetFrames(), uint32_t(expected.info.frames));
    EXPECT_EQ(reader.GetSampleRate(), uint32_t(expected.info.samplerate));
    for (int c = 0; c < expected.info.channels; ++c)
    {
      // Compared with exact equality: frame i of channel c sits at i x channels + c in
      // libsndfile's buffer, and the reader's scaling must match it sample for sample.
      const float* data = reader.GetChannelData(uint32_t(c), false);
      ASSERT_NE(data, nullptr);
      int mismatches = 0;
      for (uint32_t i = 0; i < reader.GetFrames(); ++i)
        mismatches += data[i] != expected.interleaved[size_t(i) * expected.info.channels + c];
      EXPECT_EQ(mismatches, 0) << "channel " << c;
    }
  }
}

// 64-bit float files are outside the supported formats and are refused as
// such rather than misread.
TEST(AudioFileReaderSndfile, Float64IsRefusedAsUnsupported)
{
  TempFolder temp;
  const fs::path path = temp.Path() / "f64.wav";
  ASSERT_TRUE(Sox("-r 44100 -c 2 -e floating-point -b 64", path));
  CAudioFileReader reader;
  EXPECT_EQ(reader.ReadAudioFile(path.string()), kAudioReadErrorFormat);
}

TEST(AudioFileReaderSndfile, OpensUtf8PathsAndReportsMissingFiles)
{
  TempFolder temp;
  const fs::path path = temp.Path() / "Prüfung – 音.wav";
  ASSERT_TRUE(Sox("-r 44100 -c 1 -e signed -b 16", path));
  CAudioFileReader reader;
  EXPECT_EQ(reader.ReadAudioFile(path.string()), kAudioReadOK);
  // 0.05 s at 44100 Hz is 2205 frames.
  EXPECT_EQ(reader.GetFrames(), 2205u);
  EXPECT_EQ(reader.ReadAudioFile((temp.Path() / "missing.wav").string()), kAudioReadErrorOpen);
  EXPECT_EQ(reader.ReadAudioFile(""), kAudioReadErrorOpen);
  // A path that is not valid UTF-8 opens nothing, not some other file.
  EXPECT_EQ(reader.ReadAudioFile(path.string().substr(0, path.string().size() - 7) + "\xE9\x9F.wav"),
            kAudioReadErrorOpen);
  // A folder fails to open as a file. None of these failed opens replaces the 2205-frame buffer.
  EXPECT_EQ(reader.ReadAudioFile(temp.Path().string()), kAudioReadErrorOpen);
  EXPECT_EQ(reader.GetFrames(), 2205u);
}
} // namespace
