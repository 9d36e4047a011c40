#pragma once
// What a test reads back from a folder after a save: a file's mode as the
// user writes it, and every name the folder holds.

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

// "0640" and the like: a mode as the user writes it.
inline std::string ModeText(unsigned mode)
{
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// The mode of the file at `path` (links followed); "7777" when there is none.
inline std::string ModeOf(const std::filesystem::path& path)
{
  return ModeText(unsigned(std::filesystem::status(path).permissions()));
}

// The names in `folder` (links not followed), in name order.
inline std::set<std::string> NamesIn(const std::filesystem::path& folder)
{
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}
