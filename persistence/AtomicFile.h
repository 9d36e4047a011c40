#pragma once
// Saving a file so that a failure never leaves it half-written.

#include <cstdint>
#include <span>
#include <string>

// Writes `bytes` to a new file beside the UTF-8 `path` (same folder, so the
// final rename stays on one file system), checks every write, flushes it to
// disk, closes it, and renames it over `path`. On false `path` is as it was
// and the temporary file is gone. Not for the audio thread.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
