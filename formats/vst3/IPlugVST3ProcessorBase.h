#pragma once
// The VST3 bus set-up of this deliverable: every bus is named after its
// channel range ("Input 1 (1-2)"), only the first bus of each direction is a
// main bus active by default, and Ardour and Mixbus keep the buses made at
// initialisation (the host id is the plug-in's own, read through the bus
// owner). Main thread only.

#include <vector>

#include "framework/core/IPlugConfig.h"
#include "framework/vst3/IVST3BusSetup.h"

namespace velmora::vst3 {

class IPlugVST3ProcessorBase : public IVST3BusSetup
{
public:
  static constexpr int kPlugTypeMIDIEffect = 2;
  // The SDK's bus-name field, terminating zero included.
  static constexpr int kBusNameSize = 128;

  IPlugVST3ProcessorBase(std::vector<IOConfig> ioConfigs, int plugType, bool midiIn, bool midiOut);

  void Initialize(IVST3BusOwner& owner) override;
  bool SetBusArrangements(IVST3BusOwner& owner, Steinberg::Vst::SpeakerArrangement* inputs,
                          Steinberg::int32 numIns, Steinberg::Vst::SpeakerArrangement* outputs,
                          Steinberg::int32 numOuts) override;
  // Index of the first configuration that fits the proposal, or -1.
  int FindMatchingIOConfig(const Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                           const Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) const;

  // "Input %d (%d-%d)" or "Output %d (%d-%d)", cut to the bus-name field.
  static void MakeBusName(Steinberg::Vst::String128 name, const char* direction, int bus, int firstChannel,
                          int lastChannel);
  // The speaker arrangement used for a bus of that many channels.
  static Steinberg::Vst::SpeakerArrangement ArrangementForChannels(int channels);

private:
  std::vector<IOConfig> mIOConfigs;
  int mPlugType;
  bool mMIDIIn;
  bool mMIDIOut;
};

} // namespace velmora::vst3
