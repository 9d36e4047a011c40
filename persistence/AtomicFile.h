#pragma once
// Saving a file so that a failure never leaves it half-written.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Writes `bytes` to a new file beside the UTF-8 `path` (same folder, so the
// final rename stays on one file system), checks every write, flushes it to
// disk, closes it, renames it over `path` and flushes the folder, so that a
// save reported as done survives a power cut. A failure before the rename
// returns false with `path` as it was and the temporary file gone; a failed
// flush of the folder after it returns false with the new file in place
// (the save may not last). Like writing the file in place, a save
// through a symbolic link replaces the link's target (the link stays), an
// existing file keeps its permissions, and one the caller may not write is
// refused. Not for the audio thread.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// The same for a text, written byte for byte.
inline bool WriteFileAtomically(const std::string& path, std::string_view text)
{
  return WriteFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The flush the writer asks of a descriptor, fsync(2) in the product: 0, or
// -1 with errno set. Tests put their own in place to see the order of the
// flushes or to make one fail; null restores fsync. Set it only while no
// save runs.
using FileSyncFunction = int (*)(int fd);
void SetFileSyncForTest(FileSyncFunction sync) noexcept;
