#pragma once
// Whole-file reads of preset files (they are written by WriteFileAtomically).
// Paths are UTF-8 and reach the file system through WidePath. UI thread (or
// the constructing thread); never the audio thread.

#include <string>

// Reads the file into `text` with its line ends made "\n" ("\r\n" and a lone
// "\r" alike, as TinyXML does when it loads a file). False, with `text`
// empty, when the file cannot be opened or read, or is larger than the XML
// size limit.
bool ReadPresetFileText(const std::string& path, std::string& text);
