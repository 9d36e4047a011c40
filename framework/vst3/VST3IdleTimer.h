#pragma once
// The framework's idle timer on Linux: a timer of the host's run loop
// (Linux::IRunLoop) that calls back every kIdleTimerIntervalMs on the host's
// UI thread. Host main thread only; it never starts a thread of its own.

#include <functional>

#include "pluginterfaces/gui/iplugview.h"

namespace velmora::vst3 {

class VST3IdleTimer : public Steinberg::Linux::ITimerHandler
{
public:
  explicit VST3IdleTimer(std::function<void()> onTick) : mOnTick(std::move(onTick)) {}
  virtual ~VST3IdleTimer() { Detach(); }

  // Registers with the run loop, keeping a reference to it; false when there
  // is none or it refuses. A timer already attached stays as it is.
  bool Attach(Steinberg::Linux::IRunLoop* runLoop);
  void Detach();
  bool IsAttached() const { return mRunLoop != nullptr; }

  void PLUGIN_API onTimer() override;

  // Owned by its wrapper: the host's references never free it.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  std::function<void()> mOnTick;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
};

} // namespace velmora::vst3
