/*
 * Converts the parameter set to and from the length-prefixed XML text in a byte chunk, and wraps
 * that text in RIFF preset chunks. Writing collects one name and value per parameter, prints the
 * document and appends it with PutStr. Reading checks the length, parses the whole document and
 * maps names back to indices; only then does it set values and signal the reset. Preset records
 * are built by filling an index-ordered value array, replacing unset entries with defaults and
 * assembling the chunk around the XML.
 */
#include "persistence/IXMLParameters.h"

#include "framework/core/IByteChunk.h"
#include "framework/core/IPluginBase.h"
#include "parameters/IParam.h"
#include "persistence/PresetName.h"
#include "persistence/PresetXMLTree.h"

#include <cmath>
#include <cstring>

const SParamListEntry kEmptyParamList[1] = {{kParamListEnd}};

namespace
{
SPresetXMLTexts FrameworkTexts(const IPluginBase& plug, const char* presetName)
{
  return {plug.GetMfrName(), plug.GetPluginName(), plug.GetPluginVersionStr(),
          SanitisePresetName(presetName ? presetName : "")};
}

bool AppendDocument(const IPluginBase& plug, std::span<const double> values, IByteChunk& chunk,
                    const char* presetName)
{
  std::vector<SPresetXMLParam> params;
  params.reserve(static_cast<size_t>(plug.NParams()));
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const IParam& param = *plug.GetParam(i);
    const size_t at = static_cast<size_t>(i);
    // Entries beyond the span or not finite fall back to the default, so the document holds a
    // finite value for every parameter.
    const double v = at < values.size() && std::isfinite(values[at]) ? values[at] : param.GetDefault();
    params.push_back({param.GetName(), v});
  }
  const std::string text = PrintPresetXMLTree(FrameworkTexts(plug, presetName), params);
  if (text.empty())
    return false;
  // Success depends only on PutStr returning a non-negative value.
  return chunk.PutStr(text) >= 0;
}
} // namespace

bool ParamListContains(const IPluginBase& plug, const SParamListEntry* list, int paramIdx)
{
  if (!list)
    return false;
  // Only the first entry is tested for the preset-flag marker.
  if (list[0].mIdx == kParamListPresetParams)
  {
    const IParam* param = plug.GetParam(paramIdx);
    return param && param->GetPresetParam();
  }
  for (const SParamListEntry* entry = list; entry->mIdx != kParamListEnd; ++entry)
    if (entry->mIdx == paramIdx)
      return true;
  return false;
}

std::vector<SNamedParamValue> ReadNamedParamValues(const IPluginBase& plug, int count, va_list args)
{
  std::vector<SNamedParamValue> values;
  for (int i = 0; i < count; ++i)
  {
    const int idx = va_arg(args, int);
    const IParam* param = plug.GetParam(idx);
    // Without the parameter the type of the value that follows is unknown, so
    // nothing after it can be read safely.
    if (!param)
      break;
    const IParam::EParamType type = param->Type();
    const bool isInt = type == IParam::kTypeBool || type == IParam::kTypeInt || type == IParam::kTypeEnum;
    // The read type must match what the caller passed: int for bool, int and enum parameters,
    // double otherwise. A mismatch shifts every pair after it.
    const double value = isInt ? static_cast<double>(va_arg(args, int)) : va_arg(args, double);
    values.push_back({idx, value});
  }
  return values;
}

bool IXMLParameters::SerializeParams2XMLString(const IPluginBase& plug, IByteChunk& chunk)
{
  std::vector<double> values;
  values.reserve(static_cast<size_t>(plug.NParams()));
  for (int i = 0; i < plug.NParams(); ++i)
    values.push_back(plug.GetStateValue(i));
  // Without framework presets, the document's preset name is empty.
  const char* presetName = plug.NPresets() > 0 ? plug.GetPresetName(0) : "";
  return AppendDocument(plug, values, chunk, presetName);
}

bool IXMLParameters::SerializePresetParams2XMLString(const IPluginBase& plug, std::span<const double> values,
                                                     IByteChunk& chunk, const char* presetName)
{
  return AppendDocument(plug, values, chunk, presetName);
}

int IXMLParameters::UnSerializeXMLString2Params(IPluginBase& plug, const IByteChunk& chunk, int startPos,
                                                bool filter, const SParamListEntry* list)
{
  int32_t n = 0;
  if (startPos < 0 || chunk.GetInt32(n, startPos) < 0)
    return 0;
  // The end is computed in 64 bits so a large byte count cannot overflow: a string of 100 bytes at
  // startPos 8 ends at 112, which must not pass the chunk's size.
  const int64_t end = static_cast<int64_t>(startPos) + 4 + n;
  if (n <= 0 || end > chunk.Size())
    return 0;
  const std::string_view text(reinterpret_cast<const char*>(chunk.GetData()) + startPos + 4,
                              static_cast<size_t>(n));

  SPresetXMLContent content;
  const auto isPluginName = [&](const char* name) { return std::strcmp(name, plug.GetPluginName()) == 0; };
  // Any read result other than kOk returns before anything in the plug-in changes.
  if (ReadPresetXMLTree(text, plug.GetMfrName(), isPluginName, content) != EPresetXMLRead::kOk)
    return 0;

  std::vector<SNamedParamValue> values;
  for (const SPresetXMLParam& p : content.mParams)
  {
    const int idx = FindParamIdx(plug, p.mName.c_str());
    // Names that match no parameter are dropped, and so are parameters outside the list when
    // filtering.
    if (idx < 0 || (filter && !ParamListContains(plug, list, idx)))
      continue;
    values.push_back({idx, p.mValue});
  }

  if (IPreset* preset = plug.GetPreset(0))
    preset->SetName(SanitisePresetName(content.mPresetName));
  // Values are set only after the whole document has been read and mapped, so a failure never
  // leaves a partial set.
  for (const SNamedParamValue& v : values)
    plug.GetParam(v.mIdx)->Set(v.mValue);
  plug.OnParamReset(kPresetRecall);
  return static_cast<int>(end);
}

int IXMLParameters::FindParamIdx(const IPluginBase& plug, const char* name)
{
  if (!name)
    return -1;
  for (int i = 0; i < plug.NParams(); ++i)
    if (std::strcmp(plug.GetParam(i)->GetName(), name) == 0)
      return i;
  return -1;
}

void AssemblePresetChunk(const IPluginBase& plug, std::vector<double>& values, IByteChunk& chunk,
                         const char* presetName)
{
  static const uint8_t kPad = 0;
  chunk.PutTag("RIFF");
  // Both size fields are written as 0 and patched once the content is known, which is why their
  // positions are kept.
  const int riffSizePos = chunk.Size();
  chunk.PutInt32(0);
  const int riffVersionPos = chunk.Size();
  chunk.PutInt32(1);
  chunk.PutTag("NPCM");
  chunk.PutTag("NPCS");
  const int sectionSizePos = chunk.Size();
  chunk.PutInt32(0);
  const int sectionVersionPos = chunk.Size();
  chunk.PutInt32(1);

  // Missing trailing entries are added as unset and then become defaults; entries beyond NParams
  // are cut off.
  values.resize(static_cast<size_t>(plug.NParams()), kUnsetParamValue);
  for (int i = 0; i < plug.NParams(); ++i)
    if (values[static_cast<size_t>(i)] == kUnsetParamValue)
      values[static_cast<size_t>(i)] = plug.GetParam(i)->GetDefault();
  IXMLParameters::SerializePresetParams2XMLString(plug, values, chunk, presetName);

  // Each size counts from its version field to the current end: a version (4) plus a
  // ParamXMLString of 4 + 101 bytes gives 109, which is odd, so one pad byte follows.
  const int sectionSize = chunk.Size() - sectionVersionPos;
  chunk.PatchInt32(sectionSizePos, sectionSize);
  if (sectionSize % 2)
    chunk.PutBytes(&kPad, 1);
  // The RIFF size is measured after the section's pad byte, so it includes that byte.
  const int riffSize = chunk.Size() - riffVersionPos;
  chunk.PatchInt32(riffSizePos, riffSize);
  if (riffSize % 2)
    chunk.PutBytes(&kPad, 1);
}

void FillPresetRecord(const IPluginBase& plug, IPreset& preset, const char* name,
                      std::span<const SNamedParamValue> values)
{
  preset.mInitialized = true;
  preset.SetName(SanitisePresetName(name ? name : ""));
  // Every entry starts unset, so parameters missing from values get their defaults in
  // AssemblePresetChunk; indices outside the parameter list are dropped.
  std::vector<double> array(static_cast<size_t>(plug.NParams()), kUnsetParamValue);
  for (const SNamedParamValue& v : values)
    if (v.mIdx >= 0 && v.mIdx < plug.NParams())
      array[static_cast<size_t>(v.mIdx)] = v.mValue;
  AssemblePresetChunk(plug, array, preset.mChunk, preset.mName);
}
