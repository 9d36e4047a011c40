#include "persistence/PresetFileIO.h"

#include "framework/os/WidePath.h"
#include "persistence/XMLPrecheck.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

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

std::string TemporaryPath(const std::string& path)
{
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}
} // namespace

bool ReadPresetFileText(const std::string& path, std::string& text)
{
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
    if (raw.size() > kMaxXMLBytes)
    {
      ok = false;
      break;
    }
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

bool WriteFileReplacing(const std::string& path, std::string_view bytes)
{
  const WidePath target(path);
  if (!target.IsValid())
    return false;
  const WidePath temporary(TemporaryPath(path));
  FILE* file = WideFOpen(temporary, "wbx"); // never reuse an existing file
  if (!file)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok)
    ok = WideRename(temporary, target);
  if (!ok)
    WideRemove(temporary);
  return ok;
}
