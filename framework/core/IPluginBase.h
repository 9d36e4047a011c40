#pragma once
// IPluginBase: configuration, the framework's preset list and the state hooks
// of a plug-in, on top of its parameter list (IEditorDelegate).
//
// Threads: configuration getters on any thread. Presets and state run on the UI
// thread or on the thread on which the host saves and restores state; the host
// never does both at once for one instance, and nothing here takes a lock.

#include "framework/core/IByteChunk.h"
#include "framework/core/IEditorDelegate.h"
#include "framework/core/IPlugConfig.h"
#include "framework/core/IPreset.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class IPluginBase : public IEditorDelegate
{
public:
  // Creates the parameters and config.nPresets empty preset slots (not
  // initialised, named "empty").
  explicit IPluginBase(const IPlugConfig& config);
  ~IPluginBase() override;

  const IPlugConfig& GetConfig() const { return mConfig; }
  const char* GetPluginName() const { return mConfig.pluginName.c_str(); }
  const char* GetProductName() const { return mConfig.productName.c_str(); }
  const char* GetMfrName() const { return mConfig.mfrName.c_str(); }
  // The version integer 0xMMMMmmrr (0x00030013 for 3.0.19).
  int GetPluginVersion() const { return mConfig.vendorVersion; }
  // "v3.0.19": major, minor and revision as "v%d.%d.%d".
  std::string GetPluginVersionStr() const;
  int GetUniqueID() const { return mConfig.uniqueID; }
  int GetMfrID() const { return mConfig.mfrID; }
  int GetPluginType() const { return mConfig.plugType; }
  bool DoesStateChunks() const { return mConfig.plugDoesChunks; }
  bool DoesMIDIIn() const { return mConfig.plugDoesMidiIn; }
  bool DoesMIDIOut() const { return mConfig.plugDoesMidiOut; }
  bool DoesMPE() const { return mConfig.plugDoesMPE; }
  const char* GetChannelIOStr() const { return mConfig.channelIOStr.c_str(); }
  int GetEditorWidth() const { return mConfig.plugWidth; }
  int GetEditorHeight() const { return mConfig.plugHeight; }
  int GetMinWidth() const { return mConfig.plugMinWidth; }
  int GetMinHeight() const { return mConfig.plugMinHeight; }
  int GetMaxWidth() const { return mConfig.plugMaxWidth; }
  int GetMaxHeight() const { return mConfig.plugMaxHeight; }
  bool GetHostResize() const { return mConfig.plugHostResize; }
  const char* GetBundleID() const { return mConfig.bundleID.c_str(); }

  // Hook: append the whole plug-in state to `chunk`. False when the state could
  // not be produced (the host then stores nothing). The default appends every
  // parameter's plain value as a double, in index order.
  virtual bool SerializeState(IByteChunk& chunk) const;
  // Hook: read a state written by SerializeState at `startPos` and apply it;
  // returns the position after what was read, or -1. The default reads the
  // parameter values, applies them only when all of them are present, and
  // signals OnParamReset(kPresetRecall).
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);
  // Hook: the position UnserializeState would return for the state at
  // `startPos`, found without applying anything, so a reader can check a
  // chunk that holds several states before it applies one; -1 when there is
  // no whole state there. The default measures the default format.
  virtual int MeasureState(const IByteChunk& chunk, int startPos) const;

  // The plain value the state records for a parameter: its own value, unless
  // the host gave it a newer one that the plug-in has not taken yet (see
  // IHostAdapter::GetHostValueNotTaken). Every state writer reads values
  // through it. Thread on which state is saved.
  virtual double GetStateValue(int paramIdx) const;

  // The default state format on its own (without the reset notice).
  bool SerializeParams(IByteChunk& chunk) const;
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // Presets.
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  // Null outside 0..NPresets()-1.
  IPreset* GetPreset(int idx);
  const IPreset* GetPreset(int idx) const;
  // Name of a preset; "" outside the list.
  const char* GetPresetName(int idx) const;
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }

  // Replaces the current preset's chunk with the current state
  // (SerializeState); a non-empty `name` also renames it (cut to 255 bytes).
  // When SerializeState fails the old chunk stays.
  void ModifyCurrentPreset(const char* name = nullptr);

  // For an initialised preset: hands its chunk to UnserializeState; a returned
  // position above 0 is success, and then the preset becomes current and
  // OnRestoreState runs. False (nothing made current) otherwise.
  bool RestorePreset(int idx);
  // The first preset whose name equals `name`.
  bool RestorePreset(const char* name);

  // Tells the host a preset was loaded (the API base passes it to the wrapper).
  virtual void InformHostOfPresetChange() = 0;

  // Fills up to `n` uninitialised preset slots, in order, with the current
  // state under `name`, marking them initialised.
  void MakeDefaultPreset(const char* name, int n);

  // Bank of all presets, for formats that store one: per slot the name
  // (int32 length + bytes), one byte 1/0 for initialised, then for an
  // initialised slot its chunk's bytes with no length in front.
  bool SerializePresets(IByteChunk& chunk) const;
  // Reads a bank: each initialised slot's state is applied through
  // UnserializeState (which fixes where the next slot begins) and stored back
  // as that slot's chunk; finally the current preset is restored. Returns the
  // position after the bank, or -1 at the first slot that fails (slots read
  // before it keep what they got).
  int UnserializePresets(const IByteChunk& chunk, int startPos);

private:
  IPlugConfig mConfig;
  std::vector<std::unique_ptr<IPreset>> mPresets;
  int mCurrentPresetIdx = 0;
};
