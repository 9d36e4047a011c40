#pragma once
// IPlugProcessor: the audio side of the plug-in base: sample rate, block size,
// latency, channel tables and the block and reset hooks.
//
// Values are atomics: the wrapper writes them on the thread on which the host
// prepares processing, and any thread may read them.

#include "framework/core/IPlugConfig.h"
#include "framework/core/IPlugConstants.h"

#include <atomic>
#include <memory>
#include <vector>

class IPlugProcessor
{
public:
  // Parses the configuration's channel I/O text (an unparsable text gives no
  // I/O configuration and no channels) and takes its latency.
  explicit IPlugProcessor(const IPlugConfig& config);
  virtual ~IPlugProcessor() = default;

  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // Hook: process one block. `inputs` and `outputs` hold one pointer per
  // channel of the channel tables (MaxNChannels); unconnected inputs hold
  // silence. Audio thread. The default copies each input to the output of the
  // same index and silences outputs without an input.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept;

  // Hook: the host prepared processing (the new sample rate and block size are
  // already stored) or stopped it. Thread on which the host prepares
  // processing; never concurrent with ProcessBlock in a well-behaved host.
  virtual void OnReset() {}

  // Hz; 44100 until the host prepares processing. Any thread.
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  // Largest block the host will send; 0 until the host prepares processing.
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  // The latency last reported, in samples. Any thread.
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // Stores the latency to report. The API base overrides it to tell the host.
  // Any thread.
  virtual void SetLatency(int samples);
  // Samples of output that follow the end of the input (a filter's length),
  // reported to hosts that stop processing on silence. Any thread.
  int GetTailSize() const { return mTailSize.load(std::memory_order_relaxed); }
  void SetTailSize(int samples) { mTailSize.store(samples < 0 ? 0 : samples, std::memory_order_relaxed); }

  // Channel counts of the channel tables: the most channels any I/O
  // configuration has in that direction ("2-2": 2 and 2).
  int MaxNChannels(ERoute route) const;
  bool IsChannelConnected(ERoute route, int channel) const;
  int NChannelsConnected(ERoute route) const;

  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  // Null outside 0..NIOConfigs()-1.
  const IOConfig* GetIOConfig(int idx) const;
  // Most buses any configuration has in that direction.
  int MaxNBuses(ERoute route) const;

  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  // The host renders offline (a bounce or export, faster or slower than real
  // time): the audio thread may then wait for work the output depends on, so
  // that every render of the same session gives the same output. False in
  // real time, where the audio thread never waits. Any thread.
  bool GetRenderingOffline() const { return mRenderingOffline.load(std::memory_order_relaxed); }

  // Wrapper side. Thread on which the host prepares processing (connections:
  // also the audio thread, before ProcessBlock).
  void SetSampleRate(double sampleRate) { mSampleRate.store(sampleRate, std::memory_order_relaxed); }
  void SetBlockSize(int blockSize) { mBlockSize.store(blockSize, std::memory_order_relaxed); }
  // Marks channels idx .. idx + n - 1 of one direction; out-of-range channels
  // are ignored.
  void SetChannelConnections(ERoute route, int idx, int n, bool connected);
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  // Whether the host renders offline, as its format tells it. Thread on which
  // the host prepares processing, or the thread that delivers the host's
  // parameter changes and blocks, before they reach the plug-in.
  void SetRenderingOffline(bool offline) { mRenderingOffline.store(offline, std::memory_order_relaxed); }

private:
  std::vector<IOConfig> mIOConfigs;
  int mMaxChannels[2] = {0, 0};
  std::unique_ptr<std::atomic<bool>[]> mConnected[2];
  std::atomic<double> mSampleRate{44100.0};
  std::atomic<int> mBlockSize{0};
  std::atomic<int> mLatency{0};
  std::atomic<int> mTailSize{0};
  std::atomic<bool> mBypassed{false};
  std::atomic<bool> mRenderingOffline{false};
};
