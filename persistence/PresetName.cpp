/*
 * Each step either copies one well-formed sequence or writes U+FFFD and skips one byte. Copying
 * stops before any piece that would pass 255 bytes. Example: after 254 bytes, a two-byte character
 * is dropped and the result keeps 254 bytes.
 */
#include "persistence/PresetName.h"

#include "framework/os/CodePage.h"

std::string SanitisePresetName(std::string_view name)
{
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(name.size() < kMaxPresetNameBytes ? name.size() : kMaxPresetNameBytes);
  while (!name.empty())
  {
    char32_t cp = 0;
    const size_t len = DecodeUTF8(name, 0, cp);
    const std::string_view piece = len ? name.substr(0, len) : kReplacement;
    if (out.size() + piece.size() > kMaxPresetNameBytes)
      break;
    out += piece;
    name.remove_prefix(len ? len : 1);
  }
  return out;
}
