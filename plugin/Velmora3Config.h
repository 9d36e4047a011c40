#pragma once
// The plug-in's configuration: identifiers, channel layout, editor size, the
// host parameters and the editor's action tags. Shared by the plug-in class,
// the editor and the format entry code.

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
constexpr int kEditorWidth = 650;
constexpr int kEditorHeight = 470;
constexpr int kEditorMinWidth = 325;
constexpr int kEditorMinHeight = 235;
constexpr int kEditorMaxWidth = 1300;
constexpr int kEditorMaxHeight = 940;
} // namespace velmora

// The host parameters, indices 0 .. 9.
enum EParams
{
  kParamGUIScale = 0,
  kParamTooltips,
  kParamActivityState,
  kParamReferenceMode,
  kParamADMode,
  kParamGain,
  kParamMix,
  kParamResetPeakMax,
  kParamMatchPeakMax,
  kParamOnlineUpdateCheck,
  kNumParams
};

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

// Indices from 11 up that the editor and the plug-in menu send to the
// parameter-change handler instead of host parameters (always from the UI).
enum EActionTag
{
  kTagAbout = 11,
  kTagCheckForUpdate = 12,
  kTagLoadPreset = 14,
  kTagSavePreset = 15,
  kTagSaveDefaultPreset = 16,
  kTagScanPresetFolder = 17,
  kTagScaleFromEditor = 20,
  kTagResetGUIScale = 21,
  kTagMinGUIScale = 22,
  kTagLoadFingerprint = 23,
  kTagSaveFingerprint = 24,
  kTagLoadReference = 25,
  kTagSaveReference = 26,
  kTagFixedGUIScale = 28
};
