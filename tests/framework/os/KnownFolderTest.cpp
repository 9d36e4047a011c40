/*
 * Checks that GetKnownFolder takes the data folder from XDG_DATA_HOME, falls back to .local/share
 * under HOME, gives an empty string when neither yields a usable absolute path, and creates any
 * folder it returns. Each case runs in a fresh TempFolder, and two EnvGuards set both variables
 * for that case alone.
 */
#include "framework/os/KnownFolder.h"

#include "EnvGuard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace
{
struct FolderCase
{
  const char* xdg;  // null: unset; "@" is replaced by the temp folder
  const char* home; // likewise
  const char* expected;
};

// Returns nullopt for null text, so the guard unsets the variable. Otherwise it replaces only the
// first '@': with the temp folder at /tmp/x, "@/data" becomes "/tmp/x/data".
std::optional<std::string> Expand(const char* text, const std::string& temp)
{
  if (!text) return std::nullopt;
  std::string s(text);
  if (const size_t at = s.find('@'); at != std::string::npos) s.replace(at, 1, temp);
  return s;
}

TEST(KnownFolder, Cases)
{
  const FolderCase cases[] = {
    {"@/data", "@/home", "@/data"},
    {"@/data/", "@/home", "@/data"},                  // trailing slash dropped
    {"", "@/home", "@/home/.local/share"},           // empty XDG_DATA_HOME: the default
    {nullptr, "@/home", "@/home/.local/share"},
    {"relative/data", "@/home", "@/home/.local/share"}, // relative paths are ignored
    {nullptr, "", ""},                               // no home: no data folder
    {nullptr, nullptr, ""},
    {nullptr, "relative", ""},
    {"/", nullptr, ""},                              // never the root itself
  };
  for (const FolderCase& c : cases)
  {
    TempFolder temp;
    const std::optional<std::string> xdg = Expand(c.xdg, temp.Path());
    const std::optional<std::string> home = Expand(c.home, temp.Path());
    // The guards are declared after temp, so they are destroyed first and the variables are
    // restored before the folder is removed.
    EnvGuard xdgGuard("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    EnvGuard homeGuard("HOME", home ? home->c_str() : nullptr);
    // No case has a null expected value, so dereferencing Expand's result here always finds a
    // value.
    const std::string expected = *Expand(c.expected, temp.Path());
    const std::string folder = GetKnownFolder();
    EXPECT_EQ(folder, expected) << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    if (!expected.empty())
    {
      struct stat info;
      EXPECT_EQ(::stat(folder.c_str(), &info), 0) << "the known folder is created when missing";
    }
  }
}

TEST(KnownFolder, UncreatableFolderGivesNone)
{
  TempFolder temp;
  const std::string file = temp.Path() + "/file";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The requested path runs through a regular file, so no folder can be made there and the result
  // must be empty.
  EnvGuard xdgGuard("XDG_DATA_HOME", (file + "/data").c_str());
  EXPECT_EQ(GetKnownFolder(), "");
}
} // namespace
