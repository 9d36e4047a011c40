/*
 * Registers a timer with the host's run loop and hands each tick to the callback it was built
 * with. Attach keeps a reference to the run loop only after registration succeeds. Detach
 * unregisters and then releases it, and the destructor calls Detach.
 */
#include "framework/vst3/VST3IdleTimer.h"

#include "framework/core/IPlugConstants.h"

namespace velmora::vst3 {

using namespace Steinberg;

bool VST3IdleTimer::Attach(Linux::IRunLoop* runLoop)
{
  if (mRunLoop)
    return true;
  if (!runLoop || runLoop->registerTimer(this, kIdleTimerIntervalMs) != kResultOk)
    return false;
  runLoop->addRef();
  mRunLoop = runLoop;
  return true;
}

void VST3IdleTimer::Detach()
{
  if (!mRunLoop)
    return;
  mRunLoop->unregisterTimer(this);
  mRunLoop->release();
  mRunLoop = nullptr;
}

void PLUGIN_API VST3IdleTimer::onTimer()
{
  try
  {
    // An empty callback makes every tick do nothing.
    if (mOnTick)
      mOnTick();
  }
  catch (...)
  {
    // Nothing may leave a host callback; the next tick tries again.
  }
}

tresult PLUGIN_API VST3IdleTimer::queryInterface(const TUID iid, void** obj)
{
  // Only FUnknown and ITimerHandler are answered.
  QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::ITimerHandler)
  QUERY_INTERFACE(iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
  *obj = nullptr;
  return kNoInterface;
}

} // namespace velmora::vst3
