#pragma once
// XML preset files (".nps"): one named parameter set as a PresetXMLTree
// document, with the preset name in the ANSI code page (Windows-1252). Each
// format keeps its default preset "default.nps" in its own format folder.
//
// Threads: the UI thread, or the constructing thread for the start-up load of
// the default preset. Nothing locks; a normal load runs the plug-in's state
// reader and parameter-change handler on the calling thread.

#include "persistence/IXMLParameters.h"

#include <span>
#include <string>

class CXMLPresetList;
class IPluginBase;
struct IPreset;

class IXMLPreset
{
public:
  IXMLPreset() = default;
  IXMLPreset(const IXMLPreset&) = delete;
  IXMLPreset& operator=(const IXMLPreset&) = delete;

  // Writes the current parameters to `path` under `presetName` (UTF-8; made
  // valid UTF-8 of at most 255 bytes, then converted to the ANSI code page).
  // The old file is replaced only by a completely written new one, as every
  // file the plug-in saves (WriteFileAtomically): a read-only file is refused,
  // a symbolic link is written through and the file keeps its mode. True when
  // the file was replaced.
  bool SavePresetXML(const IPluginBase& plug, const std::string& path, const std::string& presetName);

  // SavePresetXML to `folder` + "/default.nps" under the name "Init". A
  // failure is also reported through the plug-in's pending message box (when
  // the plug-in has one) with the title "Error Save" and the path as text.
  bool SaveDefaultPresetXML(IPluginBase& plug, const std::string& folder);

  // Loads a preset file. The file is read and checked completely before
  // anything changes; a rejected file changes nothing. Then, by mode:
  //   startUp:            values set (except preset-excluded parameters), then
  //                       ModifyCurrentPreset with the file's name;
  //   normal:             values set, ModifyCurrentPreset, RestorePreset of the
  //                       current preset, ModifyCurrentPreset,
  //                       InformHostOfPresetChange;
  //   checkOnly (without startUp): nothing changes.
  // `presetName` receives the file's preset name in UTF-8 on success.
  bool _LoadPresetXML(IPluginBase& plug, const std::string& path, std::string& presetName, bool startUp,
                      bool checkOnly);

  // Loads a preset file into `values` (one entry per parameter) and its raw
  // (ANSI) preset name; on failure both are left as they were.
  bool LoadPresetXML2ParamArray(const IPluginBase& plug, const std::string& path, std::span<double> values,
                                std::string& presetName, bool filter);

  bool IsAcceptedPluginName(const IPluginBase& plug, const char* name) const;
  static int FindParamIdx(const IPluginBase& plug, const char* name)
  {
    return IXMLParameters::FindParamIdx(plug, name);
  }

  // Fills `preset` from a preset file: marked initialised, named after the
  // file's preset, with a PresetChunk in which every value the file does not
  // give is the parameter's default. Does nothing without a record.
  void MakeXMLPresetFromFile(const IPluginBase& plug, IPreset* preset, const std::string& path, bool filter);

  // Empties list.mFolderPresets, then, for every regular file in `folder`
  // whose name contains ".nps" (in name order) that passes a check-only load,
  // appends a record filled by MakeXMLPresetFromFile with
  // list.mFilterPresetParams. Folders are never tested.
  void ScanFolderPresets(IPluginBase& plug, const std::string& folder, CXMLPresetList& list);

  // `folder` + "/default.nps".
  static std::string DefaultPresetPath(const std::string& folder);

  // The preset name a file is saved under: its name without folder ('/' or
  // '\' ends a folder) and without the extension after its last dot, at most
  // 259 bytes ("my.mix.nps" gives "my.mix"; "a.b/file" gives "file").
  static std::string PresetNameFromPath(const std::string& path);

  std::string mPluginNameOverride;
  std::string mVersionOverride;
  const SParamListEntry* mResetList = nullptr;
  bool mResetBeforeLoad = false;
  const char* const* mAltPluginNames = nullptr; // ended by a null entry
  bool mAcceptAltPluginNames = false;

private:
  struct SLoadedPreset;
  bool ReadPresetFile(const IPluginBase& plug, const std::string& path, SLoadedPreset& loaded) const;
};

constexpr const char* kPresetFileExtension = ".nps";
constexpr const char* kDefaultPresetName = "default";
