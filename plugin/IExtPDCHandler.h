#pragma once
// Latency waiting to be reported to the host. Written by the parameter-change
// handler and the DSP reset; read by the idle handler (UI thread) and, in Pro
// Tools, by the block processing (audio thread), hence atomic.

#include <atomic>

class IExtPDCHandler
{
public:
  std::atomic<int> mPendingLatency{0};
};
