// Audio-file readers: whole-file decoding into floats, against libsndfile's
// sf_readf_float on the same files in the same run (BM_SndfileRead/...).
// Items are frames; the files are 10 s of stereo noise at 44.1 kHz written
// once into a temporary folder, so both readers read from the page cache.
#include "persistence/AudioFileReader.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr sf_count_t kFrames = 10 * kRate;

struct SBenchFormat
{
  const char* container; // "WAV" or "AIFF"
  const char* name;
  int sndfileFormat;
};

const SBenchFormat kBenchFormats[] = {
  {"WAV", "u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
  {"WAV", "s16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
  {"WAV", "s24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
  {"WAV", "s32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
  {"WAV", "f32", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
  {"AIFF", "s8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
  {"AIFF", "s16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
  {"AIFF", "s24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
  {"AIFF", "s32", SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
  {"AIFF", "f32", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
};

class CBenchFiles
{
public:
  CBenchFiles()
  {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return;
    mFolder = pattern;
    std::vector<float> noise(size_t(kFrames) * kChannels);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.9f, 0.9f);
    for (float& x : noise)
      x = dist(rng);
    for (const SBenchFormat& f : kBenchFormats)
    {
      SF_INFO info{};
      info.samplerate = kRate;
      info.channels = kChannels;
      info.format = f.sndfileFormat;
      SNDFILE* file = sf_open(Path(f).c_str(), SFM_WRITE, &info);
      if (!file)
        continue;
      sf_writef_float(file, noise.data(), kFrames);
      sf_close(file);
    }
  }
  ~CBenchFiles()
  {
    std::error_code ignored;
    if (!mFolder.empty())
      fs::remove_all(mFolder, ignored);
  }
  std::string Path(const SBenchFormat& f) const
  {
    return (mFolder / (std::string(f.name) + (f.container[0] == 'W' ? ".wav" : ".aiff"))).string();
  }

private:
  fs::path mFolder;
};

const CBenchFiles& Files()
{
  static const CBenchFiles files;
  return files;
}

void ReadOurs(benchmark::State& state, const SBenchFormat* f)
{
  const std::string path = Files().Path(*f);
  for (auto _ : state)
  {
    CAudioFileReader reader;
    if (reader.ReadAudioFile(path) != kAudioReadOK || reader.GetFrames() != kFrames)
    {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(reader.GetChannelData(0, false));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void ReadSndfile(benchmark::State& state, const SBenchFormat* f)
{
  const std::string path = Files().Path(*f);
  for (auto _ : state)
  {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
      state.SkipWithError("open failed");
      return;
    }
    // Allocated per read, as our reader allocates its buffer per read.
    std::unique_ptr<float[]> buffer(new float[size_t(info.frames) * info.channels]);
    const sf_count_t got = sf_readf_float(file, buffer.get(), info.frames);
    sf_close(file);
    if (got != kFrames)
    {
      state.SkipWithError("short read");
      return;
    }
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

const bool kRegistered = [] {
  for (const SBenchFormat& f : kBenchFormats)
  {
    const std::string ours = std::string(f.container[0] == 'W' ? "BM_ReadWAV/" : "BM_ReadAIFF/") + f.name;
    const std::string baseline = std::string("BM_SndfileRead/") + (f.container[0] == 'W' ? "wav_" : "aiff_") + f.name;
    benchmark::RegisterBenchmark(ours.c_str(), ReadOurs, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(baseline.c_str(), ReadSndfile, &f)->Unit(benchmark::kMillisecond);
  }
  return true;
}();
} // namespace
