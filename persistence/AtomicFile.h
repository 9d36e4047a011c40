#pragma once
// Saving a file so that a failure never leaves it half-written.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Writes `bytes` to a new file beside the UTF-8 `path` (same folder, so the
// final rename stays on one file system), checks every write, flushes it to
// disk, closes it, and renames it over `path`. On false `path` is as it was
// and the temporary file is gone. Like writing the file in place, a save
// through a symbolic link replaces the link's target (the link stays), an
// existing file keeps its permissions, and one the caller may not write is
// refused. Not for the audio thread.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// The same for a text, written byte for byte.
inline bool WriteFileAtomically(const std::string& path, std::string_view text)
{
  return WriteFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}
