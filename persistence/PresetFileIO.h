#pragma once
// Whole-file reads and writes for preset files. Paths are UTF-8 and reach the
// file system through WidePath. UI thread (or the constructing thread); never
// the audio thread.

#include <string>
#include <string_view>

// Reads the file into `text` with its line ends made "\n" ("\r\n" and a lone
// "\r" alike, as TinyXML does when it loads a file). False, with `text`
// empty, when the file cannot be opened or read, or is larger than the XML
// size limit.
bool ReadPresetFileText(const std::string& path, std::string& text);

// Replaces the file at `path` with `bytes` so that it is either the old file or
// the complete new one: the bytes go to a new temporary file in the same
// folder, every write, the flush to disk and the close are checked, and the
// temporary file is then renamed over `path`. On any failure the temporary
// file is removed, the old file is untouched and the result is false.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);
