/*
 * Holds the channel tables derived from the I/O configurations and a default pass-through block.
 * The constructor sizes each direction's connection flags to the largest channel sum of any
 * configuration, all starting unconnected. Every query checks the channel index against that size
 * before reading a flag, so out-of-range channels read as unconnected.
 */
#include "framework/core/IPlugProcessor.h"

#include <algorithm>
#include <cstring>

IPlugProcessor::IPlugProcessor(const IPlugConfig& config)
  : mLatency(config.latency)
{
  // A failed parse leaves mIOConfigs empty, so both maxima stay 0 and the flag arrays have zero
  // length.
  ParseChannelIOStr(config.channelIOStr, mIOConfigs);
  for (int route = kInput; route <= kOutput; ++route)
  {
    // Example: "2-2 1.1-4" gives max(2, 1+1) = 2 input channels and max(2, 4) = 4 output channels.
    for (const IOConfig& io : mIOConfigs) mMaxChannels[route] = std::max(mMaxChannels[route], io.NChannels(route));
    mConnected[route] = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(mMaxChannels[route]));
    for (int ch = 0; ch < mMaxChannels[route]; ++ch) mConnected[route][ch].store(false, std::memory_order_relaxed);
  }
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
  const int nIn = MaxNChannels(kInput);
  for (int ch = 0; ch < MaxNChannels(kOutput); ++ch)
  {
    if (!outputs[ch]) continue;
    // memmove rather than memcpy, because a host may pass the same buffer as both input and
    // output.
    if (ch < nIn && inputs[ch]) std::memmove(outputs[ch], inputs[ch], sizeof(double) * static_cast<size_t>(nFrames));
    else std::memset(outputs[ch], 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
}

void IPlugProcessor::SetLatency(int samples)
{
  mLatency.store(samples, std::memory_order_relaxed);
}

int IPlugProcessor::MaxNChannels(ERoute route) const
{
  return route == kInput || route == kOutput ? mMaxChannels[route] : 0;
}

bool IPlugProcessor::IsChannelConnected(ERoute route, int channel) const
{
  return channel >= 0 && channel < MaxNChannels(route) && mConnected[route][channel].load(std::memory_order_relaxed);
}

int IPlugProcessor::NChannelsConnected(ERoute route) const
{
  int n = 0;
  for (int ch = 0; ch < MaxNChannels(route); ++ch) n += IsChannelConnected(route, ch) ? 1 : 0;
  return n;
}

const IOConfig* IPlugProcessor::GetIOConfig(int idx) const
{
  return idx >= 0 && idx < NIOConfigs() ? &mIOConfigs[static_cast<size_t>(idx)] : nullptr;
}

int IPlugProcessor::MaxNBuses(ERoute route) const
{
  size_t most = 0;
  for (const IOConfig& io : mIOConfigs) most = std::max(most, io.Buses(route).size());
  return static_cast<int>(most);
}

void IPlugProcessor::SetChannelConnections(ERoute route, int idx, int n, bool connected)
{
  const int max = MaxNChannels(route);
  // Summed in 64 bits so a large idx + n cannot overflow. A negative idx starts at channel 0.
  const long long end = static_cast<long long>(idx) + n;
  for (int ch = std::max(idx, 0); ch < max && ch < end; ++ch)
  {
    mConnected[route][ch].store(connected, std::memory_order_relaxed);
  }
}
