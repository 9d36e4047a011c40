/*
 * Turns a channel I/O text such as "2-2 1.1-4" into IOConfig entries, each holding the channel
 * count of every input and output bus. ParseChannelIOStr splits items on spaces and each item at
 * its first '-', and ParseBuses reads each side's '.'-separated decimal counts. Results are
 * committed only after every item parsed.
 */
#include "framework/core/IPlugConfig.h"

#include <numeric>

namespace
{
// Parsing stops as soon as a count passes this, so long digit runs cannot overflow int.
constexpr int kMaxBusChannels = 64;

bool ParseBuses(std::string_view text, std::vector<int>& buses)
{
  buses.clear();
  if (text.empty()) return false;
  size_t start = 0;
  while (true)
  {
    const size_t dot = text.find('.', start);
    // With no '.' left, npos as the length takes the rest of the text.
    const std::string_view bus = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (bus.empty()) return false;
    int channels = 0;
    for (const char c : bus)
    {
      if (c < '0' || c > '9') return false;
      channels = channels * 10 + (c - '0');
      if (channels > kMaxBusChannels) return false;
    }
    buses.push_back(channels);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}
} // namespace

int IOConfig::NChannels(int route) const
{
  const std::vector<int>& buses = Buses(route);
  return std::accumulate(buses.begin(), buses.end(), 0);
}

bool ParseChannelIOStr(std::string_view text, std::vector<IOConfig>& configs)
{
  configs.clear();
  std::vector<IOConfig> parsed;
  size_t pos = 0;
  while (pos < text.size())
  {
    if (text[pos] == ' ')
    {
      ++pos;
      continue;
    }
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) return false;
    IOConfig config;
    if (!ParseBuses(item.substr(0, dash), config.mInBuses)) return false;
    // Everything after the first '-' goes to ParseBuses whole, so a second '-' fails there as a
    // non-digit.
    if (!ParseBuses(item.substr(dash + 1), config.mOutBuses)) return false;
    parsed.push_back(std::move(config));
    pos = end;
  }
  if (parsed.empty()) return false;
  configs = std::move(parsed);
  return true;
}
