#pragma once
// The PresetXMLTree document that both the parameter XML inside a state chunk
// and the ".nps" preset files hold:
//
//   <?xml version="1.0" ?>
//   <PresetXMLTree version="1">
//       <PluginVendor>Norvexa</PluginVendor>
//       <PluginName>Velmora3</PluginName>
//       <PluginVersion>v3.0.19</PluginVersion>
//       <Preset name="Init">
//           <Parameter>
//               <Param name="GUI scale" val="1.000000" />
//               ...
//
// Printing and checking only: which parameters the values go to, and whether
// they are applied, is for the callers (IXMLParameters, IXMLPreset).
// Any thread but the audio thread (these allocate).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SPresetXMLTexts
{
  std::string mVendor;
  std::string mPluginName;
  std::string mVersion;
  std::string mPresetName; // bytes as they go into the file
};

struct SPresetXMLParam
{
  std::string mName;
  double mValue;
};

// The printed document: four spaces of indent per level, "\n" after every
// line, values as "%f" in the C locale.
std::string PrintPresetXMLTree(const SPresetXMLTexts& texts, const std::vector<SPresetXMLParam>& params);

enum class EPresetXMLRead : int
{
  kOk = 0,
  kUnsafe,        // too large, too deeply nested or not plain XML (nothing parsed)
  kNotXML,        // TinyXML could not parse it
  kNoRoot,
  kWrongVendor,   // missing, not an element, or another maker's name
  kWrongPlugin,   // missing, not an element, or a name not accepted
  kNoVersion,
  kNoPreset,      // missing, not an element, or `name` is not its first attribute
  kNoParameter,   // missing, or its first child is not an element
  kForeignElement // an element other than Param among the children of Parameter
};

struct SPresetXMLContent
{
  std::string mPresetName; // the `name` attribute of Preset, bytes unchanged
  // The Param elements, in document order, that carry a non-empty `name` and a
  // `val` that begins with a finite decimal number. Elements without one of
  // them are passed over.
  std::vector<SPresetXMLParam> mParams;
};

// Checks `text` as a PresetXMLTree document without changing anything outside
// `content`, which is complete only for kOk. The text is parsed with TinyXML's
// legacy encoding, so bytes from 0x80 up (ANSI preset names) stay as they are;
// a leading UTF-8 byte-order mark is skipped. `isAcceptedPluginName` decides
// on the PluginName text.
EPresetXMLRead ReadPresetXMLTree(std::string_view text, const char* vendor,
                                 const std::function<bool(const char*)>& isAcceptedPluginName,
                                 SPresetXMLContent& content);
