/*
 * Keeps a path as UTF-16 converted from UTF-8 and converts it back to UTF-8 for each C or POSIX
 * file call. Every wrapper checks IsValid first and fails without touching the file system when
 * the stored text is empty.
 */
#include "framework/os/WidePath.h"

#include "framework/os/CodePage.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
std::u16string Convert(std::string_view utf8)
{
  std::u16string wide;
  // An embedded NUL would cut the path short at the system call, so such text gets an empty
  // result, which reads as invalid.
  if (utf8.find('\0') != std::string_view::npos) return wide;
  UTF8ToUTF16(utf8, wide);
  return wide;
}
} // namespace

WidePath::WidePath(std::string_view utf8)
  : mWide(Convert(utf8))
{
}

WidePath::WidePath(const char* utf8)
  : mWide(utf8 ? Convert(utf8) : std::u16string())
{
}

WidePath::WidePath(std::string&& utf8)
  : mWide(Convert(utf8))
{
  // Swapping with a fresh string frees the caller's buffer instead of only clearing it, and leaves
  // the argument empty.
  std::string().swap(utf8);
}

std::string WidePath::ToSystem() const
{
  std::string utf8;
  UTF16ToUTF8(mWide, utf8);
  return utf8;
}

FILE* WideFOpen(const WidePath& path, const char* mode)
{
  if (!path.IsValid() || !mode)
  {
    errno = EINVAL;
    return nullptr;
  }
  // "e": close-on-exec, so a file open while a browser is launched does not
  // leak into it.
  const std::string modeCloexec = std::string(mode) + "e";
  return std::fopen(path.ToSystem().c_str(), modeCloexec.c_str());
}

int WideStat(const WidePath& path, struct stat* info)
{
  if (!path.IsValid() || !info)
  {
    errno = EINVAL;
    return -1;
  }
  return ::stat(path.ToSystem().c_str(), info);
}

bool WideExists(const WidePath& path)
{
  struct stat info;
  // Any stat failure, not only a missing entry, reads as false.
  return WideStat(path, &info) == 0;
}

bool WideCreateDirectory(const WidePath& path)
{
  if (!path.IsValid()) return false;
  // The process umask narrows the requested 0777 mode.
  return ::mkdir(path.ToSystem().c_str(), 0777) == 0;
}

bool WideRename(const WidePath& from, const WidePath& to)
{
  if (!from.IsValid() || !to.IsValid()) return false;
  return std::rename(from.ToSystem().c_str(), to.ToSystem().c_str()) == 0;
}

bool WideRemove(const WidePath& path)
{
  if (!path.IsValid()) return false;
  return std::remove(path.ToSystem().c_str()) == 0;
}
