/*
 * Implements the impulse buffer's size and sharing changes over one vector of samples per channel.
 * When sharing is on, only channel 0 holds samples and the other channels stay empty, so
 * GetChannel maps every index to channel 0's array. Each size change catches std::bad_alloc: a
 * failed channel count change keeps the old channels, and a failed length change empties them all.
 */
#include "framework/dsp/ImpulseBuffer.h"

#include <cstddef>
#include <new>

int WDL_ImpulseBuffer::SetNumChannels(int channels)
{
  if (channels < 1 || channels > kMaxChannels)
    return GetNumChannels();
  try
  {
    // Every allocation first, so a failure leaves the buffer untouched.
    std::vector<std::vector<double>> next(static_cast<std::size_t>(channels));
    const int old = GetNumChannels();
    // Example: going from 2 to 5 channels, new channels 2, 3 and 4 copy old channels 0, 1 and 0 (c
    // % old).
    for (int c = old; c < channels; ++c)
    {
      if (mShared && c > 0)
        continue; // shares channel 0
      if (old > 0)
        next[static_cast<std::size_t>(c)] = mChannels[static_cast<std::size_t>(c % old)];
      else
        next[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(mLength), 0.0);
    }
    // The moves come after every copy, because the copies above still read from mChannels.
    for (int c = 0; c < old && c < channels; ++c)
      next[static_cast<std::size_t>(c)] = std::move(mChannels[static_cast<std::size_t>(c)]);
    mChannels = std::move(next);
  }
  catch (const std::bad_alloc&)
  {
  }
  return GetNumChannels();
}

int WDL_ImpulseBuffer::SetLength(int samples)
{
  if (samples == mLength)
    return mLength;
  try
  {
    // An out-of-range size takes the same path as a failed allocation, so both end with length 0.
    if (samples < 0 || samples > kMaxLength)
      throw std::bad_alloc();
    for (size_t c = 0; c < mChannels.size(); ++c)
      if (!mShared || c == 0)
        mChannels[c].resize(static_cast<std::size_t>(samples), 0.0);
    mLength = samples;
  }
  catch (const std::bad_alloc&)
  {
    // Swapping with an empty temporary releases each channel's memory, not just its size.
    for (std::vector<double>& channel : mChannels)
      std::vector<double>().swap(channel);
    mLength = 0;
  }
  return mLength;
}

double* WDL_ImpulseBuffer::GetChannel(int c) noexcept
{
  if (c < 0 || c >= GetNumChannels())
    return nullptr;
  return mChannels[mShared ? 0 : static_cast<std::size_t>(c)].data();
}

const double* WDL_ImpulseBuffer::GetChannel(int c) const noexcept
{
  if (c < 0 || c >= GetNumChannels())
    return nullptr;
  return mChannels[mShared ? 0 : static_cast<std::size_t>(c)].data();
}

bool WDL_ImpulseBuffer::ShareOneChannel(bool share)
{
  if (share == mShared)
    return mShared;
  if (share)
  {
    // Channel 0 keeps its samples; dropping the others allocates nothing, so this branch cannot
    // fail.
    for (size_t c = 1; c < mChannels.size(); ++c)
      std::vector<double>().swap(mChannels[c]);
    mShared = true;
    return true;
  }
  try
  {
    // If a copy fails, mShared stays true and GetChannel keeps serving channel 0 for every index.
    for (size_t c = 1; c < mChannels.size(); ++c)
      mChannels[c] = mChannels[0];
    mShared = false;
  }
  catch (const std::bad_alloc&)
  {
  }
  return mShared;
}
