#pragma once
// A framework preset slot: initialised flag, name and the state chunk it
// restores.

#include "framework/core/IByteChunk.h"

#include <string_view>

// Bytes of a preset name, without the terminating zero.
constexpr int kMaxPresetNameLength = 255;

struct IPreset
{
  IPreset();

  // Copies `name`, cut to at most 255 bytes; a UTF-8 name is cut at a
  // code-point boundary. Any thread that owns the preset.
  void SetName(std::string_view name);

  bool mInitialized = false;
  char mName[kMaxPresetNameLength + 1] = {};
  IByteChunk mChunk;
};

// Copies `name` into a preset-name field as IPreset::SetName does.
void CopyPresetName(char (&dest)[kMaxPresetNameLength + 1], std::string_view name);
