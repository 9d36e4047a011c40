#pragma once
// The signal a bypassed instance outputs: its input, delayed by the latency it
// reports, so the host's delay compensation stays aligned while bypassed. The
// history is written in every block, bypassed or not, so switching is seamless.
//
// Made on the host's main thread; Process runs on the audio thread and
// allocates nothing.

#include <vector>

namespace velmora::vst3 {

class BypassDelay
{
public:
  static constexpr int kCapacity = 1 << 16; // samples per channel, a power of two

  explicit BypassDelay(int channels);

  // Forgets the history (silence). Main thread, while not processing.
  void Reset();
  // Appends n input samples per channel to the history.
  void Write(double* const* inputs, int n) noexcept;
  // The last n samples written, delayed by `delay` (clamped to the capacity
  // less one block); call after Write of the same block.
  void Read(double* const* outputs, int n, int delay) const noexcept;

private:
  std::vector<std::vector<double>> mHistory;
  unsigned mWritePos = 0;
};

} // namespace velmora::vst3
