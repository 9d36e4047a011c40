#pragma once
// Paces the idle timer for a wrapper whose host calls it at irregular
// intervals (a host idle callback): Due answers true at most once per
// kIdleTimerIntervalMs, and the wrapper then calls IPlugAPIBase::OnTimer.
// Wrappers with a periodic host timer (VST3 run loop) call OnTimer directly.
// UI thread.

#include "framework/core/IPlugConstants.h"

#include <chrono>
#include <optional>

class IdleTimerPacer
{
public:
  using Clock = std::chrono::steady_clock;

  // True on the first call and whenever a full interval has passed since the
  // last true answer. Late polls do not queue up extra ticks.
  bool Due(Clock::time_point now)
  {
    if (mLastTick && now - *mLastTick < std::chrono::milliseconds(kIdleTimerIntervalMs)) return false;
    mLastTick = now;
    return true;
  }

  bool Due() { return Due(Clock::now()); }

private:
  std::optional<Clock::time_point> mLastTick;
};
