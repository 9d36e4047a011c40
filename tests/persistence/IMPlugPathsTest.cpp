/*
 * Tests that IMPlugPaths builds a data folder and a per-format subfolder under the profile's share
 * folder, and that ReadHasUI reads an integer HasUI setting from plugin.ini in that data folder.
 * Each test sets mPlugin before calling InitPaths, because the format folder's name comes from the
 * plug's API. Every test first creates a TemporaryProfile, and the expected paths are taken from
 * that profile.
 */
#include "persistence/IMPlugPaths.h"
#include "persistence/PersistenceFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

TEST(IMPlugPaths, FirstInstanceCreatesBothFoldersASecondChangesNothing)
{
  TemporaryProfile profile;
  PersistencePlug plug(kAPIVST3);
  IMPlugPaths paths;
  paths.mPlugin = &plug;
  paths.InitPaths();
  // The data folder is the share folder plus the plug-in's name, and the format folder is one
  // level below it, named after the API.
  EXPECT_EQ(paths.mDataFolder, (profile.Share() / "Velmora3").string());
  EXPECT_EQ(paths.mFormatFolder, (profile.Share() / "Velmora3" / "VST3").string());
  EXPECT_TRUE(fs::is_directory(paths.mFormatFolder));

  // The file is written before the second instance starts, so the test can show the existing
  // folder is neither recreated nor emptied: both its write time and the file survive.
  WriteFileBytes(fs::path(paths.mFormatFolder) / "default.nps", "kept");
  const auto stamp = fs::last_write_time(paths.mFormatFolder);
  IMPlugPaths again;
  again.mPlugin = &plug;
  again.InitPaths();
  EXPECT_EQ(again.mFormatFolder, paths.mFormatFolder);
  EXPECT_EQ(fs::last_write_time(paths.mFormatFolder), stamp);
  EXPECT_EQ(ReadFileBytes(fs::path(paths.mFormatFolder) / "default.nps"), "kept");

  // The other APIs share the same data folder, but each one gets its own sibling format folder.
  PersistencePlug vst2(kAPIVST2), aax(kAPIAAX);
  for (PersistencePlug* other : {&vst2, &aax})
  {
    IMPlugPaths otherPaths;
    otherPaths.mPlugin = other;
    otherPaths.InitPaths();
    EXPECT_TRUE(fs::is_directory(otherPaths.mFormatFolder));
    EXPECT_EQ(otherPaths.mDataFolder, paths.mDataFolder);
  }
  EXPECT_TRUE(fs::is_directory(profile.Share() / "Velmora3" / "VST2"));
  EXPECT_TRUE(fs::is_directory(profile.Share() / "Velmora3" / "AAX"));
}

TEST(IMPlugPaths, NoKnownFolderLeavesBothStringsEmpty)
{
  TemporaryProfile profile;
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  // With both variables gone, no base folder can be derived, so InitPaths must leave both strings
  // empty and create nothing.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // Nothing is made at the root or in the working folder either (the tests
  // run as root on CI, where a folder at the root would be created).
  const bool rootHadIt = fs::exists("/Velmora3"), cwdHadIt = fs::exists("Velmora3");
  PersistencePlug plug;
  IMPlugPaths paths;
  paths.mPlugin = &plug;
  paths.InitPaths();
  // HOME is put back before the checks, and only if it was set to begin with.
  if (home)
    setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(paths.mDataFolder, "");
  EXPECT_EQ(paths.mFormatFolder, "");
  // With no data folder there is no plugin.ini to read, so ReadHasUI falls back to 1.
  EXPECT_EQ(paths.ReadHasUI(), 1);
  EXPECT_EQ(fs::exists("/Velmora3"), rootHadIt);
  EXPECT_EQ(fs::exists("Velmora3"), cwdHadIt);
}

TEST(IMPlugPaths, AFolderThatIsNotUTF8IsNeverCreated)
{
  TemporaryProfile profile;
  const std::string bad = (profile.Root() / "bad\xE9").string();
  // Creating the parent first means the name itself is the only thing that can stop creation.
  fs::create_directories(profile.Root()); // the parent exists; the bad name must not be made
  IMPlugPaths::CreateFolder(bad);
  EXPECT_FALSE(fs::exists(bad));
  // CreateFolder makes only the last level, so a missing parent means nothing is created.
  IMPlugPaths::CreateFolder((profile.Root() / "a" / "b").string()); // one level only
  EXPECT_FALSE(fs::exists(profile.Root() / "a"));
}

struct IniCase
{
  const char* what;
  std::string text;
  int expected;
};

TEST(IMPlugPaths, ReadHasUITable)
{
  // The cases show the rules. The key must start the line, match case and sit right before '='.
  // The value is a leading integer that may follow blanks and be followed by text. The last valid
  // line wins. A value outside int is skipped and the earlier one is kept. A file with no usable
  // line gives 1. A byte-order mark and CRLF line ends are accepted.
  const IniCase cases[] = {
    {"zero", "HasUI=0", 0},
    {"zero then one", "HasUI=0\nHasUI=1\n", 1},
    {"blank after equals", "HasUI= 0", 0},
    {"leading blank", " HasUI=0", 1},
    {"other case", "hasui=0", 1},
    {"blank before equals", "HasUI =0", 1},
    {"not a number", "HasUI=yes", 1},
    {"trailing text", "HasUI=0 # off", 0},
    {"windows line ends", "Other=3\r\nHasUI=0\r\n", 0},
    {"byte-order mark", "\xEF\xBB\xBFHasUI=0\n", 0},
    {"largest int", "HasUI=2147483647", INT_MAX},
    {"smallest int", "HasUI=-2147483648", INT_MIN},
    {"overflow skipped", "HasUI=0\nHasUI=2147483648\n", 0},
    {"huge skipped", "HasUI=99999999999999999999999999", 1},
    {"empty", "", 1},
  };
  for (const IniCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh profile, so one case's plugin.ini cannot affect the next.
    TemporaryProfile profile;
    PersistencePlug plug;
    IMPlugPaths paths;
    paths.mPlugin = &plug;
    paths.InitPaths();
    WriteFileBytes(fs::path(paths.mDataFolder) / "plugin.ini", c.text);
    EXPECT_EQ(paths.ReadHasUI(), c.expected);
  }
}

TEST(IMPlugPaths, OnlyTheBaseFoldersSettingsCount)
{
  TemporaryProfile profile;
  PersistencePlug plug(kAPIVST2);
  IMPlugPaths paths;
  paths.mPlugin = &plug;
  paths.InitPaths();
  EXPECT_EQ(paths.ReadHasUI(), 1); // no file
  // A plugin.ini in the format folder is ignored; only the one in the data folder is read.
  WriteFileBytes(fs::path(paths.mFormatFolder) / "plugin.ini", "HasUI=0\n");
  EXPECT_EQ(paths.ReadHasUI(), 1);
}

TEST(IMPlugPaths, NonAsciiDataFolderWorks)
{
  TemporaryProfile profile;
  const fs::path share = profile.Root() / "D\xC3\xB6n\xC3\xBC\xC5\x9F";
  fs::create_directories(share);
  // XDG_DATA_HOME replaces the share folder, here with a non-ASCII UTF-8 path, and both folder
  // creation and the ini read must cope with it.
  setenv("XDG_DATA_HOME", share.c_str(), 1);
  PersistencePlug plug;
  IMPlugPaths paths;
  paths.mPlugin = &plug;
  paths.InitPaths();
  EXPECT_TRUE(fs::is_directory(paths.mFormatFolder));
  WriteFileBytes(fs::path(paths.mDataFolder) / "plugin.ini", "HasUI=0\n");
  EXPECT_EQ(paths.ReadHasUI(), 0);
}
} // namespace
