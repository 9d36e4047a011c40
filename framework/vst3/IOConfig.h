#pragma once
// I/O configurations parsed from the channel I/O text of a plug-in's
// configuration: configurations separated by blanks, "inputs-outputs" in each,
// buses within a direction separated by '.', e.g. "2-2" or "2.2-2 1-1"; a
// direction of "0" has no bus.

#include <string_view>
#include <vector>

namespace velmora::vst3 {

struct SIOConfig
{
  std::vector<int> mInputBuses;  // channel count of each input bus, in order
  std::vector<int> mOutputBuses; // channel count of each output bus, in order
};

// Returns no configurations for text that does not parse.
std::vector<SIOConfig> ParseIOConfigs(std::string_view text);

} // namespace velmora::vst3
