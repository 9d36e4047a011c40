/*
 * Keeps a ring of the last kCapacity samples per channel and plays it back a chosen number of
 * samples late. Write copies a block in at the shared write position and advances it; Read counts
 * back from that position, so it must follow the Write of the same block.
 */
#include "framework/vst3/BypassDelay.h"

#include <algorithm>

namespace velmora::vst3 {

namespace {
// This mask works because kCapacity is a power of two. Positions may wrap past 2^32, since that is
// a multiple of the capacity.
constexpr unsigned kMask = BypassDelay::kCapacity - 1;
}

BypassDelay::BypassDelay(int channels)
: mHistory(static_cast<size_t>(channels), std::vector<double>(kCapacity, 0.0))
{
}

void BypassDelay::Reset()
{
  for (auto& channel : mHistory)
    std::fill(channel.begin(), channel.end(), 0.0);
  mWritePos = 0;
}

void BypassDelay::Write(double* const* inputs, int n) noexcept
{
  for (size_t c = 0; c < mHistory.size(); ++c)
  {
    unsigned pos = mWritePos;
    for (int i = 0; i < n; ++i, ++pos)
      mHistory[c][pos & kMask] = inputs[c][i];
  }
  mWritePos += static_cast<unsigned>(n);
}

void BypassDelay::Read(double* const* outputs, int n, int delay) const noexcept
{
  delay = std::clamp(delay, 0, kCapacity - std::max(n, 1));
  // Unsigned arithmetic wraps, so a start before 0 still lands in the ring. With mWritePos 10, n 4
  // and delay 8, start is 2^32-2, which masks to 65534.
  const unsigned start = mWritePos - static_cast<unsigned>(n) - static_cast<unsigned>(delay);
  for (size_t c = 0; c < mHistory.size(); ++c)
  {
    unsigned pos = start;
    for (int i = 0; i < n; ++i, ++pos)
      outputs[c][i] = mHistory[c][pos & kMask];
  }
}

} // namespace velmora::vst3
