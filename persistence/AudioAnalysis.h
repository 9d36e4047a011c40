#pragma once
// Analysis of a WAV or AIFF file into an averaged spectrum, as a live capture
// would take it, and the exports made from it. The file is streamed through
// the analyser block by block, so memory stays the same whatever its length.
//
// These operations only read the file and return their results: the caller
// commits them (under its DSP lock) when they succeed. UI thread: a long file
// keeps the caller busy for the time its analysis takes.

#include "engine/MFFT.h"
#include "persistence/ByteSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The plug-in's analyser configuration for file analysis.
struct SAudioAnalysisSettings
{
  int mFFTSize = 16384;
  int mOctaveCode = 3;
  int mAnalyserMode = 0;
};

enum class EAudioAnalysisResult
{
  kSuccess,
  kCorruptOrUnsupported, // cannot be opened, not WAV/AIFF, or any reader failure
  kTooManyChannels,      // more than 2 channels
  kNoFrames,             // no analysis frame or no band could be computed
};

// "Success!", "Error: file corrupt or unsupported!", "Error: channel count > 2!",
// "Error: no frames detected!".
const char* AudioAnalysisMessage(EAudioAnalysisResult result);

struct SAudioAnalysis
{
  EAudioAnalysisResult mResult = EAudioAnalysisResult::kCorruptOrUnsupported;
  std::unique_ptr<CMFFT> mAnalyser; // set only on kSuccess
  double mSampleRate = 0.0;         // the file's rate, which the analyser runs at
  uint16_t mNumChannels = 0;
  uint64_t mFramesFed = 0;          // frames that went into the analyser
};

// Analyses the file whose bytes the source holds from its current position
// (first bytes "RIFF" or "FORM"). A file of at least N frames is fed once;
// a shorter one is fed whole again and again until N frames have gone in.
SAudioAnalysis AnalyseAudio(IByteSource& src, const SAudioAnalysisSettings& settings);
// The same for the file at a UTF-8 path.
SAudioAnalysis AnalyseAudioFile(const std::string& utf8Path, const SAudioAnalysisSettings& settings);

// Band magnitudes of an analysed spectrum for `bandsPerOctave` bands from
// 10 Hz to 22050 Hz. Bands the file's rate cannot reach take the value of the
// nearest computed band below. False (magnitudes all zero) when not one band
// could be computed.
bool AnalysedBandMagnitudes(CMFFT& analyser, double sampleRate, int bandsPerOctave,
                            std::vector<double>& magnitudes);

// The whole job of the audio-file loaders: analysis and band magnitudes of
// the fingerprint layout (`bandsPerOctave`, 67 bands for 6). `magnitudes` is
// written only on kSuccess.
EAudioAnalysisResult AudioFileToBandMagnitudes(const std::string& utf8Path, const SAudioAnalysisSettings& settings,
                                               int bandsPerOctave, std::vector<double>& magnitudes);

// Writes the analysed spectrum as C source of a reference-data record: five
// rows for 1, 3, 6, 12 and 24 bands per octave. The source name goes into a
// comment with every control character removed. False when the file cannot
// be written (then nothing is left at outputPath).
bool ExportReferenceDataCpp(const std::string& outputPath, std::string sourceName, CMFFT& analyser,
                            double sampleRate);

// Analyses the audio file and writes "<folder><base>.vlx", ".ref" and ".cpp"
// beside it. True only when the analysis succeeded and all three files were
// written; `result` tells how the analysis ended.
bool ConvertAudioFileToDataFiles(const std::string& utf8Path, const SAudioAnalysisSettings& settings,
                                 EAudioAnalysisResult& result);

// The three output paths: the audio path without its extension, plus suffix.
std::string SiblingPath(const std::string& path, const char* extension);

// Text for a C comment: the input without control characters.
std::string StripControlCharacters(std::string text);
