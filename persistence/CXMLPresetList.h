#pragma once
// The plug-in's own preset records, beside the framework's preset list: those
// built in code at construction and those made from the data folder's preset
// files. The host never sees them; only the plug-in reads them.
//
// Threads: built and changed on the constructing thread and the UI thread;
// not shared with the audio thread.

#include "framework/core/IPreset.h"
#include "persistence/IXMLParameters.h"

#include <memory>
#include <span>
#include <vector>

class IPluginBase;

class CXMLPresetList
{
public:
  CXMLPresetList(); // empty lists; the placeholder named "empty", not initialised
  ~CXMLPresetList() = default;
  CXMLPresetList(const CXMLPresetList&) = delete;
  CXMLPresetList& operator=(const CXMLPresetList&) = delete;

  // A record named `name` holding `values` (every other parameter at its
  // default): a new record appended to mCodePresets when mUseCodePresetList is
  // set, else the framework's first uninitialised preset; without one nothing
  // happens.
  void MakeXMLPreset(IPluginBase& plug, const char* name, std::span<const SNamedParamValue> values);
  // The same into the given record.
  static void FillXMLPreset(const IPluginBase& plug, IPreset& preset, const char* name,
                            std::span<const SNamedParamValue> values);

  std::vector<std::unique_ptr<IPreset>> mCodePresets;
  std::vector<std::unique_ptr<IPreset>> mFolderPresets;
  IPreset mPlaceholder;
  bool mUseCodePresetList = false;
  bool mFilterPresetParams = false;
  const SParamListEntry* mFilterParamList = kEmptyParamList;
};
