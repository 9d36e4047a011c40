#pragma once
// The per-user local application-data folder: $XDG_DATA_HOME when it is set to
// an absolute path, else $HOME/.local/share. An empty result means there is no
// such folder, and callers must then create nothing.
//
// Any thread except the audio thread. Reads the environment only.

#include <string>

// The folder as UTF-8, without a trailing '/'; empty when none can be found.
// When the folder is missing it is created (with its parents, mode 0700), as
// the local application-data folder always exists on a desktop system; a
// failure to create it gives an empty result.
std::string GetKnownFolder();
