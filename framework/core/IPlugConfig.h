#pragma once
// The fixed configuration that a plug-in hands to its framework base, and the
// I/O configurations parsed from its channel I/O text.

#include <string>
#include <string_view>
#include <vector>

struct IPlugConfig
{
  int nParams = 0;
  int nPresets = 0;
  // Space-separated configurations "in-out"; buses within a direction are
  // separated by '.': "2-2" is one stereo input bus and one stereo output bus.
  std::string channelIOStr = "2-2";
  std::string pluginName;
  std::string productName;
  std::string mfrName;
  int vendorVersion = 0; // 0xMMMMmmrr: major in bits 16-31, minor 8-15, revision 0-7
  int uniqueID = 0;      // four-character code, first letter in the top byte
  int mfrID = 0;
  int latency = 0;       // samples reported before the plug-in sets its own
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false; // the state is the plug-in's own chunk
  int plugType = 0;            // 0 effect, 1 instrument, 2 MIDI effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMinHeight = 0;
  int plugMaxWidth = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  std::string bundleID;
};

// Four-character code with the first letter in the most significant byte.
constexpr int MakeFourCC(const char (&code)[5])
{
  return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(code[0])) << 24)
                          | (static_cast<unsigned>(static_cast<unsigned char>(code[1])) << 16)
                          | (static_cast<unsigned>(static_cast<unsigned char>(code[2])) << 8)
                          | static_cast<unsigned>(static_cast<unsigned char>(code[3])));
}

// One I/O configuration: the channel count of each bus, per direction.
struct IOConfig
{
  std::vector<int> mInBuses;
  std::vector<int> mOutBuses;

  const std::vector<int>& Buses(int route) const { return route == 0 ? mInBuses : mOutBuses; }
  int NChannels(int route) const;
};

// Parses a channel I/O text. False, with `configs` empty, when any
// configuration is malformed (missing '-', empty or non-numeric bus, a count
// above 64).
bool ParseChannelIOStr(std::string_view text, std::vector<IOConfig>& configs);
