/*
 * Decodes an audio stream, feeds it through a CMFFT analyser, turns the averaged spectrum into
 * band magnitudes and writes them as data files beside the source. AnalyseAudio runs header
 * parsing, a channel check, analyser setup, feeding and a frame-ready check, and hands back the
 * analyser inside SAudioAnalysis only on success; the band and export functions need that
 * analyser. Long files are fed in 4096-frame blocks and files shorter than the FFT size from one
 * whole-file buffer repeated, so memory stays bounded.
 */
#include "persistence/AudioAnalysis.h"

#include "engine/Bands.h"
#include "persistence/AtomicFile.h"
#include "persistence/AudioFileReader.h"
#include "persistence/CurveFile.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <new>

namespace
{
// Frames decoded and fed per step: bounded memory for any file length.
constexpr uint32_t kFeedFrames = 4096;

// Planar float and double buffers of one feed step.
struct SFeedBuffers
{
  SFeedBuffers(unsigned channels, size_t frames)
    : floats(channels, std::vector<float>(frames)), doubles(channels, std::vector<double>(frames))
  {
    // The pointers are taken once the vectors are sized; nothing resizes them later, so they stay
    // valid while the buffers live.
    for (unsigned c = 0; c < channels; ++c)
    {
      floatPtrs.push_back(floats[c].data());
      doublePtrs.push_back(doubles[c].data());
    }
  }
  void Widen(uint64_t from, uint32_t n)
  {
    for (size_t c = 0; c < floats.size(); ++c)
      std::copy_n(floats[c].data() + from, n, doubles[c].data());
  }
  std::vector<std::vector<float>> floats;
  std::vector<std::vector<double>> doubles;
  std::vector<float*> floatPtrs;
  std::vector<double*> doublePtrs;
};

std::unique_ptr<CMFFT> MakeAnalyser(const SAudioStreamInfo& info, const SAudioAnalysisSettings& settings)
{
  auto analyser = std::make_unique<CMFFT>();
  analyser->SetNumInputChannels(info.mNumChannels);
  analyser->SetNumOutputChannels(info.mNumChannels);
  analyser->SetSampleRate(info.mSampleRate);
  analyser->SetParam(kMFFTParamFFTSize, settings.mFFTSize);
  analyser->SetParam(kMFFTParamOctaveCode, settings.mOctaveCode);
  analyser->SetParam(kMFFTParamMode, settings.mAnalyserMode);
  return analyser;
}

// A file of N frames or more: one pass, block by block.
bool FeedOnce(IByteSource& src, const SAudioStreamInfo& info, CMFFT& analyser, uint64_t& fed)
{
  CAudioDecoder decoder(src, info);
  SFeedBuffers buffers(info.mNumChannels, kFeedFrames);
  for (uint32_t done = 0; done < info.mFrames;)
  {
    // The last block is shorter: 10000 frames go in as 4096, 4096 and 1808.
    const uint32_t n = std::min(kFeedFrames, info.mFrames - done);
    if (decoder.Decode(buffers.floatPtrs.data(), 0, n) != kAudioReadOK)
      return false;
    buffers.Widen(0, n);
    analyser.Feed(buffers.doublePtrs.data(), nullptr, int(n));
    done += n;
    fed += n;
  }
  return true;
}

// A file shorter than N frames (so small): decoded once, then fed whole
// until at least N frames have gone in.
bool FeedRepeated(IByteSource& src, const SAudioStreamInfo& info, CMFFT& analyser, int fftSize, uint64_t& fed)
{
  CAudioDecoder decoder(src, info);
  SFeedBuffers file(info.mNumChannels, info.mFrames);
  if (decoder.Decode(file.floatPtrs.data(), 0, info.mFrames) != kAudioReadOK)
    return false;
  file.Widen(0, info.mFrames);
  // 1000 frames with FFT size 4096 feed five times, 5000 frames in all.
  for (int64_t remaining = fftSize; remaining > 0; remaining -= info.mFrames)
  {
    analyser.Feed(file.doublePtrs.data(), nullptr, int(info.mFrames));
    fed += info.mFrames;
  }
  return true;
}

void AppendFixed(std::string& out, double value, int decimals)
{
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec == std::errc())
    out.append(buffer, end);
  else
    out += "0";
}

void AppendTwoDigits(std::string& out, int value)
{
  if (value < 10)
    out += '0';
  out += std::to_string(value);
}
} // namespace

const char* AudioAnalysisMessage(EAudioAnalysisResult result)
{
  switch (result)
  {
    case EAudioAnalysisResult::kSuccess: return "Success!";
    case EAudioAnalysisResult::kTooManyChannels: return "Error: channel count > 2!";
    case EAudioAnalysisResult::kNoFrames: return "Error: no frames detected!";
    // This case and any value outside the enumeration share the final message.
    case EAudioAnalysisResult::kCorruptOrUnsupported: break;
  }
  return "Error: file corrupt or unsupported!";
}

SAudioAnalysis AnalyseAudio(IByteSource& src, const SAudioAnalysisSettings& settings)
{
  SAudioAnalysis analysis;
  SAudioStreamInfo info;
  if (ParseAudioHeader(src, info) != kAudioReadOK)
    return analysis;
  if (info.mNumChannels > 2)
  {
    analysis.mResult = EAudioAnalysisResult::kTooManyChannels;
    return analysis;
  }
  try
  {
    std::unique_ptr<CMFFT> analyser = MakeAnalyser(info, settings);
    // The FFT size is read back from the analyser, not taken from the settings.
    const int fftSize = int(analyser->GetValue(kMFFTValueFFTSize));
    bool ok = true;
    // With zero frames neither feed runs and the frame-ready check decides.
    if (info.mFrames >= uint32_t(fftSize))
      ok = FeedOnce(src, info, *analyser, analysis.mFramesFed);
    else if (info.mFrames > 0)
      ok = FeedRepeated(src, info, *analyser, fftSize, analysis.mFramesFed);
    if (!ok)
      return analysis;
    // Set before the frame check, so a kNoFrames result still carries rate and channel count.
    analysis.mSampleRate = info.mSampleRate;
    analysis.mNumChannels = info.mNumChannels;
    if (analyser->GetValue(kMFFTValueFrameReady) == 0.0)
    {
      analysis.mResult = EAudioAnalysisResult::kNoFrames;
      return analysis;
    }
    analysis.mAnalyser = std::move(analyser);
    analysis.mResult = EAudioAnalysisResult::kSuccess;
  }
  catch (const std::bad_alloc&)
  {
    // Only allocation failure is caught; other exceptions propagate.
    analysis.mResult = EAudioAnalysisResult::kCorruptOrUnsupported;
  }
  return analysis;
}

SAudioAnalysis AnalyseAudioFile(const std::string& utf8Path, const SAudioAnalysisSettings& settings)
{
  CFileSource file(utf8Path);
  if (!file.IsOpen())
    return {};
  return AnalyseAudio(file, settings);
}

bool AnalysedBandMagnitudes(CMFFT& analyser, double sampleRate, int bandsPerOctave,
                            std::vector<double>& magnitudes)
{
  const int count = GetNumBands(bandsPerOctave, kFingerprintLowHz, kFingerprintHighHz);
  // At least one element, so data() is usable when the band count is zero or negative.
  std::vector<double> centres(size_t(std::max(count, 1)));
  GetBandFrequencies(centres.data(), bandsPerOctave, kFingerprintLowHz, kFingerprintHighHz);
  // Sized before the early return, so on failure the caller still gets count zeros.
  magnitudes.assign(size_t(std::max(count, 0)), 0.0);
  const double* spectrum = analyser.GetBuffer(kMFFTBufAverage);
  const int bins = int(analyser.GetValue(kMFFTValueFFTSize));
  if (count < 1 || !spectrum)
    return false;
  return SpectrumToDefinedBands(spectrum, bins, centres.data(), count, magnitudes.data(), sampleRate);
}

EAudioAnalysisResult AudioFileToBandMagnitudes(const std::string& utf8Path, const SAudioAnalysisSettings& settings,
                                               int bandsPerOctave, std::vector<double>& magnitudes)
{
  SAudioAnalysis analysis = AnalyseAudioFile(utf8Path, settings);
  // magnitudes changes only on success; a band failure is reported as kNoFrames.
  if (analysis.mResult != EAudioAnalysisResult::kSuccess)
    return analysis.mResult;
  std::vector<double> bands;
  if (!AnalysedBandMagnitudes(*analysis.mAnalyser, analysis.mSampleRate, bandsPerOctave, bands))
    return EAudioAnalysisResult::kNoFrames;
  magnitudes = std::move(bands);
  return EAudioAnalysisResult::kSuccess;
}

std::string StripControlCharacters(std::string text)
{
  // Removing bytes below 0x20 and DEL keeps the name on one generated comment line; the unsigned
  // cast keeps UTF-8 bytes.
  std::erase_if(text, [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
  return text;
}

bool ExportReferenceDataCpp(const std::string& outputPath, std::string sourceName, CMFFT& analyser,
                            double sampleRate)
{
  const std::string name = StripControlCharacters(std::move(sourceName));
  std::string text;
  text += "// Filename     : ";
  text += name;
  text += '\n';

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  text += "// Creation     : ";
  AppendTwoDigits(text, local.tm_mday);
  text += '.';
  AppendTwoDigits(text, local.tm_mon + 1);
  text += '.';
  text += std::to_string(local.tm_year + 1900);
  text += ' ';
  AppendTwoDigits(text, local.tm_hour);
  text += '.';
  AppendTwoDigits(text, local.tm_min);
  text += "\nSEPCREFDATA2 ref_xxx =\n{\n\t3,\n";

  // One row per density in bands per octave: row index, band count, centres to one decimal,
  // magnitudes to six.
  const int densities[] = {1, 3, 6, 12, 24};
  for (int row = 0; row < 5; ++row)
  {
    const int k = densities[row];
    const int count = GetNumBands(k, kFingerprintLowHz, kFingerprintHighHz);
    std::vector<double> centres(size_t(std::max(count, 1)));
    GetBandFrequencies(centres.data(), k, kFingerprintLowHz, kFingerprintHighHz);
    std::vector<double> magnitudes;
    // magnitudes always ends with count entries, zeros when bands fail, so the loops stay in
    // range.
    AnalysedBandMagnitudes(analyser, sampleRate, k, magnitudes);
    text += '\t';
    text += std::to_string(row);
    text += ", ";
    text += std::to_string(count);
    text += ", {";
    for (int i = 0; i < count; ++i)
    {
      AppendFixed(text, centres[size_t(i)], 1);
      text += i + 1 < count ? " ," : " ";
    }
    text += "},{";
    for (int i = 0; i < count; ++i)
    {
      AppendFixed(text, magnitudes[size_t(i)], 6);
      text += i + 1 < count ? " ," : " ";
    }
    text += "}";
    // Rows 0 to 3 end with a comma, the last row does not.
    if (row < 4)
      text += ",";
    text += "\n";
  }
  text += "};\n";
  return WriteFileAtomically(outputPath, text);
}

std::string SiblingPath(const std::string& path, const char* extension)
{
  // Drops what FileExtension returns for the path and appends the new extension.
  return path.substr(0, path.size() - FileExtension(path).size()) + extension;
}

bool ConvertAudioFileToDataFiles(const std::string& utf8Path, const SAudioAnalysisSettings& settings,
                                 EAudioAnalysisResult& result)
{
  // An empty path reports corrupt or unsupported without opening anything.
  result = EAudioAnalysisResult::kCorruptOrUnsupported;
  if (utf8Path.empty())
    return false;
  SAudioAnalysis analysis = AnalyseAudioFile(utf8Path, settings);
  result = analysis.mResult;
  if (result != EAudioAnalysisResult::kSuccess)
    return false;
  CMFFT& analyser = *analysis.mAnalyser;

  // The analyser's own band layout and centres, with the fingerprint's
  // magnitudes.
  SCurve curve;
  SCurve::Resize(&curve, int(analyser.GetValue(kMFFTValueNumBands)));
  const double* freqs = analyser.GetBuffer(kMFFTBufBandFreqs);
  std::vector<double> magnitudes;
  AnalysedBandMagnitudes(analyser, analysis.mSampleRate, kFingerprintBandsPerOctave, magnitudes);
  // Entries with no matching magnitude, or every centre when the analyser has no band buffer,
  // become 0.
  for (int i = 0; i < curve.mCount; ++i)
  {
    curve.mFreq[size_t(i)] = freqs ? freqs[i] : 0.0;
    curve.mMag[size_t(i)] = size_t(i) < magnitudes.size() ? magnitudes[size_t(i)] : 0.0;
  }

  // All three writes run even if an earlier one fails; true only when each succeeded. The .cpp
  // file records the full source path.
  const bool fingerprint = WriteFingerprintFile(SiblingPath(utf8Path, ".vlx"), curve);
  const bool reference = WriteReferenceFile(SiblingPath(utf8Path, ".ref"), curve);
  const bool source = ExportReferenceDataCpp(SiblingPath(utf8Path, ".cpp"), utf8Path, analyser,
                                             analysis.mSampleRate);
  return fingerprint && reference && source;
}
