/*
 * Resolves the per-user data folder from an absolute $XDG_DATA_HOME, else an absolute $HOME plus
 * /.local/share, and creates any missing levels with mode 0700; relative or unset variables count
 * as unset and any failure gives an empty string.
 */
#include "framework/os/KnownFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
std::string AbsoluteEnv(const char* name)
{
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  std::string path(value);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsDirectory(const std::string& path)
{
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p with mode 0700 for the levels it creates.
bool MakeFolders(const std::string& path)
{
  if (IsDirectory(path)) return true;
  // Starts past the root slash; for "/h/u/.local" it makes "/h", "/h/u", then the whole path once
  // slash is npos.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
  {
    const std::string level = path.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return IsDirectory(path);
}
} // namespace

std::string GetKnownFolder()
{
  std::string folder = AbsoluteEnv("XDG_DATA_HOME");
  if (folder.empty())
  {
    const std::string home = AbsoluteEnv("HOME");
    if (home.empty()) return {};
    folder = (home == "/" ? std::string() : home) + "/.local/share";
  }
  if (folder == "/") return {};
  return MakeFolders(folder) ? folder : std::string();
}
