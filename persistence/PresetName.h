#pragma once
// Preset names as the plug-in stores them: valid UTF-8 of at most 255 bytes
// (the size of a preset record's name field without its terminator).

#include <string>
#include <string_view>

constexpr size_t kMaxPresetNameBytes = 255;

// `name` with every byte that does not start a well-formed UTF-8 sequence
// replaced by U+FFFD, then cut to at most 255 bytes at a code-point boundary.
// Valid names of up to 255 bytes come back unchanged. Any thread but the audio
// thread (allocates).
std::string SanitisePresetName(std::string_view name);
