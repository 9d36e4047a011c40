#pragma once
// Zero-latency partitioned convolution.
//
// Output sample t of channel c is sum over i of impulse_c[i] * input_c[t - i]
// with no delay of its own, whatever the lengths of the blocks fed: after
// Add(n), n more output samples are ready. Channel c is filtered by impulse
// channel c mod the impulse's channel count. Arithmetic is single precision
// (input history and output are double); a single-tap impulse runs as a delay
// line in double and is exact. Input beyond about 1e18 in magnitude can
// overflow single precision in the transforms: callers bound their input.
//
// Cost per call. The longer partitions' work (transforms and products) is cut
// into steps and spread over the blocks in which their input accumulates, all
// on the calling thread, so a call costs about the same whichever block it
// is: no call pays for a long partition's transforms at once (a short one,
// whose level starts one block in, transforms its newest block in the call
// that completes it, a step no larger than the long ones'). The exception
// is the block period in which a filter is installed (InstallPrepared or
// SetImpulse): the install restarts the spread work in flight, which then
// catches up at up to twice its share per call, and what is left when its
// output falls due is done in that call. GetLevelWork counts, per level, the
// work done ahead and the work done when due, so tests check this promise
// without timings.
//
// Filter changes. SetImpulse sets up the engine for an impulse's kind (length,
// channel count, block hint) and installs it. A later impulse of the same kind
// can instead be prepared on a worker (PrepareImpulse: its partition spectra
// and flags go into a standby partition set laid out like the one in force)
// and installed by the audio thread at a block boundary (InstallPrepared: the
// two sets swap, and the pending output of the long partitions is recomputed
// from the kept input spectra). There is one input history and one set of
// input spectra: only what changes with the filter is held twice. Either way
// the output from the change on is the new impulse applied to the whole kept
// input history, bit for bit the same whichever road the impulse took.
//
// Threads. SetImpulse, SetKeepSpectra and Reset belong to set-up, or to the
// audio thread under the owner's DSP lock: once an impulse of a given length,
// channel count and block hint has been set, setting another of the same kind
// allocates nothing and takes no lock, except the first multi-tap impulse
// after a delay line set up without kept spectra (that engine has no spectra
// storage yet). Add, Avail, Get and Advance are the audio path: no lock, no
// allocation, except that Add grows its output store when more output is left
// unconsumed than ever before (a long pre-roll that nobody reads).
// PrepareImpulse runs on any one thread at a time, also while the audio path
// runs; the owner orders it with InstallPrepared, SetImpulse and Reset (never
// two of them at once), typically by a ready flag it publishes after the
// prepare and the audio thread clears after the install. InstallPrepared runs
// on the audio thread between two Add calls (or on any thread while no Add can
// run). Neither allocates nor locks.

#include "framework/dsp/ImpulseBuffer.h"
#include "framework/dsp/PartitionPlan.h"

#include <atomic>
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
  // some blocks, whichever is more). A prepared, not installed impulse is
  // dropped.
  // Returns the impulse length in force (0 for silence or on failure, which
  // leaves the engine silent). Set-up thread, under the owner's lock.
  int SetImpulse(const WDL_ImpulseBuffer* impulse, int maxFFTSize = -1, int knownBlockSize = 0) noexcept;

  // Keep the input spectra of every partition level current even while a
  // single-tap impulse runs as a delay line, so that installing a multi-tap
  // impulse later never transforms the input history. Off by default: an
  // engine that only ever delays (the dry path) then holds no spectra at all.
  // Set-up; takes effect at the next SetImpulse.
  void SetKeepSpectra(bool keep) noexcept;

  // Worker thread. Computes the partition spectra and flags of `impulse` into
  // the standby set (replacing what it held), for InstallPrepared. No
  // allocation, no lock;
  // it touches only its own scratch and the standby set, so it may run while
  // Add, Avail, Get and Advance run on the audio thread. Returns false and
  // changes nothing when the impulse is not of the kind the last SetImpulse
  // set up (length, channel count), or when it has several taps and the
  // engine has no spectra storage (set up for a delay line without kept
  // spectra): the owner then falls back to SetImpulse.
  bool PrepareImpulse(const WDL_ImpulseBuffer* impulse) noexcept;

  // A prepared set waits for InstallPrepared. SetImpulse drops it. Any thread.
  bool HasPrepared() const noexcept;

  // Audio thread, between two Add calls (any thread while no Add can run).
  // Swaps the prepared set in (the old one becomes the standby) and recomputes
  // the pending output of the later levels from the kept input spectra: from
  // the next output sample on, the output is the new impulse applied to the
  // whole kept input history, and no output of the old filter plays under the
  // new one. Output already produced and not yet consumed stays as it is.
  // Without kept spectra, levels the old filter left idle have their input
  // spectra rebuilt from the history here; with them, that happens only when
  // the pair form changes (a pair's two channels get one filter where they
  // had two, or the reverse). No allocation, no lock. Returns false when
  // nothing was prepared.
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

  // What the jobs of one later level have done since the impulse's kind was
  // set up: steps run and their estimated cost, in the schedule's units (one
  // unit: one partition's product with one input block over a pair's bins).
  // Spread work runs ahead of a job's due time, a share at each of the first
  // level's block boundaries the schedule gives it; due work finishes a job
  // in the call where its output falls due. mJobUnits is the estimate of the
  // job in flight, the whole of which the spread work aims to do before then.
  // The audio path only adds to these; nothing reads them there.
  struct SLevelWork
  {
    int64_t mSpreadSteps = 0;
    double mSpreadUnits = 0.0;
    int64_t mDueSteps = 0;
    double mDueUnits = 0.0;
    double mJobUnits = 0.0;
  };

  // For tests and benchmarks; `level` indexes GetPlan()'s levels (level 0
  // and levels out of range read as zero). Audio thread, or any thread while
  // no Add runs.
  SLevelWork GetLevelWork(int level) const noexcept;

private:
  struct SLevel;
  struct SLevelFilter;
  struct SFilterSet;
  struct SStorage;
  struct SPairBuffers;

  bool Prepare(int length, int channels, int maxFFTSize, int knownBlockSize, bool spectra);
  bool FillSet(SFilterSet& set, const WDL_ImpulseBuffer* impulse) noexcept;
  bool PartitionSpectrum(const SLevel& level, bool packed, const double* a, const double* b, int count,
                         float* re) noexcept;
  void Install() noexcept;
  void RebuildHistorySpectra(SLevel& level) noexcept;
  void RecomputePending() noexcept;
  void ProcessChunk(const double* const* buffers, int channels, int offset, int count) noexcept;
  void RunFirstLevel(int phase, int count, double* const* out) noexcept;
  void CompleteBlocks() noexcept;
  void StartJob(SLevel& level, size_t index) noexcept;
  void AdvanceJob(SLevel& level, size_t index, double target) noexcept;
  bool OlderProductsStep(SLevel& level, const SLevelFilter& filter, int pair, int firstOld, bool due,
                         double target) noexcept;
  void ForwardStep(SLevel& level, int pair, int64_t from, float* x, int step) noexcept;
  void NewestProductStep(SLevel& level, const SLevelFilter& filter, int pair) noexcept;
  void InverseStep(SLevel& level, int pair, int step) noexcept;
  void TransformHistory(SLevel& level, int pair, int64_t from, int filled, float* re, float* im) noexcept;
  void ConvertHistory(const SLevel& level, int pair, int64_t from, int filled, const SPairBuffers& to) noexcept;
  void ForwardPair(const SLevel& level, int pair, float* re, float* im, const SPairBuffers& from) noexcept;
  void InverseToScratch(const SLevel& level, int pair, const float* re, const float* im,
                        const SPairBuffers& to) noexcept;
  const float* InverseOutput(int pair, int side, int offset, int& stride, const SPairBuffers& from) const noexcept;
  void MacTerms(const SLevel& level, int pair, float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                int terms, int firstTerm = 0) noexcept;
  int CollectTerms(const SLevel& level, const SLevelFilter& filter, int pair, int firstPart, int lastPart,
                   int age) noexcept;
  int MakeOutputRoom(int want) noexcept;

  SPartitionPlan mPlan;
  SStorage* mStore = nullptr;
  int mChannels = 0;
  int mLength = 0;
  int mPlanLength = -1;
  int mPlanMaxFFT = 0;
  int mPlanBlock = 0;
  bool mKeepSpectra = false;
  std::atomic<bool> mPrepared{false};
  int64_t mTime = 0;
  int mOutRead = 0;
  int mOutWrite = 0;
  int mFedChannels = -1;
  std::vector<double*> mOutPtrs;
};
