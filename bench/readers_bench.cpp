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
// Every generated file holds kFrames = 10 * 44100 = 441000 frames of kChannels interleaved
// samples, and both readers check for exactly that count.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr sf_count_t kFrames = 10 * kRate;

// One row of the format table: container picks the file extension in Path and the benchmark-name
// prefix, name is the suffix, and sndfileFormat is what libsndfile writes.
struct SBenchFormat
{
  const char* container; // "WAV" or "AIFF"
  const char* name;
  int sndfileFormat;
};

// Ten formats, five per container; each row yields one file and two registered benchmarks. Names
// such as s16 repeat across containers, but the extensions differ, so the paths stay distinct.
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
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder; if it fails the
  // constructor returns with mFolder empty and no files written, and every read benchmark then
  // skips with an error.
  CBenchFiles()
  {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return;
    mFolder = pattern;
    std::vector<float> noise(size_t(kFrames) * kChannels);
    // A fixed seed gives the same noise in every run; samples stay within ±0.9, and the one buffer
    // is written into all ten files.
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
      // A format libsndfile will not open for writing is skipped; its benchmarks then fail on open
      // or read and report an error instead of a time.
      SNDFILE* file = sf_open(Path(f).c_str(), SFM_WRITE, &info);
      if (!file)
        continue;
      sf_writef_float(file, noise.data(), kFrames);
      sf_close(file);
    }
  }
  // Runs at program exit for the function-local static in Files, removing the folder and every
  // file in it; errors are ignored.
  ~CBenchFiles()
  {
    std::error_code ignored;
    if (!mFolder.empty())
      fs::remove_all(mFolder, ignored);
  }
  std::string Path(const SBenchFormat& f) const
  {
    // The extension comes from the container's first letter: {"AIFF", "s24"} gives
    // <folder>/s24.aiff, {"WAV", "s24"} gives <folder>/s24.wav.
    return (mFolder / (std::string(f.name) + (f.container[0] == 'W' ? ".wav" : ".aiff"))).string();
  }

private:
  fs::path mFolder;
};

// The files are written on the first call, during the first benchmark's setup rather than at
// program start, and are shared by every later benchmark.
const CBenchFiles& Files()
{
  static const CBenchFiles files;
  return files;
}

void ReadOurs(benchmark::State& state, const SBenchFormat* f)
{
  const std::string path = Files().Path(*f);
  // A fresh reader per iteration puts its allocation inside the timed loop, matching the per-read
  // buffer in ReadSndfile.
  for (auto _ : state)
  {
    CAudioFileReader reader;
    // A read that succeeds but yields a frame count other than 441000 also counts as a failure, so
    // no time is reported for a short decode.
    if (reader.ReadAudioFile(path) != kAudioReadOK || reader.GetFrames() != kFrames)
    {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(reader.GetChannelData(0, false));
  }
  // Items are frames, so 5 iterations report 2,205,000 items and the rate is decoded frames per
  // second.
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
    // info.frames comes from the header read by sf_open; the result is compared with kFrames so
    // both readers reject the same short files.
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

// Runs during static initialisation and registers two benchmarks per table row, twenty in all,
// e.g. BM_ReadWAV/s16 and BM_SndfileRead/wav_s16. &f points into the static table, so it stays
// valid for every run.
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

// Audio-file analysis of 10 s and 60 s of stereo 44.1 kHz float audio
// (items = frames). peak_rss_growth_MB is the resident memory the analysis
// adds at its peak (VmHWM after a reset), measured once in a forked child
// with the heap trimmed first; streaming keeps it the same for both lengths.
#include "persistence/AudioAnalysis.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Writes the given number of seconds of stereo 32-bit float noise and returns its path; 60 gives
// 2,646,000 frames, about 20.2 MB of samples.
std::string WriteAnalysisFile(int seconds)
{
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-analysis-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : std::string());
  }();
  // Constructed after folder, so at exit it is destroyed first and can still read the path while
  // removing the folder.
  static struct SCleanup
  {
    ~SCleanup()
    {
      std::error_code ignored;
      if (!folder.empty())
        fs::remove_all(folder, ignored);
    }
  } cleanup;
  const std::string path = (folder / (std::to_string(seconds) + "s.wav")).string();
  // Both analysis benchmarks ask for the 10 s and 60 s files, so each length is generated only on
  // its first request.
  if (fs::exists(path))
    return path;
  const sf_count_t frames = sf_count_t(seconds) * kRate;
  std::vector<float> noise(size_t(frames) * kChannels);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-0.9f, 0.9f);
  for (float& x : noise)
    x = dist(rng);
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info))
  {
    sf_writef_float(file, noise.data(), frames);
    sf_close(file);
  }
  return path;
}

// The baseline: the whole file decoded into floats, copied into doubles and
// fed in one call, as an in-memory analysis does it.
bool AnalyseWholeFile(const std::string& path)
{
  CAudioFileReader reader;
  if (reader.ReadAudioFile(path) != kAudioReadOK)
    return false;
  // Each channel is copied from the reader's floats into its own double vector; the pointer array
  // is filled once all copies exist.
  std::vector<std::vector<double>> channels;
  std::vector<double*> ptrs;
  for (uint32_t c = 0; c < reader.GetNumChannels(); ++c)
  {
    const float* data = reader.GetChannelData(c, false);
    channels.emplace_back(data, data + reader.GetFrames());
  }
  for (auto& c : channels)
    ptrs.push_back(c.data());
  CMFFT analyser;
  analyser.SetNumInputChannels(reader.GetNumChannels());
  analyser.SetNumOutputChannels(reader.GetNumChannels());
  analyser.SetSampleRate(reader.GetSampleRate());
  analyser.SetParam(kMFFTParamFFTSize, 16384);
  analyser.SetParam(kMFFTParamOctaveCode, 3);
  // The whole file goes in as a single block, so the analyser sees every frame in one call.
  analyser.Feed(ptrs.data(), nullptr, int(reader.GetFrames()));
  benchmark::DoNotOptimize(analyser.GetBuffer(kMFFTBufAverage));
  return analyser.GetValue(kMFFTValueFrameReady) != 0.0;
}

bool AnalyseStreamed(const std::string& path)
{
  return AnalyseAudioFile(path, SAudioAnalysisSettings{}).mResult == EAudioAnalysisResult::kSuccess;
}

// VmHWM of this process in kB, or -1.
long PeakRssKB()
{
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status)
    return -1;
  char line[256];
  long kb = -1;
  // Reads line by line until one matches "VmHWM: <n> kB"; kb stays -1 when no line matches.
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
      break;
  std::fclose(status);
  return kb;
}

// Resets VmHWM to the current resident size.
bool ResetPeakRss()
{
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (!clear)
    return false;
  // fputs only fills the stdio buffer; the write reaches the kernel at fclose, so fclose's result
  // decides success as well.
  const bool ok = std::fputs("5", clear) >= 0;
  return (std::fclose(clear) == 0) && ok;
}

// Runs one analysis in a forked child, so earlier iterations do not inflate the peak, and returns
// the growth in MB, or -1.0 on any failure (the -1024 kB sentinel divided by 1024).
double PeakRssGrowthMB(const std::string& path, bool (*analyse)(const std::string&))
{
  int fds[2];
  if (pipe(fds) != 0)
    return -1.0;
  const pid_t child = fork();
  if (child == 0)
  {
    close(fds[0]);
    // Returning freed heap pages to the system before the reset keeps the baseline low, so memory
    // the analysis takes from the heap shows as growth.
    malloc_trim(0);
    const long before = ResetPeakRss() ? PeakRssKB() : -1;
    const bool ok = analyse(path);
    const long after = PeakRssKB();
    const long growthKB = (ok && before >= 0 && after >= 0) ? after - before : -1024;
    const ssize_t written = write(fds[1], &growthKB, sizeof growthKB);
    // _exit skips static destructors in the child, which would otherwise remove the shared
    // temporary folders while the parent still uses them.
    _exit(written == sizeof growthKB ? 0 : 1);
  }
  // Closing the parent's copy of the write end lets read see end of file if the child dies without
  // writing, leaving the sentinel.
  close(fds[1]);
  long growthKB = -1024;
  if (child < 0 || read(fds[0], &growthKB, sizeof growthKB) != sizeof growthKB)
    growthKB = -1024;
  close(fds[0]);
  if (child > 0)
    waitpid(child, nullptr, 0);
  return double(growthKB) / 1024.0;
}

void BM_ConvertWav2Capture(benchmark::State& state)
{
  const int seconds = int(state.range(0));
  const std::string path = WriteAnalysisFile(seconds);
  for (auto _ : state)
    if (!AnalyseStreamed(path))
    {
      state.SkipWithError("analysis failed");
      return;
    }
  state.SetItemsProcessed(state.iterations() * int64_t(seconds) * kRate);
  // Measured once after the timed loop, so the fork and the extra analysis add nothing to the
  // reported time.
  state.counters["peak_rss_growth_MB"] = PeakRssGrowthMB(path, AnalyseStreamed);
  // A 10 s file holds 3,528,000 bytes of samples, about 3.36 MB, plus the WAV header.
  state.counters["file_MB"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ConvertWav2Capture)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_ConvertWav2CaptureWholeFile(benchmark::State& state)
{
  const int seconds = int(state.range(0));
  const std::string path = WriteAnalysisFile(seconds);
  for (auto _ : state)
    if (!AnalyseWholeFile(path))
    {
      state.SkipWithError("analysis failed");
      return;
    }
  state.SetItemsProcessed(state.iterations() * int64_t(seconds) * kRate);
  state.counters["peak_rss_growth_MB"] = PeakRssGrowthMB(path, AnalyseWholeFile);
  state.counters["file_MB"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ConvertWav2CaptureWholeFile)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);
} // namespace
