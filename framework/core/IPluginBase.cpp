/*
 * Implements the plug-in base's version text, the default state format and the preset slots. The
 * default state is one double per parameter in index order, read completely before any is applied.
 * Presets keep such states as chunks; restoring one runs its chunk back through UnserializeState,
 * then makes the preset current and calls OnRestoreState. A bank is written slot by slot. When it
 * is read, each initialised slot's state is applied and then re-serialised, so the stored chunk
 * matches what SerializeState now writes.
 */
#include "framework/core/IPluginBase.h"

#include <cstdio>
#include <cstring>

IPluginBase::IPluginBase(const IPlugConfig& config)
  : IEditorDelegate(config.nParams)
  , mConfig(config)
{
  SetHasUI(config.plugHasUI);
  // A negative preset count gives no slots rather than a huge reserve.
  const int n = config.nPresets > 0 ? config.nPresets : 0;
  mPresets.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) mPresets.push_back(std::make_unique<IPreset>());
}

IPluginBase::~IPluginBase() = default;

std::string IPluginBase::GetPluginVersionStr() const
{
  const unsigned version = static_cast<unsigned>(mConfig.vendorVersion);
  char text[32];
  // Example: 0x00030013 splits into 3, 0 and 0x13 = 19, giving "v3.0.19".
  std::snprintf(text, sizeof(text), "v%u.%u.%u", version >> 16, (version >> 8) & 0xff, version & 0xff);
  return text;
}

bool IPluginBase::SerializeState(IByteChunk& chunk) const
{
  return SerializeParams(chunk);
}

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos)
{
  const int pos = UnserializeParams(chunk, startPos);
  // The reset notice follows only a state that was read whole.
  if (pos >= 0) OnParamReset(kPresetRecall);
  return pos;
}

int IPluginBase::MeasureState(const IByteChunk& chunk, int startPos) const
{
  // The default state takes 8 bytes per parameter: 10 parameters starting at position 4 end at 84.
  // It is computed in 64 bits so a large position cannot overflow int.
  const int64_t end = static_cast<int64_t>(startPos) + 8 * static_cast<int64_t>(NParams());
  if (startPos < 0 || end > chunk.Size()) return -1;
  return static_cast<int>(end);
}

double IPluginBase::GetStateValue(int paramIdx) const
{
  const IParam* param = GetParam(paramIdx);
  return param ? param->Value() : 0.0;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    if (chunk.PutDouble(GetStateValue(i)) < 0) return false;
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  // Read every value before applying any, so a short chunk changes nothing.
  std::vector<double> values(static_cast<size_t>(NParams()));
  int pos = startPos;
  for (double& value : values)
  {
    pos = chunk.GetDouble(value, pos);
    if (pos < 0) return -1;
  }
  for (int i = 0; i < NParams(); ++i)
  {
    // IParam::Set turns a non-finite value into the parameter's default.
    GetParam(i)->Set(values[static_cast<size_t>(i)]);
  }
  return pos;
}

IPreset* IPluginBase::GetPreset(int idx)
{
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].get() : nullptr;
}

const IPreset* IPluginBase::GetPreset(int idx) const
{
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].get() : nullptr;
}

const char* IPluginBase::GetPresetName(int idx) const
{
  const IPreset* preset = GetPreset(idx);
  return preset ? preset->mName : "";
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
  IPreset* preset = GetPreset(mCurrentPresetIdx);
  if (!preset) return;
  IByteChunk state;
  // Serialising into a fresh chunk first keeps the old chunk when SerializeState fails part-way.
  if (SerializeState(state)) preset->mChunk = std::move(state);
  if (name && name[0]) preset->SetName(name);
}

bool IPluginBase::RestorePreset(int idx)
{
  IPreset* preset = GetPreset(idx);
  // An uninitialised slot holds no state to restore.
  if (!preset || !preset->mInitialized) return false;
  if (UnserializeState(preset->mChunk, 0) <= 0) return false;
  mCurrentPresetIdx = idx;
  OnRestoreState();
  return true;
}

bool IPluginBase::RestorePreset(const char* name)
{
  if (!name) return false;
  for (int i = 0; i < NPresets(); ++i)
  {
    // Names compare byte for byte and the first match wins. If that slot is uninitialised, the
    // result is false even when a later slot has the same name.
    if (std::strcmp(mPresets[static_cast<size_t>(i)]->mName, name) == 0) return RestorePreset(i);
  }
  return false;
}

void IPluginBase::MakeDefaultPreset(const char* name, int n)
{
  for (int made = 0; made < n; ++made)
  {
    IPreset* slot = nullptr;
    // Each pass scans from the start for the first uninitialised slot. The slot just filled is now
    // initialised, so the next pass finds the one after it.
    for (auto& preset : mPresets)
    {
      if (!preset->mInitialized)
      {
        slot = preset.get();
        break;
      }
    }
    // When there are fewer free slots than n, this stops once all slots are filled.
    if (!slot) return;
    slot->mInitialized = true;
    slot->SetName(name ? name : "");
    IByteChunk state;
    if (SerializeState(state)) slot->mChunk = std::move(state);
  }
}

bool IPluginBase::SerializePresets(IByteChunk& chunk) const
{
  for (const auto& preset : mPresets)
  {
    const uint8_t initialized = preset->mInitialized ? 1 : 0;
    if (chunk.PutStr(preset->mName) < 0 || chunk.PutBytes(&initialized, 1) < 0) return false;
    // No length goes before the chunk, so reading relies on UnserializeState to find where the
    // state ends.
    if (preset->mInitialized && chunk.PutChunk(preset->mChunk) < 0) return false;
  }
  return true;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (auto& preset : mPresets)
  {
    std::string name;
    uint8_t initialized = 0;
    pos = chunk.GetStr(name, pos);
    if (pos < 0) return -1;
    pos = chunk.GetBytes(&initialized, 1, pos);
    if (pos < 0) return -1;
    preset->SetName(name);
    preset->mInitialized = initialized != 0;
    if (!preset->mInitialized) continue;
    // The slot's state is applied to the parameters to learn where it ends. The state then in
    // effect is written back as the slot's chunk.
    pos = UnserializeState(chunk, pos);
    if (pos < 0) return -1;
    IByteChunk state;
    if (SerializeState(state)) preset->mChunk = std::move(state);
  }
  // Leaves the parameters at the current preset's state rather than at the last slot read. If the
  // current slot is not initialised, nothing is restored.
  RestorePreset(mCurrentPresetIdx);
  return pos;
}
