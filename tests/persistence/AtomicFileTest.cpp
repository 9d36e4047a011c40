// The writer that replaces every file the plug-in saves: what it does with
// what already stands at the path, and that a failed save leaves no trace.
#include "persistence/AtomicFile.h"
#include "persistence/TempFolder.h"
#include "support/FolderChecks.h"
#include "support/OrdinaryUserChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Bytes = std::vector<uint8_t>;

// What stands at the saved path before the save.
enum class EAtPath
{
  kNothing,
  kFile,          // "target", with the case's mode
  kLinkToFile,    // "link" -> "real", a file with the case's mode
  kLinkToMissing, // "link" -> the absolute path of "later", which does not exist
  kLinkChain,     // "first" -> "second" -> "real", a file with the case's mode
  kLinkLoop,      // "a" -> "b" -> "a"
  kFolder,        // "target" is a folder
  kNoFolder,      // saved to "missing/target"; "missing" does not exist
};

constexpr rlim_t kNoLimit = RLIM_INFINITY;

struct SWriteCase
{
  const char* mName;
  EAtPath mAt;
  mode_t mMode; // of the file behind the path before the save; 0: none stands there
  rlim_t mSizeLimit;
  bool mSaved;
};

const SWriteCase kCases[] = {
  {"new file", EAtPath::kNothing, 0, kNoLimit, true},
  {"file 0644", EAtPath::kFile, 0644, kNoLimit, true},
  {"file 0600 keeps its mode", EAtPath::kFile, 0600, kNoLimit, true},
  {"file 0640 keeps its mode", EAtPath::kFile, 0640, kNoLimit, true},
  {"file 0664 keeps the group's write permission", EAtPath::kFile, 0664, kNoLimit, true},
  {"read-only file 0444 is refused", EAtPath::kFile, 0444, kNoLimit, false},
  {"read-only file 0400 is refused", EAtPath::kFile, 0400, kNoLimit, false},
  {"link to a file is written through", EAtPath::kLinkToFile, 0640, kNoLimit, true},
  {"link to a read-only file is refused", EAtPath::kLinkToFile, 0444, kNoLimit, false},
  {"link to a missing file creates it", EAtPath::kLinkToMissing, 0, kNoLimit, true},
  {"chain of links is written through", EAtPath::kLinkChain, 0600, kNoLimit, true},
  {"loop of links is refused", EAtPath::kLinkLoop, 0, kNoLimit, false},
  {"disk full keeps the old file", EAtPath::kFile, 0640, 100, false},
  {"disk full through a link keeps the old file", EAtPath::kLinkToFile, 0644, 100, false},
  {"missing folder", EAtPath::kNoFolder, 0, kNoLimit, false},
  {"folder in place of the file", EAtPath::kFolder, 0, kNoLimit, false},
};

// The scene of one case inside its own folder.
struct SScene
{
  fs::path mSaveTo;
  fs::path mReal;                 // the file behind the path, which a save writes; empty: none
  std::set<std::string> mNames;   // what stands in the folder before the save
  std::vector<fs::path> mLinks;   // links that must stay links, with their targets
  std::vector<fs::path> mTargets;
};

SScene Describe(EAtPath at, const fs::path& folder)
{
  SScene s;
  const auto link = [&](const char* name, const fs::path& to) {
    s.mLinks.push_back(folder / name);
    s.mTargets.push_back(to);
    s.mNames.insert(name);
  };
  switch (at)
  {
  case EAtPath::kNothing: s.mSaveTo = s.mReal = folder / "target"; break;
  case EAtPath::kFile:
    s.mSaveTo = s.mReal = folder / "target";
    s.mNames = {"target"};
    break;
  case EAtPath::kLinkToFile:
    s.mSaveTo = folder / "link";
    s.mReal = folder / "real";
    s.mNames = {"real"};
    link("link", "real");
    break;
  case EAtPath::kLinkToMissing:
    s.mSaveTo = folder / "link";
    s.mReal = folder / "later";
    link("link", folder / "later");
    break;
  case EAtPath::kLinkChain:
    s.mSaveTo = folder / "first";
    s.mReal = folder / "real";
    s.mNames = {"real"};
    link("first", "second");
    link("second", "real");
    break;
  case EAtPath::kLinkLoop:
    s.mSaveTo = folder / "a";
    link("a", "b");
    link("b", "a");
    break;
  case EAtPath::kFolder:
    s.mSaveTo = folder / "target";
    s.mNames = {"target"};
    break;
  case EAtPath::kNoFolder: s.mSaveTo = folder / "missing" / "target"; break;
  }
  return s;
}

const Bytes kOld = {'o', 'l', 'd', '\n'};

// Larger than the size limit of the disk-full cases.
Bytes NewBytes()
{
  Bytes b;
  for (int i = 0; i < 4096; ++i)
    b.push_back(uint8_t(i % 251));
  return b;
}

Bytes FileBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool Build(const SWriteCase& c, const fs::path& folder, const SScene& s)
{
  std::error_code ec;
  if (!fs::create_directory(folder, ec))
    return false;
  if (c.mMode != 0)
  {
    std::ofstream out(s.mReal, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(kOld.data()), long(kOld.size())).flush())
      return false;
    fs::permissions(s.mReal, fs::perms(c.mMode), ec);
  }
  if (c.mAt == EAtPath::kFolder)
    fs::create_directory(s.mSaveTo, ec);
  for (size_t i = 0; i < s.mLinks.size() && !ec; ++i)
    fs::create_symlink(s.mTargets[i], s.mLinks[i], ec);
  return !ec;
}

enum EChildResult
{
  kSaved = 0,
  kRefused = 1,
  kCannotBuild = 2,
};

// Builds the case and saves, in a child as an ordinary user: CI may run the
// tests as root, which writes read-only files regardless, so the read-only
// cases would pass unchecked there; they are never skipped.
int SaveAsOrdinaryUser(const SWriteCase& c, const fs::path& folder, const SScene& s, const Bytes& bytes)
{
  return RunAsOrdinaryUser([&] {
    umask(022);
    if (!Build(c, folder, s))
      return kCannotBuild;
    if (c.mSizeLimit != kNoLimit)
    {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.mSizeLimit, c.mSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    return WriteFileAtomically(s.mSaveTo.string(), bytes) ? kSaved : kRefused;
  });
}

TEST(WriteFileAtomically, WhatStandsAtThePath)
{
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  // The child's user makes each case's folder here; the folders above, /tmp
  // or $TMPDIR, must let that user through.
  fs::permissions(temp.Path(), fs::perms(0777));
  const Bytes bytes = NewBytes();
  int index = 0;
  for (const SWriteCase& c : kCases)
  {
    SCOPED_TRACE(c.mName);
    const fs::path folder = temp.Path() / ("case" + std::to_string(index++));
    const SScene s = Describe(c.mAt, folder);

    const int result = SaveAsOrdinaryUser(c, folder, s, bytes);
    ASSERT_NE(result, kChildCannotDropPrivileges) << "could not become uid 65534";
    ASSERT_NE(result, kCannotBuild) << "uid 65534 cannot work in " << temp.Path();
    EXPECT_EQ(result, c.mSaved ? kSaved : kRefused);

    // The bytes reached the file behind the path, or nothing changed.
    const bool existed = c.mMode != 0;
    if (!s.mReal.empty() && (c.mSaved || existed))
    {
      EXPECT_EQ(FileBytes(s.mReal), c.mSaved ? bytes : kOld);
      EXPECT_EQ(ModeOf(s.mReal), existed ? ModeText(c.mMode) : "0644");
    }
    for (size_t i = 0; i < s.mLinks.size(); ++i)
    {
      EXPECT_TRUE(fs::is_symlink(s.mLinks[i])) << s.mLinks[i];
      if (fs::is_symlink(s.mLinks[i]))
      {
        EXPECT_EQ(fs::read_symlink(s.mLinks[i]), s.mTargets[i]);
      }
    }
    if (c.mAt == EAtPath::kFolder)
    {
      EXPECT_TRUE(fs::is_empty(s.mSaveTo));
    }

    // No temporary file is left beside the target, whatever happened.
    std::set<std::string> expected = s.mNames;
    if (c.mSaved)
      expected.insert(s.mReal.filename().string());
    EXPECT_EQ(NamesIn(folder), expected);
  }
}

// Paths that name no file at all are refused before anything is created.
TEST(WriteFileAtomically, PathsThatNameNoFile)
{
  TempFolder temp;
  const Bytes bytes = NewBytes();
  EXPECT_FALSE(WriteFileAtomically("", bytes));
  EXPECT_FALSE(WriteFileAtomically((temp.Path() / "bad\xFF.txt").string(), bytes));
  EXPECT_FALSE(WriteFileAtomically(temp.Path().string() + "/", bytes));
  EXPECT_TRUE(fs::is_empty(temp.Path()));
}

// The flushes a save asks for, in order: what each descriptor names, and what
// the target held at that moment.
struct SFlush
{
  fs::path mPath;
  bool mFolder;
  Bytes mTargetHeld;
};

class WriteFileAtomicallyFlushes : public ::testing::Test
{
protected:
  void SetUp() override
  {
    sFlushes.clear();
    sFailAt = -1;
    sTarget = mTemp.Path() / "target";
    SetFileSyncForTest(&Record);
  }
  void TearDown() override { SetFileSyncForTest(nullptr); }

  static int Record(int fd)
  {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    struct stat info{};
    ::fstat(fd, &info);
    sFlushes.push_back({fs::read_symlink(link, ec), S_ISDIR(info.st_mode), FileBytes(sTarget)});
    if (static_cast<int>(sFlushes.size()) - 1 == sFailAt)
    {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  }

  TempFolder mTemp;
  static inline std::vector<SFlush> sFlushes;
  static inline int sFailAt = -1;
  static inline fs::path sTarget;
};

TEST_F(WriteFileAtomicallyFlushes, TheNewFileBeforeTheRenameAndItsFolderAfter)
{
  ASSERT_FALSE(mTemp.Path().empty());
  std::ofstream(sTarget, std::ios::binary).write(reinterpret_cast<const char*>(kOld.data()), long(kOld.size()));
  const Bytes bytes = NewBytes();
  ASSERT_TRUE(WriteFileAtomically(sTarget.string(), bytes));
  ASSERT_EQ(sFlushes.size(), 2u);
  EXPECT_FALSE(sFlushes[0].mFolder);
  EXPECT_EQ(sFlushes[0].mPath.parent_path(), mTemp.Path());
  EXPECT_NE(sFlushes[0].mPath, sTarget) << "the temporary file, not the target";
  EXPECT_EQ(sFlushes[0].mTargetHeld, kOld) << "flushed before the rename";
  EXPECT_TRUE(sFlushes[1].mFolder);
  EXPECT_EQ(sFlushes[1].mPath, mTemp.Path());
  EXPECT_EQ(sFlushes[1].mTargetHeld, bytes) << "the folder after the rename";
  EXPECT_EQ(FileBytes(sTarget), bytes);
}

// A flush that fails is a failed save: before the rename the old file stays
// whole; after it the new file stands but the save is not reported as done.
// Neither leaves a temporary file.
TEST_F(WriteFileAtomicallyFlushes, AFailedFlushIsReported)
{
  struct SCase
  {
    const char* mName;
    int mFailAt;
    bool mNewInPlace;
  };
  const Bytes bytes = NewBytes();
  for (const SCase& c : {SCase{"the file's", 0, false}, SCase{"the folder's", 1, true}})
  {
    SCOPED_TRACE(c.mName);
    std::ofstream(sTarget, std::ios::binary).write(reinterpret_cast<const char*>(kOld.data()), long(kOld.size()));
    sFlushes.clear();
    sFailAt = c.mFailAt;
    EXPECT_FALSE(WriteFileAtomically(sTarget.string(), bytes));
    EXPECT_EQ(sFlushes.size(), size_t(c.mFailAt + 1)) << "nothing is asked after the failure";
    EXPECT_EQ(FileBytes(sTarget), c.mNewInPlace ? bytes : kOld);
    EXPECT_EQ(NamesIn(mTemp.Path()), std::set<std::string>{"target"});
  }
}
} // namespace
