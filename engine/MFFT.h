#pragma once
// The averaging spectrum analyser: sums its input channels and takes a real
// FFT of 2N samples every N samples (50 % overlap) with a 4-term
// Blackman-Harris window scaled to sum to 10^0.4, keeping per-bin linear
// magnitudes: the running average since the last reset, a max-hold, a
// decaying peak and an exponentially smoothed spectrum.
//
// Threads: construction, Set* and Init allocate and run on a set-up or UI
// thread; Feed, ProcessBlock and AnalyseFrame run on the audio thread and
// allocate nothing. The analyser has no lock: its owner keeps calls from
// overlapping.

#include "engine/FFT.h"
#include "engine/PluginProcessor.h"

#include <vector>

enum EMFFTParam : int
{
  kMFFTParamFFTSize = 0,
  kMFFTParamOctaveCode = 1,
  kMFFTParamMode = 2,
  kMFFTParamReset = 3,
};

enum EMFFTValue : int
{
  kMFFTValueOctaveCode = 1,
  kMFFTValueFFTSize = 5,
  kMFFTValueFrameReady = 9,
  kMFFTValueNumBands = 10,
};

enum EMFFTBuffer : int
{
  kMFFTBufAverage = 6, // 8 gives the same array
  kMFFTBufMaxHold = 7,
  kMFFTBufBandFreqs = 11,
  kMFFTBufBandsA = 12,
  kMFFTBufBandsB = 13,
};

class CMFFT final : public CPluginProcessor
{
public:
  // Largest N; larger sizes are clamped to it.
  static constexpr int kMaxFFTSize = 1 << 20;

  CMFFT();
  ~CMFFT() override;

  // Audio thread. Copies the first mNumInputChannels inputs to the outputs
  // (outputs may be nullptr), then analyses.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override;
  // Each of these rebuilds the analyser (Init) except SetNumOutputChannels.
  // Negative channel counts count as 0: the analyser then passes audio through
  // and analyses nothing.
  void SetNumInputChannels(int n) override;
  void SetNumOutputChannels(int n) override;
  void SetSampleRate(double sampleRate) override;
  int GetNumParams() const override { return 4; }
  // kMFFTParamFFTSize (rounded up to a power of two, at least 2),
  // kMFFTParamOctaveCode and kMFFTParamMode store the truncated value and run
  // Init. kMFFTParamReset clears the accumulated spectra and the input history,
  // so the next frame needs N new samples. Other indices do nothing.
  void SetParam(int index, double value) override;
  double GetParam(int index) const override;
  double GetValue(int index) const override;
  double* GetBuffer(int index) override;
  bool GetName(char* dst) const override;

  // Audio thread: as ProcessBlock, but computes no bands after each frame.
  void Feed(double** inputs, double** outputs, int nFrames) noexcept;

  // Frees and rebuilds every array for the current configuration.
  void Init();
  void FreeBuffers();
  // Audio thread: one analysis frame of the history.
  void AnalyseFrame() noexcept;
  // Audio thread: maps two spectra onto mBandsA and mBandsB by mMode.
  void UpdateBands() noexcept;

private:
  template <bool kWithBands>
  void Analyse(double** inputs, double** outputs, int nFrames) noexcept;
  void ClearAccumulation() noexcept;

  int mOctaveCode = 0;
  int mFFTSize = 4096; // N bins; a frame holds 2N samples
  int mMode = 0;
  int mFrameLength = 0;            // 2N
  std::vector<double> mWork;       // 2N + 2: the windowed frame, then its N + 1 complex bins
  std::vector<double> mWindow;     // 2N
  // Previous N channel-sum samples, then the incoming ones (2N). One array
  // whatever the channel count; empty with no input channel.
  std::vector<std::vector<double>> mHistory;
  int mNumHistory = 0; // input channels at the last Init
  int mFillPos = 0;                // samples in the second half of the history, 0 .. N - 1
  std::vector<double> mBandFreqs;  // mNumBands centres in Hz, the last one 22000
  std::vector<double> mMag, mMaxHold, mPeak, mAverage, mSmoothed, mSum; // N each
  int mFrameCount = 1;             // 1 + frames since Init or reset
  int mBandsPerOctave = 1;
  int mNumBands = 0;
  std::vector<double> mBandsA, mBandsB, mBandFreqsOut;
  int mFrameReady = 0;

  CComplexFFT mFFT;             // N-point complex transform of the frame
  std::vector<double> mSplitTw; // e^(+i pi k / N), k = 0 .. N/2, interleaved
};
