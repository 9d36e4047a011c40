#pragma once
// Zero-latency partitioned convolution.
//
// Output sample t of channel c is sum over i of impulse_c[i] * input_c[t - i]
// with no delay of its own, whatever the lengths of the blocks fed: after
// Add(n), n more output samples are ready. Channel c is filtered by impulse
// channel c mod the impulse's channel count. Arithmetic is single precision
// (input history and output are double); a single-tap impulse runs as a delay
// line in double and is exact.
//
// Threads. SetImpulse and Reset belong to set-up, or to the audio thread under
// the owner's DSP lock: once an impulse of a given length, channel count and
// block hint has been set, setting another of the same kind allocates nothing
// and takes no lock. Add, Avail, Get and Advance are the audio path: no lock,
// no allocation, except that Add grows its output store when more output is
// left unconsumed than ever before (a long pre-roll that nobody reads).

#include "framework/dsp/ImpulseBuffer.h"
#include "framework/dsp/PartitionPlan.h"

#include <cstdint>
#include <vector>

class WDL_ConvolutionEngine_Div
{
public:
  WDL_ConvolutionEngine_Div() = default;
  ~WDL_ConvolutionEngine_Div();
  WDL_ConvolutionEngine_Div(const WDL_ConvolutionEngine_Div&) = delete;
  WDL_ConvolutionEngine_Div& operator=(const WDL_ConvolutionEngine_Div&) = delete;

  // Installs the impulse (all its channels; nullptr or an empty impulse gives
  // silence). maxFFTSize bounds the transform sizes (<= 0: engine's own
  // limit); knownBlockSize is the host's usual block length (0: unknown). Both
  // only shape the partitioning. The input history and unconsumed output are
  // kept: output from now on is the new impulse applied to the input history
  // (the last 65536 samples at least, or the longest impulse set so far plus
  // some blocks, whichever is more).
  // Returns the impulse length in force (0 for silence or on failure, which
  // leaves the engine silent).
  int SetImpulse(const WDL_ImpulseBuffer* impulse, int maxFFTSize = -1, int knownBlockSize = 0) noexcept;

  // Set-up: keep the input spectra current while a delay line runs.
  void SetKeepSpectra(bool keep) noexcept { mKeepSpectra = keep; }
  // Worker: prepares `impulse` (same kind as the last SetImpulse) for
  // InstallPrepared; false when it cannot.
  bool PrepareImpulse(const WDL_ImpulseBuffer* impulse) noexcept;
  bool HasPrepared() const noexcept { return mPrepared != nullptr; }
  // Audio thread at a block boundary: installs the prepared impulse.
  bool InstallPrepared() noexcept;

  // The engine's own delay in samples: always 0.
  int GetLatency() const noexcept { return 0; }

  // Clears the input history and all pending output.
  void Reset() noexcept;

  // Appends n >= 0 samples of `channels` input channels (a null array or
  // channel reads as silence; channels the impulse set-up does not cover are
  // ignored) and computes the n matching output samples.
  void Add(const double* const* buffers, int n, int channels) noexcept;

  // Output samples ready, at most `want`.
  int Avail(int want) const noexcept;

  // One pointer per channel (GetNumChannels()) to the oldest unconsumed
  // output sample; valid until the next Add, Advance, Reset or SetImpulse.
  double** Get() noexcept;

  // Consumes k output samples (clamped to what is ready).
  void Advance(int k) noexcept;

  // Channels the engine runs: the impulse's channel count, at least 2, even.
  int GetNumChannels() const noexcept { return mChannels; }

  // The channel count given to the last Add; owners set it to -1 to mark a
  // fresh start. Purely a record: every channel is always processed.
  int GetFedChannels() const noexcept { return mFedChannels; }
  void SetFedChannels(int channels) noexcept { mFedChannels = channels; }

  // The partitioning in force (for tests and benchmarks).
  const SPartitionPlan& GetPlan() const noexcept { return mPlan; }

private:
  struct SLevel;
  struct SStorage;

  bool Prepare(int length, int channels, int maxFFTSize, int knownBlockSize);
  void LoadSpectra(const double* const* taps, int length) noexcept;
  void RebuildHistorySpectra(SLevel& level) noexcept;
  void RecomputePending() noexcept;
  void ProcessChunk(const double* const* buffers, int channels, int offset, int count) noexcept;
  void RunFirstLevel(int phase, int count, double* const* out) noexcept;
  void CompleteBlocks() noexcept;
  void TransformHistory(SLevel& level, int pair, int64_t from, int filled, float* re, float* im) noexcept;
  void ForwardPair(const SLevel& level, int pair, float* re, float* im, bool interleaved) noexcept;
  void InverseToScratch(const SLevel& level, int pair) noexcept;
  const float* InverseOutput(int pair, int side, int offset, int& stride) const noexcept;
  void MacTerms(const SLevel& level, int pair, float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                int terms) noexcept;
  int CollectTerms(const SLevel& level, int pair, int firstPart, int lastPart, int age) noexcept;
  int MakeOutputRoom(int want) noexcept;

  SPartitionPlan mPlan;
  SStorage* mStore = nullptr;
  int mChannels = 0;
  int mLength = 0;
  int mPlanLength = -1;
  int mPlanMaxFFT = 0;
  int mPlanBlock = 0;
  bool mDelayMode = true;
  int64_t mTime = 0;
  int mOutRead = 0;
  int mOutWrite = 0;
  int mFedChannels = -1;
  std::vector<double*> mOutPtrs;
  bool mKeepSpectra = false;
  const WDL_ImpulseBuffer* mPrepared = nullptr;
};
