#include "persistence/PresetName.h"

namespace
{
// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
size_t SequenceLength(std::string_view s)
{
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80)
    return 1;
  if (c >= 0xC2 && c <= 0xDF)
    return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF)
  {
    if (!cont(1) || !cont(2))
      return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F))
      return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4)
  {
    if (!cont(1) || !cont(2) || !cont(3))
      return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F))
      return 0;
    return 4;
  }
  return 0;
}
} // namespace

std::string SanitisePresetName(std::string_view name)
{
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(name.size() < kMaxPresetNameBytes ? name.size() : kMaxPresetNameBytes);
  while (!name.empty())
  {
    const size_t len = SequenceLength(name);
    const std::string_view piece = len ? name.substr(0, len) : kReplacement;
    if (out.size() + piece.size() > kMaxPresetNameBytes)
      break;
    out += piece;
    name.remove_prefix(len ? len : 1);
  }
  return out;
}
