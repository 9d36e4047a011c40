/*
 * Implements the test host's VST3 objects. The host application reports a name and, when given
 * one, a run loop whose timers fire only when Fire is called. Parameter-change lists hold one
 * queue per parameter ID and delete their queues directly. The component handler logs each call it
 * receives.
 */
#include "tools/vst3host/HostObjects.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace velmora::vst3host {

using namespace Steinberg;

tresult PLUGIN_API CTestHostApplication::getName(Vst::String128 name)
{
  // At most 127 characters fit before the terminator in the 128-unit buffer. Each byte is widened
  // on its own, so a 200-byte name comes out as its first 127 bytes.
  size_t i = 0;
  for (; i < 127 && i < mName.size(); ++i)
    name[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(mName[i]));
  name[i] = 0;
  return kResultTrue;
}

tresult PLUGIN_API CTestHostApplication::queryInterface(const TUID iid, void** obj)
{
  if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
  {
    // The caller gets a counted reference, as queryInterface requires.
    mRunLoop->addRef();
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  return HostApplication::queryInterface(iid, obj);
}

tresult PLUGIN_API CTestRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  if (!handler)
    return kInvalidArgument;
  // The reference is held until unregisterTimer. The interval is stored but Fire ignores it, and
  // registering a handler twice adds two entries.
  handler->addRef();
  mTimers.emplace_back(handler, milliseconds);
  return kResultOk;
}

tresult PLUGIN_API CTestRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  for (auto it = mTimers.begin(); it != mTimers.end(); ++it)
  {
    if (it->first == handler)
    {
      it->first->release();
      // Only the first match is removed, and the loop returns at once because erase invalidates
      // the iterator.
      mTimers.erase(it);
      return kResultOk;
    }
  }
  return kInvalidArgument;
}

void CTestRunLoop::Fire()
{
  // Iterates a copy, so a handler that registers or unregisters timers inside onTimer cannot
  // disturb the loop.
  const auto timers = mTimers;
  for (const auto& timer : timers)
    timer.first->onTimer();
}

tresult PLUGIN_API CParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
  if (index < 0 || index >= getPointCount())
    return kInvalidArgument;
  sampleOffset = mPoints[static_cast<size_t>(index)].first;
  value = mPoints[static_cast<size_t>(index)].second;
  return kResultTrue;
}

tresult PLUGIN_API CParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
  // Points are appended in call order, with no sorting by offset.
  mPoints.emplace_back(sampleOffset, value);
  index = getPointCount() - 1;
  return kResultTrue;
}

CParameterChanges::CParameterChanges() = default;

CParameterChanges::~CParameterChanges()
{
  // Queues are deleted outright, since their reference counts never free them.
  for (CParamValueQueue* queue : mQueues)
    delete queue;
}

Vst::IParamValueQueue* PLUGIN_API CParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || index >= getParameterCount())
    return nullptr;
  return mQueues[static_cast<size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API CParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
  // Linear search keeps one queue per parameter ID; a repeated ID returns the existing queue and
  // its index.
  for (size_t i = 0; i < mQueues.size(); ++i)
  {
    if (mQueues[i]->getParameterId() == id)
    {
      index = static_cast<int32>(i);
      return mQueues[i];
    }
  }
  mQueues.push_back(new CParamValueQueue(id));
  index = getParameterCount() - 1;
  return mQueues.back();
}

void CParameterChanges::Add(const SParamPoint& point)
{
  int32 index = 0;
  // The same index variable receives the queue index and then the point index, and neither is used
  // afterwards. Adding ID 5 twice yields one queue with two points.
  addParameterData(point.mId, index)->addPoint(point.mOffset, point.mValue, index);
}

std::vector<SParamPoint> CParameterChanges::Points()
{
  std::vector<SParamPoint> points;
  // Flattens queue by queue in first-added order, with each queue's points in the order they were
  // added.
  for (CParamValueQueue* queue : mQueues)
  {
    for (int32 i = 0; i < queue->getPointCount(); ++i)
    {
      SParamPoint point{queue->getParameterId(), 0, 0.0};
      queue->getPoint(i, point.mOffset, point.mValue);
      points.push_back(point);
    }
  }
  return points;
}

tresult PLUGIN_API CRecordingComponentHandler::beginEdit(Vst::ParamID id)
{
  mEdits.push_back({'b', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API CRecordingComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
  mEdits.push_back({'p', id, valueNormalized});
  return kResultOk;
}

tresult PLUGIN_API CRecordingComponentHandler::endEdit(Vst::ParamID id)
{
  mEdits.push_back({'e', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API CRecordingComponentHandler::restartComponent(int32 flags)
{
  mRestarts.push_back(flags);
  // Latency is logged only when mProcessor is set, so this list can be shorter than mRestarts.
  if (mProcessor)
    mLatencyAtRestart.push_back(mProcessor->getLatencySamples());
  return kResultOk;
}

} // namespace velmora::vst3host
