/*
 * Keeps the audio and event bus lists, for input and output, of one object that is component,
 * processor and controller at once, and answers the host's bus queries from them. Each add call
 * creates a bus, hands it to its list and returns a raw pointer so the caller can adjust the bus.
 * busList picks the list by media type and direction for every query, and an unknown type,
 * direction or out-of-range index gives kInvalidArgument. The object also holds one counted
 * reference to the host's component handler, which it drops on terminate or destruction.
 */
#include "framework/vst3/SingleComponentEffect.h"

namespace velmora::vst3 {

using namespace Steinberg;

SingleComponentEffect::SingleComponentEffect() = default;

SingleComponentEffect::~SingleComponentEffect()
{
  // Drops the handler reference taken in setComponentHandler, for when terminate did not already
  // clear it.
  if (mComponentHandler)
    mComponentHandler->release();
}

Vst::AudioBus* SingleComponentEffect::addAudioInput(const Vst::TChar* name, Vst::SpeakerArrangement arr,
                                                    Vst::BusType type, int32 flags)
{
  // The returned pointer stays valid only while the list holds the bus. removeAudioBusses or
  // terminate clears it.
  auto* bus = new Vst::AudioBus(name, type, flags, arr);
  mAudioInputs.emplace_back(owned(bus));
  return bus;
}

Vst::AudioBus* SingleComponentEffect::addAudioOutput(const Vst::TChar* name, Vst::SpeakerArrangement arr,
                                                     Vst::BusType type, int32 flags)
{
  auto* bus = new Vst::AudioBus(name, type, flags, arr);
  mAudioOutputs.emplace_back(owned(bus));
  return bus;
}

// By default an event bus reports 16 channels.
Vst::EventBus* SingleComponentEffect::addEventInput(const Vst::TChar* name, int32 channels,
                                                    Vst::BusType type, int32 flags)
{
  auto* bus = new Vst::EventBus(name, type, flags, channels);
  mEventInputs.emplace_back(owned(bus));
  return bus;
}

Vst::EventBus* SingleComponentEffect::addEventOutput(const Vst::TChar* name, int32 channels,
                                                     Vst::BusType type, int32 flags)
{
  auto* bus = new Vst::EventBus(name, type, flags, channels);
  mEventOutputs.emplace_back(owned(bus));
  return bus;
}

// Only the audio buses are cleared; event buses stay in place.
void SingleComponentEffect::removeAudioBusses()
{
  mAudioInputs.clear();
  mAudioOutputs.clear();
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context)
{
  return ComponentBase::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
  // The handler is released first, then all four lists are emptied, so a later initialize starts
  // with no buses.
  setComponentHandler(nullptr);
  mAudioInputs.clear();
  mAudioOutputs.clear();
  mEventInputs.clear();
  mEventOutputs.clear();
  return ComponentBase::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID)
{
  // No separate controller class: this object is its own controller.
  return kNotImplemented;
}

// Every IO mode is refused.
tresult PLUGIN_API SingleComponentEffect::setIoMode(Vst::IoMode)
{
  return kNotImplemented;
}

// Returns null for any other media type or direction. getBusCount then reports 0, and the other
// calls answer kInvalidArgument.
Vst::BusList* SingleComponentEffect::busList(Vst::MediaType type, Vst::BusDirection dir)
{
  if (type == Vst::kAudio)
    return dir == Vst::kInput ? &mAudioInputs : dir == Vst::kOutput ? &mAudioOutputs : nullptr;
  if (type == Vst::kEvent)
    return dir == Vst::kInput ? &mEventInputs : dir == Vst::kOutput ? &mEventOutputs : nullptr;
  return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(Vst::MediaType type, Vst::BusDirection dir)
{
  const Vst::BusList* list = busList(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                                     Vst::BusInfo& info)
{
  Vst::BusList* list = busList(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size()))
    return kInvalidArgument;
  // The struct is cleared and given the queried type and direction. The bus itself fills in the
  // rest.
  info = {};
  info.mediaType = type;
  info.direction = dir;
  return (*list)[static_cast<size_t>(index)]->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                                      TBool state)
{
  Vst::BusList* list = busList(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size()))
    return kInvalidArgument;
  (*list)[static_cast<size_t>(index)]->setActive(state);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(Vst::BusDirection dir, int32 index,
                                                            Vst::SpeakerArrangement& arr)
{
  Vst::BusList* list = busList(Vst::kAudio, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size()))
    return kInvalidArgument;
  // The list is the audio list, but a bus that is not an AudioBus still gets kResultFalse rather
  // than a wrong cast.
  auto* bus = Steinberg::FCast<Vst::AudioBus>(list->at(static_cast<size_t>(index)).get());
  if (!bus)
    return kResultFalse;
  arr = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  // Both sizes are accepted, matching the two sample paths in process().
  return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue
                                                                                    : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setComponentHandler(Vst::IComponentHandler* handler)
{
  // Passing the current handler again returns early. Releasing it before adding the reference back
  // could free it when this is its last reference.
  if (handler == mComponentHandler)
    return kResultTrue;
  if (mComponentHandler)
    mComponentHandler->release();
  mComponentHandler = handler;
  if (mComponentHandler)
    mComponentHandler->addRef();
  return kResultTrue;
}

} // namespace velmora::vst3
