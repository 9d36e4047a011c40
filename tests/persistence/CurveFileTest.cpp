/*
 * Tests how curves are saved and loaded. A saved file is compared byte for byte with a golden
 * layout: a 4-byte magic, version 3 and count 67 as little-endian words, then every frequency and
 * every magnitude as little-endian doubles. Reads and in-memory parses are checked on kind,
 * version, count, length and values, and a refused read must leave the caller's curve untouched.
 * Saves are checked for keeping the old file when they fail, keeping its mode and symbolic links,
 * and leaving no stray files. Chosen paths are routed by extension.
 */
#include "persistence/CurveFile.h"
#include "persistence/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Bytes = std::vector<uint8_t>;

// 67 points at sixth-octave steps from 10 Hz, so 10 x 2^(j/6) reaches 10 x 2^11 = 20480 Hz at j =
// 66. Magnitudes rise by 0.01 from the offset, so curves with different offsets can be told apart.
SCurve FingerprintCurve(double magOffset = 0.5)
{
  SCurve c;
  SCurve::Resize(&c, 67);
  for (int j = 0; j < 67; ++j)
  {
    c.mFreq[size_t(j)] = 10.0 * std::exp2(j / 6.0);
    c.mMag[size_t(j)] = magOffset + 0.01 * j;
  }
  return c;
}

// The double's bits, written least significant byte first.
void PutDouble(Bytes& b, double v)
{
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i)
    b.push_back(uint8_t(bits >> (8 * i)));
}

// The expected file, built field by field.
Bytes Golden(const Bytes& magic, const SCurve& c)
{
  // The version and count are fixed at 3 and 67 whatever the curve's size. With 67 points the file
  // is 12 + 2 x 67 x 8 = 1084 bytes.
  Bytes b = magic;
  b.insert(b.end(), {3, 0, 0, 0, 67, 0, 0, 0});
  for (double f : c.mFreq)
    PutDouble(b, f);
  for (double m : c.mMag)
    PutDouble(b, m);
  return b;
}

Bytes FileBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const Bytes& b)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(CurveFile, GoldenFingerprintAndReferenceFiles)
{
  TempFolder temp;
  const SCurve curve = FingerprintCurve();
  ASSERT_TRUE(WriteFingerprintFile((temp.Path() / "take.vlx").string(), curve));
  ASSERT_TRUE(WriteReferenceFile((temp.Path() / "take.ref").string(), curve));
  const Bytes vlx = FileBytes(temp.Path() / "take.vlx");
  const Bytes ref = FileBytes(temp.Path() / "take.ref");
  ASSERT_EQ(vlx.size(), 1084u);
  EXPECT_EQ(vlx, Golden({' ', 'X', 'L', 'V'}, curve));
  EXPECT_EQ(ref, Golden({0x20, 0x46, 0x45, 0x52}, curve));
  // The first frequency, 10 Hz, as a little-endian double.
  EXPECT_EQ(Bytes(vlx.begin() + 12, vlx.begin() + 20), (Bytes{0, 0, 0, 0, 0, 0, 0x24, 0x40}));
  // Nothing but the written file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);
}

TEST(CurveFile, RoundTripAndKindCheck)
{
  TempFolder temp;
  const std::string path = (temp.Path() / "x.vlx").string();
  ASSERT_TRUE(WriteFingerprintFile(path, FingerprintCurve(0.25)));
  // Starts from a different offset, so a read that changed nothing would fail the comparisons.
  SCurve loaded = FingerprintCurve(9.0);
  ASSERT_EQ(ReadCurveFile(path, ECurveFileKind::kFingerprint, 67, loaded), ECurveFileResult::kOK);
  EXPECT_EQ(loaded.mMag, FingerprintCurve(0.25).mMag);
  EXPECT_EQ(loaded.mFreq, FingerprintCurve(0.25).mFreq);
  // A fingerprint renamed to .ref is still a fingerprint.
  EXPECT_EQ(ReadCurveFile(path, ECurveFileKind::kReference, 67, loaded), ECurveFileResult::kWrongType);
  // A truncated file on disk changes nothing.
  const SCurve kept = loaded;
  const Bytes whole = FileBytes(path);
  // 600 bytes end inside the magnitudes, which start at byte 548.
  WriteBytes(temp.Path() / "cut.vlx", Bytes(whole.begin(), whole.begin() + 600));
  EXPECT_EQ(ReadCurveFile((temp.Path() / "cut.vlx").string(), ECurveFileKind::kFingerprint, 67, loaded),
            ECurveFileResult::kWrongFile);
  EXPECT_EQ(loaded.mMag, kept.mMag);
  EXPECT_EQ(ReadCurveFile((temp.Path() / "missing.vlx").string(), ECurveFileKind::kFingerprint, 67, loaded),
            ECurveFileResult::kCannotOpen);
}

struct SParseCase
{
  const char* name;
  Bytes bytes;
  ECurveFileResult result;
};

std::vector<SParseCase> ParseCases()
{
  const SCurve good = FingerprintCurve();
  const Bytes file = Golden({' ', 'X', 'L', 'V'}, good);
  // Copies the golden file and overwrites bytes at the given offset.
  auto patched = [&](size_t offset, Bytes with) {
    Bytes b = file;
    std::copy(with.begin(), with.end(), b.begin() + long(offset));
    return b;
  };
  // Value i sits at byte 12 + 8 x i. Indices 0 to 66 are frequencies and 67 to 133 are magnitudes.
  auto withValue = [&](size_t index, double v) {
    Bytes d;
    PutDouble(d, v);
    return patched(12 + 8 * index, d);
  };
  const size_t mag0 = 67;
  SCurve other = FingerprintCurve();
  // Golden still writes a count of 67 here, but the file holds only 34 frequencies and 34
  // magnitudes, 544 value bytes where 1072 are due.
  SCurve::Resize(&other, 34);
  // magic_only stops before the version. no_count holds one byte of the count. count_negative sets
  // the count word to 0xFFFFFFFF. repeated_frequency copies point 9 into point 10 and
  // falling_frequency drops point 20 to 1 Hz, so frequencies must rise strictly. A byte past the
  // last magnitude is accepted.
  return {
    {"empty", {}, ECurveFileResult::kWrongType},
    {"reference_magic", patched(0, {0x20, 0x46, 0x45, 0x52}), ECurveFileResult::kWrongType},
    {"magic_only", Bytes(file.begin(), file.begin() + 4), ECurveFileResult::kWrongVersion},
    {"version_2", patched(4, {2, 0, 0, 0}), ECurveFileResult::kWrongVersion},
    {"no_count", Bytes(file.begin(), file.begin() + 9), ECurveFileResult::kWrongFile},
    {"count_34", Golden({' ', 'X', 'L', 'V'}, other), ECurveFileResult::kWrongFile},
    {"count_negative", patched(8, {0xFF, 0xFF, 0xFF, 0xFF}), ECurveFileResult::kWrongFile},
    {"truncated_in_frequencies", Bytes(file.begin(), file.begin() + 100), ECurveFileResult::kWrongFile},
    {"truncated_by_one_byte", Bytes(file.begin(), file.end() - 1), ECurveFileResult::kWrongFile},
    {"nan_magnitude", withValue(mag0 + 5, std::nan("")), ECurveFileResult::kWrongFile},
    {"infinite_magnitude", withValue(mag0 + 66, std::numeric_limits<double>::infinity()),
     ECurveFileResult::kWrongFile},
    {"nan_frequency", withValue(0, std::nan("")), ECurveFileResult::kWrongFile},
    {"infinite_frequency", withValue(66, std::numeric_limits<double>::infinity()), ECurveFileResult::kWrongFile},
    {"repeated_frequency", withValue(10, good.mFreq[9]), ECurveFileResult::kWrongFile},
    {"falling_frequency", withValue(20, 1.0), ECurveFileResult::kWrongFile},
    {"trailing_bytes", [&] { Bytes b = file; b.push_back(7); return b; }(), ECurveFileResult::kOK},
  };
}

TEST(CurveFile, ParseRefusesBadFilesAndLeavesTheCurve)
{
  for (const SParseCase& c : ParseCases())
  {
    SCOPED_TRACE(c.name);
    // Filled with offset 7.0, so any write made by a refused parse shows in the comparison. The
    // expected point count passed in is 67.
    SCurve curve = FingerprintCurve(7.0);
    const SCurve before = curve;
    EXPECT_EQ(ParseCurveFile(c.bytes, ECurveFileKind::kFingerprint, 67, curve), c.result);
    if (c.result != ECurveFileResult::kOK)
    {
      EXPECT_EQ(curve.mMag, before.mMag);
      EXPECT_EQ(curve.mFreq, before.mFreq);
    }
  }
}

TEST(CurveFile, Messages)
{
  EXPECT_EQ(CurveFileMessage(ECurveFileResult::kWrongType), "Wrong File Type");
  EXPECT_EQ(CurveFileMessage(ECurveFileResult::kWrongVersion), "Wrong File Version");
  EXPECT_EQ(CurveFileMessage(ECurveFileResult::kWrongFile), "Wrong File");
  // OK and cannot-open have no message text.
  EXPECT_EQ(CurveFileMessage(ECurveFileResult::kOK), "");
  EXPECT_EQ(CurveFileMessage(ECurveFileResult::kCannotOpen), "");
}

// A save that fails part-way (here: the file-size limit hits after 100
// bytes) must report failure and keep the previous file whole.
TEST(CurveFile, FailedSaveKeepsTheOldFile)
{
  TempFolder temp;
  const fs::path path = temp.Path() / "keep.vlx";
  ASSERT_TRUE(WriteFingerprintFile(path.string(), FingerprintCurve(0.5)));
  const Bytes old = FileBytes(path);

  // The save runs in a child process, so the file-size limit and the ignored signal stay out of
  // the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    // 100 bytes is well short of the 1084-byte file.
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Exit code 0 means the save reported failure, which is what the parent requires.
    _exit(WriteFingerprintFile(path.string(), FingerprintCurve(3.0)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as success";
  EXPECT_EQ(FileBytes(path), old);
  // Only the original file remains, so no partial or temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

TEST(CurveFile, SaveFailsOnUnwritableTargets)
{
  TempFolder temp;
  const SCurve curve = FingerprintCurve();
  fs::create_directory(temp.Path() / "folder.vlx");
  // A missing parent folder, a folder in the file's place, an empty path, and a name with a byte
  // that is never valid in UTF-8.
  EXPECT_FALSE(WriteFingerprintFile((temp.Path() / "missing" / "x.vlx").string(), curve));
  EXPECT_FALSE(WriteFingerprintFile((temp.Path() / "folder.vlx").string(), curve));
  EXPECT_FALSE(WriteFingerprintFile("", curve));
  EXPECT_FALSE(WriteFingerprintFile((temp.Path() / "bad\xFF.vlx").string(), curve));
  EXPECT_TRUE(fs::is_directory(temp.Path() / "folder.vlx"));
  // Only folder.vlx remains, and it is still a folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

// Saving over a file replaces its contents, not what the user set on the
// file: its permissions and a symbolic link to it stay as they were.
TEST(CurveFile, SaveOverAFileKeepsItsModeAndLinks)
{
  TempFolder temp;
  const mode_t oldMask = umask(022);
  const fs::path real = temp.Path() / "real.vlx";
  ASSERT_TRUE(WriteFingerprintFile(real.string(), FingerprintCurve(0.1)));
  fs::permissions(real, fs::perms(0640));
  ASSERT_TRUE(WriteFingerprintFile(real.string(), FingerprintCurve(0.2)));
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));

  const fs::path link = temp.Path() / "link.vlx";
  const fs::path dangling = temp.Path() / "dangling.vlx";
  // A relative link to real.vlx, and an absolute link to a file that does not exist yet.
  fs::create_symlink("real.vlx", link);
  fs::create_symlink(temp.Path() / "later.vlx", dangling);
  ASSERT_TRUE(WriteFingerprintFile(link.string(), FingerprintCurve(0.3)));
  // Saving through the dangling link must create later.vlx at its target and leave the link a
  // link.
  ASSERT_TRUE(WriteFingerprintFile(dangling.string(), FingerprintCurve(0.4)));
  umask(oldMask);

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileBytes(real), Golden({' ', 'X', 'L', 'V'}, FingerprintCurve(0.3)));
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(FileBytes(temp.Path() / "later.vlx"), Golden({' ', 'X', 'L', 'V'}, FingerprintCurve(0.4)));
  // Four entries: real.vlx, the two links and later.vlx.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 4);
}

// A file the user may not write is refused, as opening it for writing would
// be, even where the folder would let a new file take its place.
TEST(CurveFile, SaveRefusesAWriteProtectedFile)
{
  TempFolder temp;
  // The folder is writable by everyone, so only the file's own 0444 mode forbids replacing it.
  fs::permissions(temp.Path(), fs::perms(0777));
  const fs::path path = temp.Path() / "locked.vlx";
  ASSERT_TRUE(WriteFingerprintFile(path.string(), FingerprintCurve(0.5)));
  fs::permissions(path, fs::perms(0444));
  const Bytes old = FileBytes(path);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    // The superuser may write anything: check as an ordinary user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    // An exit of 2 from the failed privilege drop above also fails the parent's check. 0 means the
    // save was refused.
    _exit(WriteFingerprintFile(path.string(), FingerprintCurve(3.0)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write-protected file was replaced";
  EXPECT_EQ(FileBytes(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

TEST(CurveFile, ExtensionRouting)
{
  using enum EFileChoiceRoute;
  const ECurveFileKind fp = ECurveFileKind::kFingerprint;
  const ECurveFileKind ref = ECurveFileKind::kReference;
  const struct
  {
    const char* path;
    ECurveFileKind action;
    EFileChoiceRoute route;
  } cases[] = {
    {"/home/u/take.vlx", fp, kCurveFile},   {"x.VLX", fp, kCurveFile},
    {"C:\\refs\\a.Ref", ref, kCurveFile},   {"take.ref", fp, kIgnore},
    {"take.vlx", ref, kIgnore},             {"TAKE.WAV", fp, kAudioFile},
    {"take.wav", ref, kAudioFile},          {"mix.AIFF", ref, kAudioFile},
    {"mix.aiff", fp, kAudioFile},           {"mix.aif", fp, kIgnore},
    {".vlx", fp, kIgnore},                  {"/a/.vlx", fp, kIgnore},
    {"noextension", fp, kIgnore},           {"/dir.vlx/file", fp, kIgnore},
    {"C:\\dir.wav\\file", fp, kIgnore},     {"", fp, kIgnore},
    {"take.vlx.bak", fp, kIgnore},          {"take.wav.vlx", fp, kCurveFile},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RouteFileChoice(c.path, c.action), c.route) << c.path;
}

TEST(CurveFile, FileNameOfPath)
{
  // Both slash kinds end a folder name.
  EXPECT_EQ(FileNameOfPath("D:/refs/master.ref"), "master.ref");
  EXPECT_EQ(FileNameOfPath("C:\\audio\\mix.wav"), "mix.wav");
  EXPECT_EQ(FileNameOfPath("mix.wav"), "mix.wav");
  // A leading dot starts a hidden name rather than an extension, and an extension keeps its case.
  EXPECT_EQ(FileExtension("/a/b.c/.hidden"), "");
  EXPECT_EQ(FileExtension("/a/b.c/name.Ext"), ".Ext");
}
} // namespace
