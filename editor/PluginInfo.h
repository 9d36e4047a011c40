#pragma once
// The numbers the plug-in and its editor both rely on: the host parameters'
// indices, the action tags the editor and the plug-in menu send, and the
// editor's size and its limits. The plug-in's configuration includes this
// header; the editor, which may not include the plug-in, includes it alone.

namespace velmora
{
// The editor's size at scale 1, and the limits of its resizing.
constexpr int kEditorWidth = 650, kEditorHeight = 470;
constexpr int kEditorMinWidth = 325, kEditorMinHeight = 235;
constexpr int kEditorMaxWidth = 1300, kEditorMaxHeight = 940;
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
