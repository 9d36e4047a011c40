/*
 * Reads, writes and applies single-preset XML files for a plug-in. Saving collects every
 * parameter's name and value, turns the preset name into the ANSI code page, prints the document
 * with PrintPresetXMLTree and writes it with WriteFileAtomically. Every load goes through
 * ReadPresetFile, which reads the text, checks it with ReadPresetXMLTree against the vendor and
 * the accepted plug-in names, and maps each named value to a parameter index. _LoadPresetXML then
 * applies the values to the live plug-in, while LoadPresetXML2ParamArray writes them into an
 * array. The public fields decide which parameters are reset to defaults first and which other
 * plug-in names a file may carry.
 */
#include "persistence/IXMLPreset.h"

#include "framework/core/IPluginBase.h"
#include "framework/os/CodePage.h"
#include "parameters/IParam.h"
#include "persistence/AtomicFile.h"
#include "persistence/CXMLPresetList.h"
#include "persistence/ICMessageBox.h"
#include "persistence/IMPlugPaths.h"
#include "persistence/PresetFileIO.h"
#include "persistence/PresetName.h"
#include "persistence/PresetXMLTree.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

// The result of a read that passed every check; mValues holds only the values whose name matched a
// parameter, paired with that parameter's index.
struct IXMLPreset::SLoadedPreset
{
  std::string mRawName; // as in the file (ANSI)
  std::vector<SNamedParamValue> mValues;
};

namespace
{
// The file's ANSI preset name as UTF-8 of at most 255 bytes.
std::string NameFromFile(const std::string& raw)
{
  // A name that cannot be converted becomes empty rather than failing the load.
  std::string utf8;
  if (!ACPToUTF8(utf8, raw))
    return std::string();
  return SanitisePresetName(utf8);
}
} // namespace

std::string IXMLPreset::DefaultPresetPath(const std::string& folder)
{
  return JoinPath(folder, std::string(kDefaultPresetName) + kPresetFileExtension);
}

bool IXMLPreset::SavePresetXML(const IPluginBase& plug, const std::string& path, const std::string& presetName)
{
  SPresetXMLTexts texts;
  texts.mVendor = plug.GetMfrName();
  // An empty override means the plug-in's own value is written.
  texts.mPluginName = mPluginNameOverride.empty() ? plug.GetPluginName() : mPluginNameOverride;
  texts.mVersion = mVersionOverride.empty() ? plug.GetPluginVersionStr() : mVersionOverride;
  // The name is sanitised as UTF-8 before conversion, so the 255-byte limit is measured in UTF-8
  // bytes; a failed conversion writes an empty name attribute.
  if (!UTF8ToACP(texts.mPresetName, SanitisePresetName(presetName)))
    texts.mPresetName.clear();

  std::vector<SPresetXMLParam> params;
  // Parameters are written by name in index order; loading matches them by name, so their order in
  // a file does not matter.
  for (int i = 0; i < plug.NParams(); ++i)
    params.push_back({plug.GetParam(i)->GetName(), plug.GetParam(i)->Value()});
  return WriteFileAtomically(path, PrintPresetXMLTree(texts, params));
}

bool IXMLPreset::SaveDefaultPresetXML(IPluginBase& plug, const std::string& folder)
{
  const std::string path = DefaultPresetPath(folder);
  // With an empty folder no write is tried and the call counts as a failure.
  const bool saved = !folder.empty() && SavePresetXML(plug, path, "Init");
  if (!saved)
    if (auto* box = dynamic_cast<ICMessageBox*>(&plug))
      box->SetPendingMessage("Error Save", path);
  return saved;
}

bool IXMLPreset::ReadPresetFile(const IPluginBase& plug, const std::string& path, SLoadedPreset& loaded) const
{
  std::string text;
  if (!ReadPresetFileText(path, text))
    return false;
  SPresetXMLContent content;
  const auto accepted = [&](const char* name) { return IsAcceptedPluginName(plug, name); };
  // Any result other than kOk rejects the file, and `loaded` is only filled after this point.
  if (ReadPresetXMLTree(text, plug.GetMfrName(), accepted, content) != EPresetXMLRead::kOk)
    return false;
  loaded.mRawName = std::move(content.mPresetName);
  for (const SPresetXMLParam& p : content.mParams)
  {
    // Names with no matching parameter are dropped; a name given twice yields two entries, and the
    // later one is applied last.
    const int idx = FindParamIdx(plug, p.mName.c_str());
    if (idx >= 0)
      loaded.mValues.push_back({idx, p.mValue});
  }
  return true;
}

bool IXMLPreset::_LoadPresetXML(IPluginBase& plug, const std::string& path, std::string& presetName, bool startUp,
                                bool checkOnly)
{
  SLoadedPreset loaded;
  if (!ReadPresetFile(plug, path, loaded))
    return false;
  presetName = NameFromFile(loaded.mRawName);
  // A check-only load without startUp stops here, after `presetName` has been filled.
  if (checkOnly && !startUp)
    return true;

  // The reset runs before the file's values are set, so a listed parameter that the file also
  // names ends with the file's value.
  if (!checkOnly && mResetBeforeLoad)
    for (int i = 0; i < plug.NParams(); ++i)
      if (ParamListContains(plug, mResetList, i))
        plug.GetParam(i)->Set(plug.GetParam(i)->GetDefault());

  for (const SNamedParamValue& v : loaded.mValues)
  {
    IParam* param = plug.GetParam(v.mIdx);
    // At start-up, a preset-excluded parameter keeps its current value even if the file names it.
    if (!(startUp && param->GetPresetExcluded()))
      param->Set(v.mValue);
  }

  plug.ModifyCurrentPreset(presetName.c_str());
  if (startUp)
    return true;
  plug.RestorePreset(plug.GetCurrentPresetIdx());
  plug.ModifyCurrentPreset(presetName.c_str());
  plug.InformHostOfPresetChange();
  return true;
}

bool IXMLPreset::LoadPresetXML2ParamArray(const IPluginBase& plug, const std::string& path,
                                          std::span<double> values, std::string& presetName, bool filter)
{
  SLoadedPreset loaded;
  if (!ReadPresetFile(plug, path, loaded))
    return false;

  // Indices past the end of `values` are ignored, so a span shorter than NParams leaves the
  // remaining parameters untouched.
  const auto inRange = [&](int i) { return i >= 0 && static_cast<size_t>(i) < values.size(); };
  if (mResetBeforeLoad)
    for (int i = 0; i < plug.NParams(); ++i)
      if (inRange(i) && ParamListContains(plug, mResetList, i))
        values[static_cast<size_t>(i)] = plug.GetParam(i)->GetDefault();

  // The name stays in its raw ANSI bytes here; MakeXMLPresetFromFile converts it with
  // NameFromFile.
  presetName = loaded.mRawName;
  for (const SNamedParamValue& v : loaded.mValues)
  {
    if (!inRange(v.mIdx))
      continue;
    // With both `filter` and the reset on, only parameters on the reset list take the file's
    // value; any other slot keeps what the caller put there, such as kUnsetParamValue.
    if (filter && mResetBeforeLoad && !ParamListContains(plug, mResetList, v.mIdx))
      continue;
    values[static_cast<size_t>(v.mIdx)] = v.mValue;
  }
  return true;
}

bool IXMLPreset::IsAcceptedPluginName(const IPluginBase& plug, const char* name) const
{
  if (std::strcmp(name, plug.GetPluginName()) == 0)
    return true;
  // Alternative names count only when the flag is set and a list exists.
  if (!mAcceptAltPluginNames || !mAltPluginNames)
    return false;
  // The list ends at its first null entry.
  for (const char* const* alt = mAltPluginNames; *alt; ++alt)
    if (std::strcmp(name, *alt) == 0)
      return true;
  return false;
}

void IXMLPreset::MakeXMLPresetFromFile(const IPluginBase& plug, IPreset* preset, const std::string& path,
                                       bool filter)
{
  if (!preset)
    return;
  preset->mInitialized = true;
  // Every slot starts as kUnsetParamValue, so a parameter the file does not give stays marked. If
  // the read fails, every slot stays unset and `rawName` stays empty.
  std::vector<double> values(static_cast<size_t>(plug.NParams()), kUnsetParamValue);
  std::string rawName;
  LoadPresetXML2ParamArray(plug, path, values, rawName, filter);
  preset->SetName(NameFromFile(rawName));
  AssemblePresetChunk(plug, values, preset->mChunk, preset->mName);
}

void IXMLPreset::ScanFolderPresets(IPluginBase& plug, const std::string& folder, CXMLPresetList& list)
{
  // The list is emptied first, so a folder that cannot be opened leaves it empty.
  list.mFolderPresets.clear();
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads throw nothing, and iteration stops at the first error.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
  {
    std::error_code typeError;
    const std::string name = it->path().filename().string();
    // The extension may occur anywhere in the name, so "a.nps.bak" also passes. An entry whose
    // type cannot be read counts as not a regular file.
    if (name.find(kPresetFileExtension) != std::string::npos && it->is_regular_file(typeError))
      names.push_back(name);
  }
  // Sorting gives a byte-wise name order that does not depend on the order the file system lists
  // entries in.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
  {
    const std::string path = JoinPath(folder, name);
    std::string presetName;
    // The check-only load rejects unreadable or foreign files before a record is made;
    // MakeXMLPresetFromFile then reads the file a second time.
    if (!_LoadPresetXML(plug, path, presetName, false, true))
      continue;
    auto preset = std::make_unique<IPreset>();
    MakeXMLPresetFromFile(plug, preset.get(), path, list.mFilterPresetParams);
    list.mFolderPresets.push_back(std::move(preset));
  }
}

std::string IXMLPreset::PresetNameFromPath(const std::string& path)
{
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is searched only after the folder part is removed. A name without a dot is kept whole,
  // and ".nps" gives "".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    name.resize(dot);
  // The cut steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split.
  // Example: if byte 258 starts a two-byte character, byte 259 is its continuation, so length
  // drops to 258.
  if (name.size() > 259)
  {
    size_t length = 259;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
      --length;
    name.resize(length);
  }
  return name;
}
