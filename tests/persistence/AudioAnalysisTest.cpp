/*
 * Checks the streamed audio analysis against an oracle that decodes the whole file into memory and
 * feeds a CMFFT in one call. It also covers result codes and messages, the analyser's level scale,
 * how far short files are fed, band magnitudes, UTF-8 and missing paths, band values at low sample
 * rates, the three files a conversion writes, locale-independent number text and sibling-path
 * naming. Test audio is built as bytes by the fixtures and analysed from memory, or first written
 * into a TempFolder when the entry point under test takes a path.
 */
#include "persistence/AudioAnalysis.h"

#include "engine/Bands.h"
#include "persistence/AudioFileReader.h"
#include "persistence/AudioFixtures.h"
#include "persistence/CurveFile.h"
#include "persistence/TempFolder.h"
#include "support/TestLocales.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

using namespace fixtures;
namespace fs = std::filesystem;

namespace
{
constexpr double kPi = 3.14159265358979323846;
// The oracle sets its FFT size to this value and reads back kN averaged entries, so the streamed
// analysis must use the same length for the exact comparisons to hold.
constexpr int kN = 16384;

// A 32-bit float WAV of `frames` frames; sample(i, c) gives the values.
template <typename F>
Bytes FloatWav(uint32_t rate, uint16_t channels, uint32_t frames, F sample)
{
  // Tag 3 is the WAV IEEE-float format, matching the 32-bit samples written below.
  SWavLayout s;
  s.tag = 3;
  s.bits = 32;
  s.rate = rate;
  s.channels = channels;
  Bytes samples;
  samples.reserve(size_t(frames) * channels * 4);
  // Samples are interleaved frame by frame, one little-endian float per channel, so a frame is
  // channels × 4 bytes.
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c)
      LE32(samples, std::bit_cast<uint32_t>(float(sample(i, c))));
  return Wav(s, samples);
}

Bytes Noise(uint32_t rate, uint16_t channels, uint32_t frames)
{
  // A fixed seed makes the noise identical on every run. Each call advances the generator once, so
  // channels get different values. The top 24 bits give [0, 1), which maps to [-0.4, 0.4).
  uint32_t state = 12345;
  return FloatWav(rate, channels, frames, [&](uint32_t, uint16_t) {
    state = state * 1664525u + 1013904223u;
    return (double(state >> 8) / double(1u << 24) - 0.5) * 0.8;
  });
}

void WriteFile(const fs::path& path, const Bytes& b)
{
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before any test opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

SAudioAnalysis Analyse(const Bytes& file)
{
  CSpanSource src(file);
  return AnalyseAudio(src, SAudioAnalysisSettings{});
}

// The oracle: the whole file decoded into memory and fed in one call.
std::vector<double> WholeFileSpectrum(const Bytes& file)
{
  CAudioFileReader reader;
  CSpanSource src(file);
  EXPECT_EQ(reader.ReadAudio(src), kAudioReadOK);
  const uint32_t frames = reader.GetFrames();
  std::vector<std::vector<double>> channels;
  std::vector<double*> ptrs;
  for (uint32_t c = 0; c < reader.GetNumChannels(); ++c)
  {
    // The samples are copied into doubles because the analyser's Feed takes double pointers.
    const float* data = reader.GetChannelData(c, false);
    channels.emplace_back(data, data + frames);
  }
  for (auto& c : channels)
    ptrs.push_back(c.data());
  CMFFT analyser;
  analyser.SetNumInputChannels(reader.GetNumChannels());
  analyser.SetNumOutputChannels(reader.GetNumChannels());
  analyser.SetSampleRate(reader.GetSampleRate());
  analyser.SetParam(kMFFTParamFFTSize, kN);
  analyser.SetParam(kMFFTParamOctaveCode, 3);
  analyser.SetParam(kMFFTParamMode, 0);
  // All frames go in a single call. The streamed analysis must reproduce this result however it
  // splits its blocks.
  analyser.Feed(ptrs.data(), nullptr, int(frames));
  const double* average = analyser.GetBuffer(kMFFTBufAverage);
  return std::vector<double>(average, average + kN);
}

TEST(AudioAnalysis, StreamedEqualsWholeFileAnalysis)
{
  // Not a multiple of the feed block, several analysis frames.
  const Bytes file = Noise(44100, 2, 3 * kN + 1234);
  SAudioAnalysis analysis = Analyse(file);
  ASSERT_EQ(analysis.mResult, EAudioAnalysisResult::kSuccess);
  EXPECT_EQ(analysis.mFramesFed, uint64_t(3 * kN + 1234));
  const double* average = analysis.mAnalyser->GetBuffer(kMFFTBufAverage);
  // This is exact equality, not a tolerance: block-wise feeding must give bit-identical averages.
  EXPECT_EQ(std::vector<double>(average, average + kN), WholeFileSpectrum(file));
}

TEST(AudioAnalysis, BinCentredSineGivesItsLevel)
{
  // Bin 743 of the N bins spanning 0 .. 22050 Hz: about 1000 Hz.
  const int bin = 743;
  const double amplitude = 0.5;
  // The bin width is 44100 / (2 × 16384) ≈ 1.3458 Hz, so bin 743 sits at about 999.95 Hz, exactly
  // on a bin centre.
  const double freq = bin * 44100.0 / (2.0 * kN);
  const Bytes file = FloatWav(44100, 1, 4 * kN, [&](uint32_t i, uint16_t) {
    return amplitude * std::sin(2.0 * kPi * freq * i / 44100.0);
  });
  TempFolder temp;
  const fs::path path = temp.Path() / "sine.wav";
  WriteFile(path, file);

  SAudioAnalysis analysis = AnalyseAudioFile(path.string(), SAudioAnalysisSettings{});
  ASSERT_EQ(analysis.mResult, EAudioAnalysisResult::kSuccess);
  // The analyser's scale: a bin-centred sine of amplitude A reads 1.256 A in
  // every whole frame (the first frame starts from silence, so the average
  // is lower; the max-hold shows the whole-frame level).
  EXPECT_NEAR(analysis.mAnalyser->GetBuffer(kMFFTBufMaxHold)[bin], 1.256 * amplitude, 0.01 * amplitude);

  std::vector<double> bands;
  // With 6 passed here and to GetBandFrequencies, the band range from 10 to 22050 Hz yields the 67
  // bands asserted below.
  ASSERT_EQ(AudioFileToBandMagnitudes(path.string(), SAudioAnalysisSettings{}, 6, bands),
            EAudioAnalysisResult::kSuccess);
  ASSERT_EQ(bands.size(), 67u);
  // The oracle band value: the mean of the whole-file spectrum over the band.
  std::vector<double> centres(67), expected(67);
  GetBandFrequencies(centres.data(), 6, 10.0, 22050.0);
  const std::vector<double> spectrum = WholeFileSpectrum(file);
  ASSERT_TRUE(SpectrumToDefinedBands(spectrum.data(), kN, centres.data(), 67, expected.data(), 44100.0));
  // The path-based band call must match the oracle spectrum reduced by the same band routine,
  // value for value.
  EXPECT_EQ(bands, expected);
  const auto loudest = std::max_element(bands.begin(), bands.end()) - bands.begin();
  // The loudest band is one of the two whose span holds the sine.
  EXPECT_LT(std::abs(std::log2(centres[size_t(loudest)] / freq)), 1.0 / 6.0);
}

TEST(AudioAnalysis, ShortFilesAreFedUntilOneFrameCompletes)
{
  const struct
  {
    uint32_t frames;
    uint64_t fed;
  } cases[] = {{1000, 17000}, {5000, 20000}, {kN, uint64_t(kN)}, {1, uint64_t(kN)}};
  for (const auto& c : cases)
  {
    SAudioAnalysis analysis = Analyse(Noise(48000, 1, c.frames));
    ASSERT_EQ(analysis.mResult, EAudioAnalysisResult::kSuccess) << c.frames;
    EXPECT_EQ(analysis.mFramesFed, c.fed) << c.frames;
  }
}

TEST(AudioAnalysis, ResultTable)
{
  using enum EAudioAnalysisResult;
  Bytes aiffInsideWav = Aiff(SAiffLayout{}, Bytes(400, 0x10));
  // The NaN sits at frame 2 × kN, past the first analysis frame, so a bad sample must be rejected
  // wherever it appears, not only at the start.
  const struct
  {
    const char* name;
    Bytes file;
    EAudioAnalysisResult result;
  } cases[] = {
    {"stereo", Noise(44100, 2, 100), kSuccess},
    {"aiff", aiffInsideWav, kSuccess},
    {"three_channels", Noise(44100, 3, 100), kTooManyChannels},
    {"empty_data", Noise(44100, 2, 0), kNoFrames},
    {"not_audio", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}, kCorruptOrUnsupported},
    {"empty", Bytes{}, kCorruptOrUnsupported},
    {"nan_sample", FloatWav(44100, 1, 3 * kN, [](uint32_t i, uint16_t) { return i == 2 * kN ? NAN : 0.1; }),
     kCorruptOrUnsupported},
  };
  for (const auto& c : cases)
  {
    SAudioAnalysis analysis = Analyse(c.file);
    EXPECT_EQ(analysis.mResult, c.result) << c.name;
    // An analyser is handed back only on success, never with an error result.
    EXPECT_EQ(analysis.mAnalyser != nullptr, c.result == kSuccess) << c.name;
  }
  EXPECT_STREQ(AudioAnalysisMessage(kSuccess), "Success!");
  EXPECT_STREQ(AudioAnalysisMessage(kCorruptOrUnsupported), "Error: file corrupt or unsupported!");
  EXPECT_STREQ(AudioAnalysisMessage(kTooManyChannels), "Error: channel count > 2!");
  EXPECT_STREQ(AudioAnalysisMessage(kNoFrames), "Error: no frames detected!");
}

// Names outside ASCII open like every other file; the first bytes, not the
// extension, decide the format.
TEST(AudioAnalysis, OpensUtf8PathsAndMissingFilesFail)
{
  TempFolder temp;
  // The content is AIFF despite the .wav name, and the name is outside ASCII.
  const fs::path path = temp.Path() / "Ärger – 音.wav";
  WriteFile(path, Aiff(SAiffLayout{}, Bytes(400, 0x10)));
  std::vector<double> bands;
  EXPECT_EQ(AudioFileToBandMagnitudes(path.string(), SAudioAnalysisSettings{}, 6, bands),
            EAudioAnalysisResult::kSuccess);
  // A failed call must leave the caller's vector exactly as it was.
  std::vector<double> untouched = {1.0};
  EXPECT_EQ(AudioFileToBandMagnitudes((temp.Path() / "missing.wav").string(), SAudioAnalysisSettings{}, 6, untouched),
            EAudioAnalysisResult::kCorruptOrUnsupported);
  EXPECT_EQ(AudioFileToBandMagnitudes("", SAudioAnalysisSettings{}, 6, untouched),
            EAudioAnalysisResult::kCorruptOrUnsupported);
  EXPECT_EQ(untouched, std::vector<double>{1.0});
}

// At rates below 40960 Hz the top bands lie above half the rate; they must
// still hold defined values, those of the nearest band below.
TEST(AudioAnalysis, LowRateFilesGiveEveryBandAValue)
{
  TempFolder temp;
  const fs::path path = temp.Path() / "low.wav";
  WriteFile(path, Noise(8000, 1, 2 * kN));
  // Pre-filling with NaN makes any band the call fails to set show up in the isfinite check.
  std::vector<double> bands(67, std::nan(""));
  ASSERT_EQ(AudioFileToBandMagnitudes(path.string(), SAudioAnalysisSettings{}, 6, bands),
            EAudioAnalysisResult::kSuccess);
  ASSERT_EQ(bands.size(), 67u);
  for (double b : bands)
    EXPECT_TRUE(std::isfinite(b) && b > 0.0);
  // At 8000 Hz the top bands lie above half the rate, and the test expects band 66 to repeat band
  // 60's value.
  EXPECT_EQ(bands[66], bands[60]);
}

TEST(AudioAnalysis, ConvertWritesFingerprintReferenceAndSource)
{
  TempFolder temp;
  // A file name with a line break must not break out of the comment.
  const fs::path audio = temp.Path() / "take\n#error injected.wav";
  WriteFile(audio, Noise(44100, 2, kN + 10));
  EAudioAnalysisResult result = EAudioAnalysisResult::kNoFrames;
  ASSERT_TRUE(ConvertAudioFileToDataFiles(audio.string(), SAudioAnalysisSettings{}, result));
  EXPECT_EQ(result, EAudioAnalysisResult::kSuccess);

  // The data files share the audio file's name with its extension replaced.
  const std::string base = (temp.Path() / "take\n#error injected").string();
  SCurve curve;
  ASSERT_EQ(ReadCurveFile(base + ".vlx", ECurveFileKind::kFingerprint, 67, curve), ECurveFileResult::kOK);
  EXPECT_EQ(curve.mFreq.back(), 22000.0);
  ASSERT_EQ(ReadCurveFile(base + ".ref", ECurveFileKind::kReference, 67, curve), ECurveFileResult::kOK);

  const std::string source = ReadText(base + ".cpp");
  std::istringstream lines(source);
  std::vector<std::string> text;
  for (std::string line; std::getline(lines, line);)
    text.push_back(line);
  // The expected layout has eleven lines: two comment lines, the declaration, the opening brace,
  // the count line, five band rows and the closing line.
  ASSERT_EQ(text.size(), 11u);
  EXPECT_EQ(text[0], "// Filename     : " + StripControlCharacters(audio.string()));
  EXPECT_EQ(text[0].find('\n'), std::string::npos);
  EXPECT_TRUE(std::regex_match(text[1], std::regex(R"(// Creation     : \d\d\.\d\d\.\d{4} \d\d\.\d\d)"))) << text[1];
  EXPECT_EQ(text[2], "SEPCREFDATA2 ref_xxx =");
  EXPECT_EQ(text[3], "{");
  EXPECT_EQ(text[4], "\t3,");
  EXPECT_EQ(text[5].rfind("\t0, 12, {10.0 ,20.0 ,40.0 ,", 0), 0u);
  EXPECT_NE(text[5].find("20480.0 },{"), std::string::npos);
  EXPECT_EQ(text[5].back(), ',');
  // Every row: index, count, the centres with one decimal and the linear
  // magnitudes with six, each followed by a blank and separated by commas.
  const std::regex row(R"(\t\d, (\d+), \{(\d+\.\d ,)*\d+\.\d \},\{(\d+\.\d{6} ,)*\d+\.\d{6} \},?)");
  const int counts[] = {12, 34, 67, 133, 265};
  for (int r = 0; r < 5; ++r)
  {
    const std::string& line = text[size_t(5 + r)];
    EXPECT_TRUE(std::regex_match(line, row)) << line.substr(0, 80);
    // Each row has two commas after the index and count, count − 1 between centres, one between
    // the braces and count − 1 between magnitudes, plus a trailing comma on all but the last row.
    // For row 0 that is 2 + 11 + 1 + 11 + 1 = 26.
    const long commas = 2 + (counts[r] - 1) + 1 + (counts[r] - 1) + (r < 4 ? 1 : 0);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), commas) << r;
  }
  EXPECT_EQ(text[6].rfind("\t1, 34, {", 0), 0u);
  EXPECT_EQ(text[9].rfind("\t4, 265, {", 0), 0u);
  EXPECT_EQ(text[9].back(), '}');
  EXPECT_EQ(text[10], "};");
}

TEST(AudioAnalysis, SourceNumbersIgnoreTheHostLocale)
{
  // Under a comma-decimal locale, stream formatting would print 10.0 as "10,0", which the second
  // check rejects.
  ScopedCommaLocale comma;
  if (!comma.Active())
    GTEST_SKIP() << "no comma locale available";
  SAudioAnalysis analysis = Analyse(Noise(44100, 1, kN));
  ASSERT_EQ(analysis.mResult, EAudioAnalysisResult::kSuccess);
  TempFolder temp;
  const fs::path out = temp.Path() / "ref.cpp";
  ASSERT_TRUE(ExportReferenceDataCpp(out.string(), "x.wav", *analysis.mAnalyser, analysis.mSampleRate));
  const std::string text = ReadText(out);
  EXPECT_NE(text.find("{10.0 ,"), std::string::npos);
  EXPECT_EQ(text.find("10,0"), std::string::npos);
}

TEST(AudioAnalysis, SiblingPaths)
{
  // Only the last extension is replaced, and the dot in the folder name "b.c" is left alone. A
  // name without an extension gains one.
  EXPECT_EQ(SiblingPath("/a/b.c/take.wav", ".vlx"), "/a/b.c/take.vlx");
  EXPECT_EQ(SiblingPath("/a/b.c/take", ".ref"), "/a/b.c/take.ref");
  EXPECT_EQ(SiblingPath("C:\\x\\mix.aiff", ".cpp"), "C:\\x\\mix.cpp");
  // A path of over 700 characters must come back whole, with only its four-character extension
  // changed.
  const std::string longName = "/" + std::string(400, 'a') + "/" + std::string(300, 'b') + ".wav";
  EXPECT_EQ(SiblingPath(longName, ".vlx"), longName.substr(0, longName.size() - 4) + ".vlx");
}
} // namespace
