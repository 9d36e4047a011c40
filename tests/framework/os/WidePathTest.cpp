/*
 * Tests WidePath's conversion of UTF-8 paths and the Wide file helpers that take a WidePath. Valid
 * paths convert and work with every helper, including under a non-ASCII folder. Empty, null,
 * NUL-containing or invalid UTF-8 input gives an invalid WidePath, which each helper refuses
 * without reaching the file system.
 */
#include "framework/os/WidePath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace
{
TEST(WidePath, ConvertsValidPathsAndRejectsOthers)
{
  EXPECT_EQ(WidePath("/tmp/Caf\xC3\xA9").Get(), u"/tmp/Caf\u00E9");
  EXPECT_FALSE(WidePath("/tmp/Caf\xE9").IsValid());
  EXPECT_FALSE(WidePath("").IsValid());
  EXPECT_FALSE(WidePath(static_cast<const char*>(nullptr)).IsValid());
  // The eight-byte view holds an embedded NUL. The path is rejected rather than cut short at the
  // NUL.
  EXPECT_FALSE(WidePath(std::string_view("/tmp/a\0b", 8)).IsValid());

  std::string owned = "/tmp/d\xC3\xA4t\xC3\xA4";
  // A path moved in must give back its bytes unchanged from ToSystem.
  const WidePath taken(std::move(owned));
  EXPECT_TRUE(taken.IsValid());
  EXPECT_EQ(taken.ToSystem(), "/tmp/d\xC3\xA4t\xC3\xA4");
}

TEST(WidePath, NonAsciiFolderWorksForEveryFileCall)
{
  TempFolder temp;
  const std::string folder = temp.Path() + "/D\xC3\xA4t\xC3\xA4 \xE2\x82\xAC";
  ASSERT_TRUE(WideCreateDirectory(WidePath(folder)));
  EXPECT_FALSE(WideCreateDirectory(WidePath(folder))) << "exists already";
  struct stat info;
  ASSERT_EQ(WideStat(WidePath(folder), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  const std::string file = folder + "/plugin.ini";
  FILE* out = WideFOpen(WidePath(file), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("HasUI=0\n", out);
  ASSERT_EQ(std::fclose(out), 0);

  FILE* in = WideFOpen(WidePath(file), "rb");
  ASSERT_NE(in, nullptr);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof(line), in), nullptr);
  std::fclose(in);
  EXPECT_STREQ(line, "HasUI=0\n");

  const std::string moved = folder + "/default.nps";
  EXPECT_TRUE(WideRename(WidePath(file), WidePath(moved)));
  EXPECT_FALSE(WideExists(WidePath(file)));
  EXPECT_TRUE(WideRemove(WidePath(moved)));
  EXPECT_FALSE(WideExists(WidePath(moved)));
}

TEST(WidePath, OnlyTheLastFolderLevelIsCreated)
{
  TempFolder temp;
  // With the parent missing, creation fails, and the parent is not created either.
  EXPECT_FALSE(WideCreateDirectory(WidePath(temp.Path() + "/missing/Velmora3")));
  EXPECT_FALSE(WideExists(WidePath(temp.Path() + "/missing")));
}

// A path that is not valid UTF-8 must fail, not open whatever file its raw
// bytes happen to name.
TEST(WidePath, InvalidUTF8NeverReachesTheFileSystem)
{
  TempFolder temp;
  const std::string rawName = temp.Path() + "/Caf\xE9.nps";
  FILE* raw = std::fopen(rawName.c_str(), "wb");
  ASSERT_NE(raw, nullptr);
  std::fclose(raw);

  // A file really exists under these raw bytes. A helper that passed them through would find, open
  // or remove it, and the final exists check shows none of them did.
  const WidePath path(rawName);
  EXPECT_EQ(WideFOpen(path, "rb"), nullptr);
  EXPECT_EQ(WideFOpen(path, "wb"), nullptr);
  struct stat info;
  EXPECT_EQ(WideStat(path, &info), -1);
  EXPECT_FALSE(WideExists(path));
  EXPECT_FALSE(WideRemove(path));
  EXPECT_FALSE(WideCreateDirectory(WidePath(temp.Path() + "/\xC0\xAF")));
  EXPECT_FALSE(WideRename(WidePath(rawName), WidePath(temp.Path() + "/x")));
  EXPECT_TRUE(std::filesystem::exists(rawName));
}
} // namespace
