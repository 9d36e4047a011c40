/*
 * Reads a whole preset file into memory in 64 KiB blocks, gives up once it grows past
 * kMaxXMLBytes, and turns every "\r\n" or lone "\r" into "\n". Example: "a\r\r\nb" becomes
 * "a\n\nb".
 */
#include "persistence/PresetFileIO.h"

#include "framework/os/WidePath.h"
#include "persistence/XMLPrecheck.h"

#include <cstdio>

namespace
{
std::string NormaliseLineEnds(const std::string& raw)
{
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i)
  {
    if (raw[i] != '\r')
    {
      text += raw[i];
      continue;
    }
    text += '\n';
    if (i + 1 < raw.size() && raw[i + 1] == '\n')
      ++i;
  }
  return text;
}
} // namespace

bool ReadPresetFileText(const std::string& path, std::string& text)
{
  // Cleared first, so every failure leaves `text` empty.
  text.clear();
  FILE* file = WideFOpen(WidePath(path), "rb");
  if (!file)
    return false;
  std::string raw;
  char buffer[65536];
  bool ok = true;
  for (;;)
  {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    raw.append(buffer, got);
    // The size is tested after each block, so at most the limit plus one block is ever held.
    if (raw.size() > kMaxXMLBytes)
    {
      ok = false;
      break;
    }
    // A short read ends the loop; ferror tells a read error apart from the end of the file.
    if (got < sizeof(buffer))
    {
      ok = !std::ferror(file);
      break;
    }
  }
  std::fclose(file);
  if (!ok)
    return false;
  text = NormaliseLineEnds(raw);
  return true;
}
