#pragma once
// The bus set-up a deliverable hands to the VST3 wrapper: it creates the
// component's buses at initialisation and answers the host's arrangement
// proposals. Both run on the host's main thread.

#include "pluginterfaces/vst/vsttypes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace velmora::vst3 {

class SingleComponentEffect;

// What the bus set-up may see and change on the wrapper.
class IVST3BusOwner
{
public:
  virtual ~IVST3BusOwner() = default;
  virtual SingleComponentEffect& GetComponent() = 0;
  // The host id, -1 while the host is not yet identified.
  virtual int GetHostId() const = 0;
  // Marks every input and output channel as not connected; the wrapper
  // connects them again from the buffers of each block.
  virtual void DisconnectAllChannels() = 0;
};

class IVST3BusSetup
{
public:
  virtual ~IVST3BusSetup() = default;
  virtual void Initialize(IVST3BusOwner& owner) = 0;
  // True answers the host with success, false with failure.
  virtual bool SetBusArrangements(IVST3BusOwner& owner, Steinberg::Vst::SpeakerArrangement* inputs,
                                  Steinberg::int32 numIns, Steinberg::Vst::SpeakerArrangement* outputs,
                                  Steinberg::int32 numOuts) = 0;
};

} // namespace velmora::vst3
