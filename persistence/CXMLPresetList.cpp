/*
 * Builds preset records from parameter values. A record is either appended to the plug-in's own
 * code list or written into the framework's first unused preset, and FillPresetRecord fills its
 * contents.
 */
#include "persistence/CXMLPresetList.h"

#include "framework/core/IPluginBase.h"

CXMLPresetList::CXMLPresetList() = default;

void CXMLPresetList::MakeXMLPreset(IPluginBase& plug, const char* name, std::span<const SNamedParamValue> values)
{
  IPreset* target = nullptr;
  if (mUseCodePresetList)
  {
    mCodePresets.push_back(std::make_unique<IPreset>());
    target = mCodePresets.back().get();
  }
  else
  {
    // The scan stops at the first preset whose mInitialized is clear; when every preset is
    // initialised, target stays null and the call does nothing.
    for (int i = 0; i < plug.NPresets() && !target; ++i)
      if (!plug.GetPreset(i)->mInitialized)
        target = plug.GetPreset(i);
  }
  if (target)
    FillXMLPreset(plug, *target, name, values);
}

void CXMLPresetList::FillXMLPreset(const IPluginBase& plug, IPreset& preset, const char* name,
                                   std::span<const SNamedParamValue> values)
{
  FillPresetRecord(plug, preset, name, values);
}
