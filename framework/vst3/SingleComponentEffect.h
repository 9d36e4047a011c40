#pragma once
// One VST3 object that is component, audio processor and edit controller at
// once, with the bus lists the component reports. The parameter, state and
// processing operations are left to the wrapper that derives from it.
//
// Threads: the host calls the bus, state, set-up and controller operations on
// its main (UI) thread, process() on its audio thread.

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

namespace velmora::vst3 {

namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::uint32;

class SingleComponentEffect : public Vst::ComponentBase,
                              public Vst::IComponent,
                              public Vst::IAudioProcessor,
                              public Vst::IEditController
{
public:
  SingleComponentEffect();
  ~SingleComponentEffect() override;

  // Bus lists. A name is bounded to the SDK's 128-character field.
  Vst::AudioBus* addAudioInput(const Vst::TChar* name, Vst::SpeakerArrangement arr,
                               Vst::BusType type = Vst::kMain, int32 flags = Vst::BusInfo::kDefaultActive);
  Vst::AudioBus* addAudioOutput(const Vst::TChar* name, Vst::SpeakerArrangement arr,
                                Vst::BusType type = Vst::kMain, int32 flags = Vst::BusInfo::kDefaultActive);
  Vst::EventBus* addEventInput(const Vst::TChar* name, int32 channels = 16,
                               Vst::BusType type = Vst::kMain, int32 flags = Vst::BusInfo::kDefaultActive);
  Vst::EventBus* addEventOutput(const Vst::TChar* name, int32 channels = 16,
                                Vst::BusType type = Vst::kMain, int32 flags = Vst::BusInfo::kDefaultActive);
  void removeAudioBusses();
  Vst::BusList& audioInputs() { return mAudioInputs; }
  Vst::BusList& audioOutputs() { return mAudioOutputs; }
  Vst::BusList& eventInputs() { return mEventInputs; }
  Vst::BusList& eventOutputs() { return mEventOutputs; }

  Vst::IComponentHandler* componentHandler() const { return mComponentHandler; }

  // IPluginBase
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API getControllerClassId(Steinberg::TUID classID) override;
  tresult PLUGIN_API setIoMode(Vst::IoMode mode) override;
  int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                Vst::BusInfo& info) override;
  tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                 Steinberg::TBool state) override;

  // IAudioProcessor
  tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                       Vst::SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getTailSamples() override { return Vst::kNoTail; }

  // IEditController; the component state is the whole state, so a host
  // handing it back to the controller side has nothing more to do.
  tresult PLUGIN_API setComponentState(Steinberg::IBStream*) override { return Steinberg::kResultOk; }
  tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString) override { return nullptr; }

  OBJ_METHODS(SingleComponentEffect, Vst::ComponentBase)
  DEFINE_INTERFACES
    DEF_INTERFACE(Vst::IComponent)
    DEF_INTERFACE(Vst::IAudioProcessor)
    DEF_INTERFACE(Vst::IEditController)
  END_DEFINE_INTERFACES(Vst::ComponentBase)
  REFCOUNT_METHODS(Vst::ComponentBase)

protected:
  Vst::BusList* busList(Vst::MediaType type, Vst::BusDirection dir);

  Vst::BusList mAudioInputs{Vst::kAudio, Vst::kInput};
  Vst::BusList mAudioOutputs{Vst::kAudio, Vst::kOutput};
  Vst::BusList mEventInputs{Vst::kEvent, Vst::kInput};
  Vst::BusList mEventOutputs{Vst::kEvent, Vst::kOutput};
  Vst::IComponentHandler* mComponentHandler = nullptr; // owned reference
};

} // namespace velmora::vst3
