/*
 * Turns a local path into a file URI for the URL opener by merging separators and percent-encoding
 * bytes.
 */
#include "editor/FileUri.h"

namespace
{
bool IsUnreserved(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}
} // namespace

std::string MakeFileURI(const std::string& path)
{
  if (path.empty())
    return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  if (path[0] != '/' && path[0] != '\\')
    uri += '/';
  bool lastWasSlash = false;
  for (const char ch : path)
  {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\')
    {
      // Doubled separators would read as an authority after "file:".
      if (!lastWasSlash)
        uri += '/';
      lastWasSlash = true;
      continue;
    }
    lastWasSlash = false;
    if (IsUnreserved(c))
    {
      uri += ch;
      continue;
    }
    uri += '%';
    uri += kHex[c >> 4];
    uri += kHex[c & 15];
  }
  return uri;
}
