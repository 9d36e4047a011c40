#pragma once
// A data folder of the fuzzer's own, so that the plug-in's files (presets,
// captures, settings) never touch the user's. Call once, before the first
// instance is made.
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string UsePrivateDataHome()
{
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data()))
    std::abort();
  setenv("XDG_DATA_HOME", tmpl.c_str(), 1);
  return tmpl;
}
