/*
 * Builds the per-user data and format folder paths and creates each missing level in order. Also
 * reads the HasUI setting from the settings file in the data folder, using a hand-written integer
 * parser.
 */
#include "persistence/IMPlugPaths.h"

#include "framework/core/IPlugAPIBase.h"
#include "framework/os/KnownFolder.h"
#include "framework/os/WidePath.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kProductFolder = "Velmora3";
constexpr const char* kSettingsFile = "plugin.ini";
constexpr const char* kHasUIKey = "HasUI=";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "HasUI=<integer>" at the start of `line`, the integer read as "%d" reads it
// but refused when it does not fit an int.
bool ParseHasUILine(const char* line, int& value)
{
  const size_t keyLength = std::strlen(kHasUIKey);
  if (std::strncmp(line, kHasUIKey, keyLength) != 0)
    return false;
  const char* p = line + keyLength;
  while (IsSpace(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  if (*p < '0' || *p > '9')
    return false;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
  {
    magnitude = magnitude * 10 + (*p - '0');
    // The cap of INT_MAX + 1 lets the magnitude of INT_MIN through and stops before the long long
    // can overflow; "-2147483648" is accepted, while "2147483648" passes here but fails the range
    // test below.
    if (magnitude > static_cast<long long>(INT_MAX) + 1)
      return false;
  }
  const long long v = negative ? -magnitude : magnitude;
  if (v > INT_MAX || v < INT_MIN)
    return false;
  value = static_cast<int>(v);
  return true;
}
} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
  return folder + "/" + name;
}

void IMPlugPaths::InitPaths()
{
  // Both strings are cleared first, so without a known folder they stay empty even on a repeated
  // call.
  mDataFolder.clear();
  mFormatFolder.clear();
  const std::string known = GetKnownFolder();
  if (known.empty())
    return;
  mDataFolder = JoinPath(known, kProductFolder);
  // The data folder is created before the format folder inside it, because CreateFolder makes only
  // one level.
  CreateFolder(mDataFolder);
  if (!mPlugin)
    return;
  mFormatFolder = JoinPath(mDataFolder, mPlugin->GetAPIString());
  CreateFolder(mFormatFolder);
}

void IMPlugPaths::CreateFolder(const std::string& path)
{
  const WidePath wide(path);
  if (!wide.IsValid() || WideExists(wide))
    return;
  WideCreateDirectory(wide);
}

int IMPlugPaths::ReadHasUI() const
{
  if (mDataFolder.empty())
    return 1;
  FILE* file = WideFOpen(WidePath(JoinPath(mDataFolder, kSettingsFile)), "rb");
  if (!file)
    return 1;
  int result = 1;
  char line[2048];
  bool first = true;
  while (std::fgets(line, sizeof(line), file))
  {
    const char* start = line;
    // The mark is skipped only at the start of the first chunk that fgets returns.
    if (first && std::strncmp(start, "\xEF\xBB\xBF", 3) == 0)
      start += 3;
    first = false;
    int value = 0;
    // A line that does not parse leaves the earlier result, so the last valid line wins.
    if (ParseHasUILine(start, value))
      result = value;
  }
  std::fclose(file);
  return result;
}
