/*
 * Tests IXMLPreset's file handling: loading and saving the per-format default preset, loading
 * named preset files in start-up, normal and check-only modes, loading into an array or a record,
 * scanning a folder, and reporting failed saves. Instance follows the product's start-up order:
 * paths first, because the default preset path comes from the format folder, then the load.
 * PersistencePlug logs serialize, unserialize, reset and restore calls in mCalls and counts host
 * preset notices; the tests use both to tell the modes apart.
 */
#include "persistence/CXMLPresetList.h"
#include "persistence/IMPlugPaths.h"
#include "persistence/IXMLPreset.h"
#include "persistence/PersistenceFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
namespace fs = std::filesystem;

// A plug-in instance as the product builds one: folders first, then the
// start-up load of the format's default preset.
struct Instance
{
  explicit Instance(EAPI api = kAPIVST3) : plug(api)
  {
    paths.mPlugin = &plug;
    paths.InitPaths();
    std::string name;
    // The fourth argument selects start-up mode and the fifth, false here, turns off check-only;
    // the result says whether a file was applied.
    loaded = presets._LoadPresetXML(plug, IXMLPreset::DefaultPresetPath(paths.mFormatFolder), name, true, false);
  }

  PersistencePlug plug;
  IMPlugPaths paths;
  IXMLPreset presets;
  bool loaded = false;
};

// The values of PersistencePlug's ten parameters as created, in index order.
const std::vector<double> kDefaults = {1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 1.0};

TEST(DefaultPreset, AbsentLeavesTheDefaults)
{
  TemporaryProfile profile;
  Instance instance;
  EXPECT_FALSE(instance.loaded);
  EXPECT_EQ(instance.plug.Values(), kDefaults);
  EXPECT_STREQ(instance.plug.GetPresetName(0), "Init");
  EXPECT_TRUE(instance.plug.mCalls.empty());
}

TEST(DefaultPreset, SavedByOneInstanceStartsTheNextOne)
{
  TemporaryProfile profile;
  {
    Instance first;
    first.plug.GetParam(0)->Set(2.0);
    first.plug.GetParam(5)->Set(-3.5);
    first.plug.GetPreset(0)->SetName("Something else");
    // Saving writes default.nps into the format folder. With GUI scale at 2 and Gain at -3.5, the
    // file is the default document with just those two values changed; the changed preset name
    // does not reach it.
    ASSERT_TRUE(first.presets.SaveDefaultPresetXML(first.plug, first.paths.mFormatFolder));
    const std::string bytes = ReadFileBytes(profile.Share() / "Velmora3" / "VST3" / "default.nps");
    const std::string expected = ReplaceFirst(
      ReplaceFirst(DefaultDocument(), "\"GUI scale\" val=\"1.000000\"", "\"GUI scale\" val=\"2.000000\""),
      "\"Gain\" val=\"0.000000\"", "\"Gain\" val=\"-3.500000\"");
    EXPECT_EQ(bytes, expected);
  }
  Instance second;
  // The next instance applies the saved values but keeps its own preset name.
  EXPECT_TRUE(second.loaded);
  EXPECT_EQ(second.plug.GetParam(0)->Value(), 2.0);
  EXPECT_EQ(second.plug.GetParam(5)->Value(), -3.5);
  EXPECT_STREQ(second.plug.GetPresetName(0), "Init");
  // Start-up: the current preset is re-serialised once; no reset, no restore,
  // no host notice.
  EXPECT_EQ(second.plug.mCalls, std::vector<std::string>{"serialize"});
  // Start-up loads send no preset notice to the host.
  EXPECT_EQ(second.plug.mHost.NPresetChanges(), 0);

  // Each format reads only its own folder.
  Instance vst2(kAPIVST2);
  EXPECT_FALSE(vst2.loaded);
  EXPECT_EQ(vst2.plug.Values(), kDefaults);
}

TEST(DefaultPreset, AtDefaultsTheFileIsTheTwentyLineDocument)
{
  TemporaryProfile profile;
  Instance instance;
  ASSERT_TRUE(instance.presets.SaveDefaultPresetXML(instance.plug, instance.paths.mFormatFolder));
  EXPECT_EQ(ReadFileBytes(fs::path(instance.paths.mFormatFolder) / "default.nps"), DefaultDocument());
  // Nothing but the preset is left in the folder.
  int files = 0;
  // Only one regular file is left, so nothing extra remains in the folder after saving.
  for (const auto& entry : fs::directory_iterator(instance.paths.mFormatFolder))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

struct ForeignCase
{
  const char* what;
  std::string text;
};

TEST(DefaultPreset, ForeignOrDamagedFilesChangeNothing)
{
  // Mix is set to 5 in the base document, so any case that was partly applied would show.
  const std::string good = ReplaceFirst(DefaultDocument(), "\"Mix\" val=\"100.000000\"", "\"Mix\" val=\"5\"");
  std::string deep;
  for (int i = 0; i < 200000; ++i)
    deep += "<PresetXMLTree>";
  const ForeignCase cases[] = {
    {"other maker", ReplaceFirst(good, ">Norvexa<", ">Elsewhere<")},
    {"other product", ReplaceFirst(good, ">Velmora3<", ">Velmora2<")},
    {"no version", ReplaceFirst(good, "<PluginVersion>v3.0.19</PluginVersion>", "")},
    // A Param, another element, more Params: nothing of it is applied.
    {"foreign element", ReplaceFirst(good, "<Param name=\"Gain\"", "<Unknown /><Param name=\"Gain\"")},
    {"cut off", good.substr(0, good.size() / 2)},
    {"deeply nested", deep},
    {"larger than 1 MiB", ReplaceFirst(good, "<Parameter>", "<Parameter>" + std::string(1 << 20, ' '))},
  };
  for (const ForeignCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryProfile profile;
    fs::create_directories(profile.Share() / "Velmora3" / "VST3");
    WriteFileBytes(profile.Share() / "Velmora3" / "VST3" / "default.nps", c.text);
    // Each case runs in a fresh profile with the damaged text as default.nps. The instance must
    // load nothing and leave values, name and call log alone.
    Instance instance;
    EXPECT_FALSE(instance.loaded);
    EXPECT_EQ(instance.plug.Values(), kDefaults);
    EXPECT_STREQ(instance.plug.GetPresetName(0), "Init");
    EXPECT_TRUE(instance.plug.mCalls.empty());
  }
}

class PresetFile : public ::testing::Test
{
protected:
  // Each test gets a preset file whose name uses one byte per character, with Mix 25 and Gain -6.
  // Mix (param 6) is marked as excluded from presets.
  void SetUp() override
  {
    mPath = (mProfile.Root() / "my.mix.nps").string();
    const std::string text =
      ReplaceFirst(ReplaceFirst(DefaultDocument("Caf\xE9"), "\"Mix\" val=\"100.000000\"", "\"Mix\" val=\"25\""),
                   "\"Gain\" val=\"0.000000\"", "\"Gain\" val=\"-6\"");
    WriteFileBytes(mPath, text);
    mPlug.GetParam(6)->SetPresetExcluded(true);
  }

  TemporaryProfile mProfile;
  std::string mPath;
  PersistencePlug mPlug;
  IXMLPreset mPresets;
};

TEST_F(PresetFile, StartUpModeSkipsExcludedParametersAndOnlyReserialises)
{
  std::string name;
  // Start-up mode skips the excluded Mix, returns the name converted to UTF-8 (the byte becomes
  // two bytes), and only re-serialises once.
  ASSERT_TRUE(mPresets._LoadPresetXML(mPlug, mPath, name, true, false));
  EXPECT_EQ(name, "Caf\xC3\xA9");
  EXPECT_EQ(mPlug.GetParam(5)->Value(), -6.0);
  EXPECT_EQ(mPlug.GetParam(6)->Value(), 100.0); // excluded
  EXPECT_EQ(mPlug.mCalls, std::vector<std::string>{"serialize"});
  EXPECT_STREQ(mPlug.GetPresetName(0), "Caf\xC3\xA9");
  EXPECT_EQ(mPlug.mHost.NPresetChanges(), 0);
}

TEST_F(PresetFile, NormalModeRestoresThroughThePresetAndTellsTheHost)
{
  std::string name;
  ASSERT_TRUE(mPresets._LoadPresetXML(mPlug, mPath, name, false, false));
  EXPECT_EQ(mPlug.GetParam(5)->Value(), -6.0);
  EXPECT_EQ(mPlug.GetParam(6)->Value(), 25.0); // exclusions only hold at start-up
  // Normal mode ignores exclusions, logs these five calls in this order and sends one host notice.
  const std::vector<std::string> expected = {"serialize", "unserialize", "reset 2", "restored", "serialize"};
  EXPECT_EQ(mPlug.mCalls, expected);
  EXPECT_EQ(mPlug.mHost.NPresetChanges(), 1);
  EXPECT_STREQ(mPlug.GetPresetName(0), "Caf\xC3\xA9");
}

TEST_F(PresetFile, CheckOnlyModeChangesNothing)
{
  std::string name;
  const std::vector<double> before = mPlug.Values();
  // Check-only mode reports success and the name but changes no value and calls nothing.
  ASSERT_TRUE(mPresets._LoadPresetXML(mPlug, mPath, name, false, true));
  EXPECT_EQ(name, "Caf\xC3\xA9");
  EXPECT_EQ(mPlug.Values(), before);
  EXPECT_TRUE(mPlug.mCalls.empty());
  EXPECT_EQ(mPlug.mHost.NPresetChanges(), 0);
}

TEST_F(PresetFile, AnEmptyNameKeepsTheCurrentPresetName)
{
  // An empty name in the file empties the output string but leaves the preset's own name
  // unchanged.
  WriteFileBytes(mPath, DefaultDocument(""));
  std::string name = "stale";
  ASSERT_TRUE(mPresets._LoadPresetXML(mPlug, mPath, name, false, false));
  EXPECT_EQ(name, "");
  EXPECT_STREQ(mPlug.GetPresetName(0), "Init");
}

TEST_F(PresetFile, WindowsLineEndsAndAByteOrderMarkAreRead)
{
  // Adds a carriage return before each newline and copies every nonzero byte, giving CRLF text
  // that starts with a byte-order mark.
  std::string crlf;
  for (char c : "\xEF\xBB\xBF" + ReplaceFirst(DefaultDocument(), "val=\"100.000000\"", "val=\"42\""))
  {
    if (c == '\n')
      crlf += '\r';
    if (c)
      crlf += c;
  }
  WriteFileBytes(mPath, crlf);
  std::string name;
  ASSERT_TRUE(mPresets._LoadPresetXML(mPlug, mPath, name, false, false));
  EXPECT_EQ(mPlug.GetParam(6)->Value(), 42.0);
}

TEST_F(PresetFile, AnsiNamesRoundTrip)
{
  const std::string path = (mProfile.Root() / "cafe.nps").string();
  // Saving stores the UTF-8 name as a single-byte code-page name in the file, and loading it gives
  // the UTF-8 form back.
  ASSERT_TRUE(mPresets.SavePresetXML(mPlug, path, "Caf\xC3\xA9"));
  const std::string bytes = ReadFileBytes(path);
  EXPECT_NE(bytes.find("<Preset name=\"Caf\xE9\">"), std::string::npos);

  std::string name;
  ASSERT_TRUE(mPresets._LoadPresetXML(mPlug, path, name, false, true));
  EXPECT_EQ(name, "Caf\xC3\xA9");

  // A name the code page lacks, an invalid UTF-8 name and an overlong one.
  ASSERT_TRUE(mPresets.SavePresetXML(mPlug, path, "\xE2\x82\xAC \xE6\x97\xA5 Caf\xE9"));
  EXPECT_NE(ReadFileBytes(path).find("name=\"\x80 ? Caf?\""), std::string::npos);
  ASSERT_TRUE(mPresets.SavePresetXML(mPlug, path, std::string(300, 'x')));
  EXPECT_NE(ReadFileBytes(path).find("name=\"" + std::string(255, 'x') + "\""), std::string::npos);
}

TEST_F(PresetFile, ArrayLoadAndRecordFromFile)
{
  std::vector<double> values(10, kUnsetParamValue);
  std::string rawName;
  // The array load fills the given vector by index and returns the name unconverted, as the file's
  // raw bytes.
  ASSERT_TRUE(mPresets.LoadPresetXML2ParamArray(mPlug, mPath, values, rawName, false));
  EXPECT_EQ(rawName, "Caf\xE9");
  EXPECT_EQ(values[5], -6.0);
  EXPECT_EQ(values[6], 25.0);

  IPreset record;
  // The record gets the file's values and the converted name, with the text's length prefix at
  // offset 28 as in the preset layout.
  mPresets.MakeXMLPresetFromFile(mPlug, &record, mPath, false);
  EXPECT_TRUE(record.mInitialized);
  EXPECT_STREQ(record.mName, "Caf\xC3\xA9");
  PersistencePlug reader;
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(reader, record.mChunk, 28, false, kEmptyParamList), 0);
  EXPECT_EQ(reader.GetParam(5)->Value(), -6.0);
  EXPECT_EQ(reader.GetParam(0)->Value(), 1.0);

  // A file that cannot be read still gives a record: defaults, empty name.
  IPreset missing;
  // A file that cannot be read still yields an initialised record with an empty name. Reading that
  // record into a plug whose Mix is 3 brings every value back to its default.
  mPresets.MakeXMLPresetFromFile(mPlug, &missing, (mProfile.Root() / "none.nps").string(), false);
  EXPECT_TRUE(missing.mInitialized);
  EXPECT_STREQ(missing.mName, "");
  PersistencePlug defaults;
  defaults.GetParam(6)->Set(3.0);
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(defaults, missing.mChunk, 28, false, kEmptyParamList), 0);
  EXPECT_EQ(defaults.Values(), kDefaults);
  // A null record is accepted and does nothing.
  mPresets.MakeXMLPresetFromFile(mPlug, nullptr, mPath, false); // no record: nothing
}

TEST_F(PresetFile, AlternativePluginNames)
{
  WriteFileBytes(mPath, ReplaceFirst(DefaultDocument(), ">Velmora3<", ">Velmora2<"));
  static const char* const kAlt[] = {"Velmora1", "Velmora2", nullptr};
  // The alternative names form a null-terminated list and are honoured only once
  // mAcceptAltPluginNames is set; matching stays case-sensitive.
  mPresets.mAltPluginNames = kAlt;
  std::string name;
  EXPECT_FALSE(mPresets._LoadPresetXML(mPlug, mPath, name, false, true));
  mPresets.mAcceptAltPluginNames = true;
  EXPECT_TRUE(mPresets._LoadPresetXML(mPlug, mPath, name, false, true));
  EXPECT_FALSE(mPresets.IsAcceptedPluginName(mPlug, "velmora2"));
}

TEST(PresetFileNames, NameFromPath)
{
  // The name is the file name without its last extension. Both slash kinds separate folders, and
  // dots in folder names do not count.
  EXPECT_EQ(IXMLPreset::PresetNameFromPath("/x/my.mix.nps"), "my.mix");
  EXPECT_EQ(IXMLPreset::PresetNameFromPath("/x/a.b/file"), "file");
  EXPECT_EQ(IXMLPreset::PresetNameFromPath("C:\\x\\a.b\\file.nps"), "file");
  EXPECT_EQ(IXMLPreset::PresetNameFromPath("plain"), "plain");
  // When the name is too long, the trailing two-byte character is dropped whole and the 258 ASCII
  // bytes are kept.
  EXPECT_EQ(IXMLPreset::PresetNameFromPath("/x/" + std::string(258, 'a') + "\xC3\xA9.nps"), std::string(258, 'a'));
}

TEST(PresetFileNames, FolderScanTestsEveryFileNamedLikeAPreset)
{
  TemporaryProfile profile;
  PersistencePlug plug;
  const fs::path folder = profile.Root();
  WriteFileBytes(folder / "b.nps", ReplaceFirst(DefaultDocument("Bee"), "val=\"100.000000\"", "val=\"9\""));
  WriteFileBytes(folder / "a.nps.bak", DefaultDocument("Ay"));
  WriteFileBytes(folder / "c.nps", ReplaceFirst(DefaultDocument("Sea"), ">Norvexa<", ">Other<"));
  WriteFileBytes(folder / "d.txt", DefaultDocument("Dee"));
  // Of these entries, a.nps.bak and b.nps are taken. c.nps is dropped for its vendor, and d.txt
  // and the folder e.nps are not listed.
  fs::create_directory(folder / "e.nps");
  CXMLPresetList list;
  list.mFolderPresets.push_back(std::make_unique<IPreset>());
  IXMLPreset presets;
  // The scan replaces the list's earlier entry rather than appending after it, so the list holds
  // Ay then Bee.
  presets.ScanFolderPresets(plug, folder.string(), list);
  ASSERT_EQ(list.mFolderPresets.size(), 2u);
  EXPECT_STREQ(list.mFolderPresets[0]->mName, "Ay");
  EXPECT_STREQ(list.mFolderPresets[1]->mName, "Bee");
  EXPECT_TRUE(list.mFolderPresets[1]->mInitialized);
  EXPECT_TRUE(plug.mCalls.empty()); // the scan changes no parameter
  EXPECT_EQ(plug.Values(), kDefaults);
}

TEST(SaveToDefault, AWriteThatFailsKeepsTheOldFile)
{
  TemporaryProfile profile;
  Instance instance;
  const fs::path file = fs::path(instance.paths.mFormatFolder) / "default.nps";
  WriteFileBytes(file, "old preset");

  // Limit the size of files this process may write, so the write fails part
  // way as on a full disk.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 100;
  // SIGXFSZ is ignored so that going over the limit makes the write fail instead of ending the
  // process; the limit and the handler are restored right after the save.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = instance.presets.SaveDefaultPresetXML(instance.plug, instance.paths.mFormatFolder);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  // The failed save returns false, keeps the old file, sets an error title naming the file, and
  // leaves only that file in the folder.
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFileBytes(file), "old preset");
  EXPECT_EQ(instance.plug.PendingTitle(), "Error Save: " + file.string());
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(instance.paths.mFormatFolder))
  {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(SaveToDefault, FailureIsReportedAndLeavesNoTemporaryFile)
{
  TemporaryProfile profile;
  Instance instance;
  const fs::path folder = instance.paths.mFormatFolder;

  // The target is a folder: the rename fails, the temporary file goes away.
  fs::create_directory(folder / "default.nps");
  EXPECT_FALSE(instance.presets.SaveDefaultPresetXML(instance.plug, folder.string()));
  EXPECT_EQ(instance.plug.PendingTitle(), "Error Save: " + (folder / "default.nps").string());
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder))
  {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);

  // A folder that does not exist, and no data folder at all.
  EXPECT_FALSE(instance.presets.SaveDefaultPresetXML(instance.plug, (folder / "missing").string()));
  EXPECT_EQ(instance.plug.PendingTitle(), "Error Save: " + (folder / "missing" / "default.nps").string());
  // An empty folder string also fails and sets some error title.
  EXPECT_FALSE(instance.presets.SaveDefaultPresetXML(instance.plug, ""));
  EXPECT_FALSE(instance.plug.PendingTitle().empty());

  // A successful save replaces the old file and reports nothing.
  fs::remove(folder / "default.nps");
  WriteFileBytes(folder / "default.nps", "old");
  // The file holding "old" is replaced whole, and the pending title is cleared.
  EXPECT_TRUE(instance.presets.SaveDefaultPresetXML(instance.plug, folder.string()));
  EXPECT_EQ(ReadFileBytes(folder / "default.nps"), DefaultDocument());
  EXPECT_EQ(instance.plug.PendingTitle(), "");
}
} // namespace
