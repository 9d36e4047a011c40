/*
 * Parses channel I/O text into configurations. ParseIOConfigs splits the text on blanks and each
 * item on its first dash, and ParseBuses reads each side as dot-separated channel counts. One
 * malformed item makes the whole result empty.
 */
#include "framework/vst3/IOConfig.h"

#include <charconv>

namespace velmora::vst3 {

namespace {

// A side of "0" has no bus at all.
bool ParseBuses(std::string_view text, std::vector<int>& buses)
{
  if (text.empty())
    return false;
  if (text == "0")
    return true;
  while (!text.empty())
  {
    const size_t dot = text.find('.');
    const std::string_view item = text.substr(0, dot);
    int channels = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), channels);
    // Each count must be a whole decimal from 1 to 64 with nothing after it. So "2x" fails, and so
    // does "2.0", because a lone "0" means no bus only as a whole side.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || channels < 1 || channels > 64)
      return false;
    buses.push_back(channels);
    if (dot == std::string_view::npos)
      break;
    text.remove_prefix(dot + 1);
    // A trailing dot, as in "2.", is an error rather than an empty bus.
    if (text.empty())
      return false;
  }
  return true;
}

} // namespace

std::vector<SIOConfig> ParseIOConfigs(std::string_view text)
{
  std::vector<SIOConfig> configs;
  while (!text.empty())
  {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
      break;
    text.remove_prefix(start);
    const size_t blank = text.find(' ');
    const std::string_view item = text.substr(0, blank);
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos)
      return {};
    SIOConfig config;
    if (!ParseBuses(item.substr(0, dash), config.mInputBuses) || !ParseBuses(item.substr(dash + 1), config.mOutputBuses))
      return {};
    configs.push_back(std::move(config));
    if (blank == std::string_view::npos)
      break;
    text.remove_prefix(blank);
  }
  return configs;
}

} // namespace velmora::vst3
