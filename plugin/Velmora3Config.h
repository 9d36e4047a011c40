#pragma once
// The plug-in's configuration: identifiers, channel layout and, from the
// header it shares with the editor, the editor's size, the host parameters
// and the editor's action tags. Shared by the plug-in class and the format
// entry code.

#include "editor/PluginInfo.h"

#include <cstdint>

namespace velmora
{
constexpr int kNumPresets = 1;
constexpr const char* kChannelIO = "2-2";
constexpr const char* kPluginName = "Velmora3";
constexpr const char* kProductName = "Velmora3";
constexpr const char* kMfrName = "Norvexa";
// The maker's web site with its trailing '/': the changelog and update-check
// addresses append their paths to it directly.
constexpr const char* kMfrURL = "https://www.norvexa.com/";
constexpr int32_t kVendorVersion = 0x00030013; // 3.0.19
constexpr const char* kVersionText = "3.0.19";
constexpr int32_t kUniqueID = ('N' << 24) | ('X' << 16) | ('6' << 8) | '0';
constexpr int32_t kMfrID = ('N' << 24) | ('X' << 16) | ('Q' << 8) | 'D';
} // namespace velmora

enum EActivityState
{
  kActivityCapture = 0,
  kActivityIdle = 1,
  kActivityProcessing = 2
};

enum EADMode
{
  kADModeAnalog = 0,
  kADModeDigital = 1
};
