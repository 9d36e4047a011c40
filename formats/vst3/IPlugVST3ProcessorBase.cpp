/*
 * Declares the VST3 component's buses from a list of I/O configurations. Initialize announces the
 * configurations with the most input buses and the most output buses. SetBusArrangements rebuilds
 * the buses from the host's arrangements when some configuration matches their bus and channel
 * counts. Bus names carry the bus number and the channels it covers, numbered from 1 across all
 * buses of a direction. Initialize also adds the MIDI event buses and, for a MIDI effect without
 * any audio output, an empty dummy output.
 */
#include "formats/vst3/IPlugVST3ProcessorBase.h"

#include <cstdio>

#include "framework/vst3/SingleComponentEffect.h"
#include "plugin/HostId.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace velmora::vst3 {

using namespace Steinberg;

namespace {

void WidenInto(Vst::String128 name, const char* text)
{
  int i = 0;
  // Each byte is widened as unsigned so that bytes above 127 do not become negative characters.
  for (; i < IPlugVST3ProcessorBase::kBusNameSize - 1 && text[i]; ++i)
    name[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(text[i]));
  // The rest is zero-filled, so the name is always terminated.
  for (; i < IPlugVST3ProcessorBase::kBusNameSize; ++i)
    name[i] = 0;
}

} // namespace

IPlugVST3ProcessorBase::IPlugVST3ProcessorBase(std::vector<IOConfig> ioConfigs, int plugType, bool midiIn,
                                               bool midiOut)
: mIOConfigs(std::move(ioConfigs))
, mPlugType(plugType)
, mMIDIIn(midiIn)
, mMIDIOut(midiOut)
{
}

void IPlugVST3ProcessorBase::MakeBusName(Vst::String128 name, const char* direction, int bus, int firstChannel,
                                         int lastChannel)
{
  char text[kBusNameSize];
  // snprintf truncates to fit. Bus 2 covering channels 3 and 4 gives "Input 2 (3-4)".
  std::snprintf(text, sizeof(text), "%s %d (%d-%d)", direction, bus, firstChannel, lastChannel);
  WidenInto(name, text);
}

Vst::SpeakerArrangement IPlugVST3ProcessorBase::ArrangementForChannels(int channels)
{
  switch (channels)
  {
  case 0: return Vst::SpeakerArr::kEmpty;
  case 1: return Vst::SpeakerArr::kMono;
  case 2: return Vst::SpeakerArr::kStereo;
  default:
    // No named layout: the first speakers of the mask, one per channel.
    return channels >= 64 ? ~Vst::SpeakerArrangement{0}
                          : (Vst::SpeakerArrangement{1} << channels) - 1;
  }
}

void IPlugVST3ProcessorBase::Initialize(IVST3BusOwner& owner)
{
  SingleComponentEffect& component = owner.GetComponent();
  const IOConfig* inputConfig = nullptr;
  const IOConfig* outputConfig = nullptr;
  bool anyOutputBus = false;
  // Input and output are chosen independently, so they may come from different configurations.
  for (const IOConfig& config : mIOConfigs)
  {
    // ">=": on a tie the later configuration wins.
    if (!inputConfig || config.mInBuses.size() >= inputConfig->mInBuses.size())
      inputConfig = &config;
    if (!outputConfig || config.mOutBuses.size() >= outputConfig->mOutBuses.size())
      outputConfig = &config;
    // Looks across every configuration, not just the chosen ones.
    anyOutputBus = anyOutputBus || !config.mOutBuses.empty();
  }

  Vst::String128 name;
  if (inputConfig)
  {
    // Buses of 2 and 1 channels become "Input 1 (1-2)" and "Input 2 (3-3)". Only the first bus is
    // main and active by default.
    int first = 1;
    for (size_t j = 0; j < inputConfig->mInBuses.size(); ++j)
    {
      const int channels = inputConfig->mInBuses[j];
      MakeBusName(name, "Input", static_cast<int>(j) + 1, first, first + channels - 1);
      component.addAudioInput(name, ArrangementForChannels(channels), j == 0 ? Vst::kMain : Vst::kAux,
                              j == 0 ? Vst::BusInfo::kDefaultActive : 0);
      first += channels;
    }
  }
  if (outputConfig)
  {
    int first = 1;
    for (size_t j = 0; j < outputConfig->mOutBuses.size(); ++j)
    {
      const int channels = outputConfig->mOutBuses[j];
      MakeBusName(name, "Output", static_cast<int>(j) + 1, first, first + channels - 1);
      component.addAudioOutput(name, ArrangementForChannels(channels), j == 0 ? Vst::kMain : Vst::kAux,
                               j == 0 ? Vst::BusInfo::kDefaultActive : 0);
      first += channels;
    }
  }
  // The dummy output is added only when no configuration has any output bus.
  if (mPlugType == kPlugTypeMIDIEffect && !anyOutputBus)
  {
    WidenInto(name, "Dummy Output");
    component.addAudioOutput(name, Vst::SpeakerArr::kEmpty, Vst::kMain, 0);
  }
  if (mMIDIIn)
  {
    WidenInto(name, "MIDI Input");
    component.addEventInput(name, 1);
  }
  if (mMIDIOut)
  {
    WidenInto(name, "MIDI Output");
    component.addEventOutput(name, 1);
  }
}

int IPlugVST3ProcessorBase::FindMatchingIOConfig(const Vst::SpeakerArrangement* inputs, int32 numIns,
                                                 const Vst::SpeakerArrangement* outputs, int32 numOuts) const
{
  for (size_t i = 0; i < mIOConfigs.size(); ++i)
  {
    const IOConfig& config = mIOConfigs[i];
    // Bus counts are compared first, then each bus's channel count. Only the count matters, so any
    // two-speaker arrangement matches a 2-channel bus. The first matching configuration wins.
    if (static_cast<size_t>(numIns) != config.mInBuses.size() ||
        static_cast<size_t>(numOuts) != config.mOutBuses.size())
      continue;
    bool fits = true;
    for (int32 b = 0; fits && b < numIns; ++b)
      fits = Vst::SpeakerArr::getChannelCount(inputs[b]) == config.mInBuses[static_cast<size_t>(b)];
    for (int32 b = 0; fits && b < numOuts; ++b)
      fits = Vst::SpeakerArr::getChannelCount(outputs[b]) == config.mOutBuses[static_cast<size_t>(b)];
    if (fits)
      return static_cast<int>(i);
  }
  return -1;
}

bool IPlugVST3ProcessorBase::SetBusArrangements(IVST3BusOwner& owner, Vst::SpeakerArrangement* inputs,
                                                int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts)
{
  // Channels are disconnected even when no configuration matches and the call returns false.
  owner.DisconnectAllChannels();
  if (FindMatchingIOConfig(inputs, numIns, outputs, numOuts) < 0)
    return false;
  const int host = owner.GetHostId();
  // For these hosts a match is accepted, but the buses from Initialize are kept as they are.
  if (host == kHostMixbus32C || host == kHostArdour)
    return true;

  SingleComponentEffect& component = owner.GetComponent();
  // The audio buses are rebuilt with the host's own arrangements, not the ones
  // ArrangementForChannels would produce.
  component.removeAudioBusses();
  Vst::String128 name;
  int first = 1;
  for (int32 i = 0; i < numIns; ++i)
  {
    const int channels = Vst::SpeakerArr::getChannelCount(inputs[i]);
    MakeBusName(name, "Input", i + 1, first, first + channels - 1);
    component.addAudioInput(name, inputs[i], i == 0 ? Vst::kMain : Vst::kAux,
                            i == 0 ? Vst::BusInfo::kDefaultActive : 0);
    first += channels;
  }
  first = 1;
  for (int32 i = 0; i < numOuts; ++i)
  {
    const int channels = Vst::SpeakerArr::getChannelCount(outputs[i]);
    MakeBusName(name, "Output", i + 1, first, first + channels - 1);
    component.addAudioOutput(name, outputs[i], i == 0 ? Vst::kMain : Vst::kAux,
                             i == 0 ? Vst::BusInfo::kDefaultActive : 0);
    first += channels;
  }
  return true;
}

} // namespace velmora::vst3
