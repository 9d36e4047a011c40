#pragma once
// WidePath: an owning UTF-16 copy of a UTF-8 path, made before every file
// call so that a path that is not valid UTF-8 can never silently name another
// file. A path that fails the strict conversion, or that holds a NUL byte,
// gives an empty, invalid WidePath, and every file call below fails on it.
//
// Paths are joined with '/'; the file calls hand the path to the system as
// UTF-8. Any thread except the audio thread (these allocate and do I/O).

#include <cstdio>
#include <string>
#include <string_view>

struct stat;

class WidePath
{
public:
  explicit WidePath(std::string_view utf8);
  explicit WidePath(const char* utf8);
  // Takes the string, converts it and releases it.
  explicit WidePath(std::string&& utf8);

  // False when the UTF-8 text was empty, malformed or held a NUL byte.
  bool IsValid() const { return !mWide.empty(); }
  const std::u16string& Get() const { return mWide; }

  // The path as the system takes it (UTF-8); empty when invalid.
  std::string ToSystem() const;

private:
  std::u16string mWide;
};

// fopen on a wide path; the descriptor is close-on-exec. Null (errno EINVAL)
// for an invalid path.
FILE* WideFOpen(const WidePath& path, const char* mode);

// stat on a wide path; -1 (errno EINVAL) for an invalid path.
int WideStat(const WidePath& path, struct stat* info);

// True when the path names an existing file system object.
bool WideExists(const WidePath& path);

// Creates one folder level (the parent must exist). False when the path is
// invalid, the folder exists already or creation fails.
bool WideCreateDirectory(const WidePath& path);

// rename(2) on wide paths: replaces `to` atomically when both lie on one file
// system. False when either path is invalid or the rename fails.
bool WideRename(const WidePath& from, const WidePath& to);

// Removes a file. False when the path is invalid or removal fails.
bool WideRemove(const WidePath& path);
