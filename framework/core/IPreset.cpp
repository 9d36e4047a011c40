#include "framework/core/IPreset.h"

#include "framework/core/IPlugConstants.h"
#include "framework/os/CodePage.h"

#include <cstring>

void CopyPresetName(char (&dest)[kMaxPresetNameLength + 1], std::string_view name)
{
  size_t length = name.size() < kMaxPresetNameLength ? name.size() : kMaxPresetNameLength;
  if (length < name.size() && IsValidUTF8(name))
  {
    // Step back over continuation bytes so no character is split.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  // A NUL inside the name ends it, as it would in the field.
  const size_t nul = name.substr(0, length).find('\0');
  if (nul != std::string_view::npos) length = nul;
  std::memcpy(dest, name.data(), length);
  dest[length] = '\0';
}

IPreset::IPreset()
{
  SetName(kEmptyPresetName);
}

void IPreset::SetName(std::string_view name)
{
  CopyPresetName(mName, name);
}
