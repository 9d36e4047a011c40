#pragma once
// Holder of a multi-channel impulse response for WDL_ConvolutionEngine_Div:
// one array of GetLength() samples per channel, all of the same length.
// Set-up threads only (every size change allocates).

#include <vector>

class WDL_ImpulseBuffer
{
public:
  static constexpr int kMaxLength = 1 << 24;
  static constexpr int kMaxChannels = 64;

  // Rate of the impulse in Hz; the engine does not resample.
  double samplerate = 44100.0;

  int GetNumChannels() const noexcept { return static_cast<int>(mChannels.size()); }
  int GetLength() const noexcept { return mLength; }

  // Sets the channel count (1 .. kMaxChannels) and returns the count in force.
  // An added channel takes a copy of an existing one (channel c of the new
  // count copies channel c mod the old count; zeros when there was none); the
  // length stays. A failed change leaves the buffer as it was.
  int SetNumChannels(int channels);

  // Gives every channel `samples` samples (0 .. kMaxLength), keeping the first
  // ones and zero-filling new ones. Returns the length set, or 0 when none
  // could be set (bad size or no memory), in which case every channel is empty.
  int SetLength(int samples);

  // Channel c's samples, or nullptr for a channel that does not exist.
  double* GetChannel(int c) noexcept;
  const double* GetChannel(int c) const noexcept;

  // One filter for every channel: the channels then share channel 0's
  // samples (GetChannel(c) is channel 0's array, and writing one channel
  // writes all), which keeps one copy instead of one per channel. Switching
  // it on drops the other channels' own samples; switching it off gives every
  // channel a copy of channel 0. Returns whether it is on (off after a failed
  // allocation).
  bool ShareOneChannel(bool share);
  bool SharesOneChannel() const noexcept { return mShared; }

private:
  std::vector<std::vector<double>> mChannels;
  int mLength = 0;
  bool mShared = false;
};
