#pragma once
// Host-side objects the test host hands to a plug-in: the host application
// with a chosen name, parameter-change lists, and a component handler that
// records what the plug-in tells its host. Single-threaded test use.

#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace velmora::vst3host {

namespace Vst = Steinberg::Vst;

struct SParamPoint
{
  Vst::ParamID mId = 0;
  Steinberg::int32 mOffset = 0;
  double mValue = 0.0;
  bool operator==(const SParamPoint&) const = default;
};

class CTestRunLoop;

class CTestHostApplication : public Vst::HostApplication
{
public:
  // With a run loop, the host context also offers Linux::IRunLoop.
  explicit CTestHostApplication(std::string name, CTestRunLoop* runLoop = nullptr)
  : mName(std::move(name)), mRunLoop(runLoop)
  {
  }
  Steinberg::tresult PLUGIN_API getName(Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;

private:
  std::string mName;
  CTestRunLoop* mRunLoop;
};

// Base for host objects that live on the host's stack or in its members:
// references are counted but never free the object.
template <typename Interface>
class CHostOwned : public Interface
{
public:
  virtual ~CHostOwned() = default;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Interface)
    QUERY_INTERFACE(iid, obj, Interface::iid, Interface)
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefs; }

private:
  Steinberg::uint32 mRefs = 1;
};

// A run loop whose timers the test fires by hand.
class CTestRunLoop : public CHostOwned<Steinberg::Linux::IRunLoop>
{
public:
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*, int) override
  {
    return Steinberg::kNotImplemented;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override
  {
    return Steinberg::kNotImplemented;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
  // Calls every registered timer once.
  void Fire();

  std::vector<std::pair<Steinberg::Linux::ITimerHandler*, Steinberg::uint64>> mTimers;
};

class CParamValueQueue final : public CHostOwned<Vst::IParamValueQueue>
{
public:
  explicit CParamValueQueue(Vst::ParamID id) : mId(id) {}
  Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Vst::ParamValue value,
                                         Steinberg::int32& index) override;

private:
  Vst::ParamID mId;
  std::vector<std::pair<Steinberg::int32, double>> mPoints;
};

class CParameterChanges : public CHostOwned<Vst::IParameterChanges>
{
public:
  CParameterChanges();
  ~CParameterChanges();
  Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
  Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, Steinberg::int32& index) override;

  void Add(const SParamPoint& point);
  std::vector<SParamPoint> Points();

private:
  std::vector<CParamValueQueue*> mQueues; // owned
};

class CRecordingComponentHandler : public CHostOwned<Vst::IComponentHandler>
{
public:
  struct SEdit
  {
    char mKind = 'p'; // 'b' begin, 'p' perform, 'e' end
    Vst::ParamID mId = 0;
    double mValue = 0.0;
  };

  Steinberg::tresult PLUGIN_API beginEdit(Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized) override;
  Steinberg::tresult PLUGIN_API endEdit(Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

  std::vector<SEdit> mEdits;
  std::vector<Steinberg::int32> mRestarts;
  // Latency the plug-in reported when each restart arrived, if asked for.
  Vst::IAudioProcessor* mProcessor = nullptr;
  std::vector<Steinberg::uint32> mLatencyAtRestart;
};

} // namespace velmora::vst3host
