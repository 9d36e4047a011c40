/*
 * Tests IXMLParameters, which writes a plug's parameters as an XML document into an IByteChunk and
 * reads one back, along with the preset chunk layout built around that text and CXMLPresetList's
 * preset making. The document is stored as a 4-byte length followed by the text.
 * UnSerializeXMLString2Params reads from a given offset, checks vendor, plug-in name, version and
 * element structure, and returns the position just past the text, or 0 on refusal. A refused read
 * must leave values, preset name and the plug's call log untouched. A preset record wraps the same
 * text in a RIFF header, so the text's length prefix sits at offset 28.
 */
#include "persistence/CXMLPresetList.h"
#include "persistence/IXMLParameters.h"
#include "persistence/PersistenceFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace
{
// Puts prefixBytes filler bytes before the length-prefixed string, so the reader can be tested at
// an offset other than 0.
IByteChunk StringChunk(const std::string& text, int prefixBytes = 0)
{
  IByteChunk chunk;
  for (int i = 0; i < prefixBytes; ++i)
    chunk.PutBytes("x", 1);
  chunk.PutStr(text);
  return chunk;
}

std::string ChunkText(const IByteChunk& chunk, int pos)
{
  std::string text;
  chunk.GetStr(text, pos);
  return text;
}

int32_t Int32At(const IByteChunk& chunk, int pos)
{
  int32_t v = 0;
  chunk.GetInt32(v, pos);
  return v;
}

TEST(IXMLParameters, DefaultParametersPrintTheTwentyLineDocument)
{
  PersistencePlug plug;
  IByteChunk chunk;
  ASSERT_TRUE(IXMLParameters::SerializeParams2XMLString(plug, chunk));
  const std::string text = ChunkText(chunk, 0);
  EXPECT_EQ(text, DefaultDocument());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
  // The chunk is just the 4-byte length prefix plus the text, so no terminating zero is stored.
  EXPECT_EQ(chunk.Size(), 4 + static_cast<int>(text.size()));
}

TEST(IXMLParameters, ReadingTheDefaultsBackChangesNoValueAndSignalsOneReset)
{
  PersistencePlug plug;
  IByteChunk chunk;
  IXMLParameters::SerializeParams2XMLString(plug, chunk);
  const std::vector<double> before = plug.Values();
  // The return value is the end of the string, here the whole chunk. The plug logs a single "reset
  // 2" call even though no value changed.
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 0, false, kEmptyParamList), chunk.Size());
  EXPECT_EQ(plug.Values(), before);
  EXPECT_EQ(plug.mCalls, std::vector<std::string>{"reset 2"});
}

TEST(IXMLParameters, AppliesValuesAndPresetName)
{
  PersistencePlug plug;
  std::string text = ReplaceFirst(DefaultDocument("Bright"), "\"Gain\" val=\"0.000000\"", "\"Gain\" val=\"-3.500000\"");
  // Later duplicates win; unknown and empty names are skipped.
  text = ReplaceFirst(text, "        </Parameter>",
                      "<Param name=\"Mix\" val=\"40\" /><Param name=\"Nope\" val=\"1\" /><Param name=\"\" val=\"2\" />"
                      "</Parameter>");
  // Three filler bytes make the read start at offset 3, and success returns the chunk's full size.
  const IByteChunk chunk = StringChunk(text, 3);
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 3, false, kEmptyParamList), chunk.Size());
  EXPECT_EQ(plug.GetParam(5)->Value(), -3.5);
  EXPECT_EQ(plug.GetParam(6)->Value(), 40.0);
  EXPECT_STREQ(plug.GetPresetName(0), "Bright");
}

TEST(IXMLParameters, ElementsWithoutAFiniteValueKeepTheirParameter)
{
  PersistencePlug plug;
  // Parameters are moved off their defaults first, so a skipped element (value kept) can be told
  // apart from an applied one.
  plug.GetParam(0)->Set(2.0);
  std::string text = ReplaceFirst(DefaultDocument(), "\"GUI scale\" val=\"1.000000\"", "\"GUI scale\"");
  text = ReplaceFirst(text, "\"Mix\" val=\"100.000000\"", "\"Mix\" val=\"nan\"");
  text = ReplaceFirst(text, "\"Gain\" val=\"0.000000\"", "\"Gain\" val=\"-inf\"");
  plug.GetParam(5)->Set(6.0);
  plug.GetParam(6)->Set(50.0);
  const IByteChunk chunk = StringChunk(text);
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 0, false, kEmptyParamList), 0);
  EXPECT_EQ(plug.GetParam(0)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(5)->Value(), 6.0);
  EXPECT_EQ(plug.GetParam(6)->Value(), 50.0);
}

TEST(IXMLParameters, NamesMatchTheFirstParameterByteForByte)
{
  PersistencePlug plug;
  // Param 7 is given the same name as param 5, so a lookup must return the lower index.
  plug.GetParam(7)->InitEnum("Gain", 0, 2, "", 0, "Processing", "Off", "On");
  EXPECT_EQ(IXMLParameters::FindParamIdx(plug, "Gain"), 5);
  EXPECT_EQ(IXMLParameters::FindParamIdx(plug, "Online Update Check"), 9);
  // Matching is exact: a different case, a prefix, a trailing blank and the empty name all miss,
  // and a null name also gives -1.
  for (const char* other : {"gain", "Gai", "Gain ", ""})
    EXPECT_EQ(IXMLParameters::FindParamIdx(plug, other), -1) << other;
  EXPECT_EQ(IXMLParameters::FindParamIdx(plug, nullptr), -1);

  // A value for the shared name goes to the first of them only.
  const IByteChunk chunk = StringChunk(ReplaceFirst(DefaultDocument(), "\"Gain\" val=\"0.000000\"", "\"Gain\" val=\"1\""));
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 0, false, kEmptyParamList), 0);
  EXPECT_EQ(plug.GetParam(5)->Value(), 1.0);
  EXPECT_EQ(plug.GetParam(7)->Value(), 0.0);
}

TEST(IXMLParameters, FilterListsLimitWhatIsApplied)
{
  const std::string text = ReplaceFirst(ReplaceFirst(DefaultDocument(), "\"Gain\" val=\"0.000000\"", "\"Gain\" val=\"5\""),
                                        "\"Mix\" val=\"100.000000\"", "\"Mix\" val=\"7\"");
  const IByteChunk chunk = StringChunk(text);

  PersistencePlug listed;
  // A list of indices ended by kParamListEnd limits the read to those parameters.
  // kParamListPresetParams instead admits only the parameters still flagged as preset parameters.
  const SParamListEntry onlyGain[] = {{5}, {kParamListEnd}};
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(listed, chunk, 0, true, onlyGain), 0);
  EXPECT_EQ(listed.GetParam(5)->Value(), 5.0);
  EXPECT_EQ(listed.GetParam(6)->Value(), 100.0);

  PersistencePlug flagged;
  flagged.GetParam(5)->SetPresetParam(false);
  const SParamListEntry presetParams[] = {{kParamListPresetParams}, {kParamListEnd}};
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(flagged, chunk, 0, true, presetParams), 0);
  EXPECT_EQ(flagged.GetParam(5)->Value(), 0.0);
  EXPECT_EQ(flagged.GetParam(6)->Value(), 7.0);

  // With filtering on, an empty list applies nothing, yet the read still reports success.
  PersistencePlug empty;
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(empty, chunk, 0, true, kEmptyParamList), 0);
  EXPECT_EQ(empty.GetParam(6)->Value(), 100.0);
}

struct RejectCase
{
  const char* what;
  std::string text;
};

TEST(IXMLParameters, RejectedDocumentsChangeNothing)
{
  // Each case changes one thing in a document that is otherwise accepted; the read must return 0
  // and leave values, name and call log as they were.
  const std::string good = ReplaceFirst(DefaultDocument("Other"), "\"Mix\" val=\"100.000000\"", "\"Mix\" val=\"3\"");
  const RejectCase cases[] = {
    {"vendor in other case", ReplaceFirst(good, ">Norvexa<", ">norvexa<")},
    {"empty vendor", ReplaceFirst(good, "<PluginVendor>Norvexa</PluginVendor>", "<PluginVendor></PluginVendor>")},
    {"other plug-in", ReplaceFirst(good, ">Velmora3<", ">Velmora4<")},
    {"no version", ReplaceFirst(good, "<PluginVersion>v3.0.19</PluginVersion>", "")},
    {"name not first", ReplaceFirst(good, "<Preset name=\"Other\">", "<Preset x=\"1\" name=\"Other\">")},
    {"empty Parameter", ReplaceFirst(ReplaceFirst(good, "</Parameter>", "</Later>"), "<Parameter>",
                                     "<Parameter></Parameter><Later>")},
    {"comment first", ReplaceFirst(good, "<Parameter>", "<Parameter><!-- c -->")},
    // A foreign element after the first Param: the values before it are not
    // applied either.
    {"foreign element", ReplaceFirst(good, "<Param name=\"Toggle tooltips\"", "<Other /><Param name=\"Toggle tooltips\"")},
    {"not XML", "Velmora3"},
    {"empty", ""},
  };
  for (const RejectCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    PersistencePlug plug;
    // Param 6 is set away from both its default and the document's 3, so even a partial apply of
    // Mix would show.
    plug.GetParam(6)->Set(60.0);
    const std::vector<double> before = plug.Values();
    const IByteChunk chunk = StringChunk(c.text);
    EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 0, false, kEmptyParamList), 0);
    EXPECT_EQ(plug.Values(), before);
    EXPECT_STREQ(plug.GetPresetName(0), "Init");
    EXPECT_TRUE(plug.mCalls.empty());
  }
}

TEST(IXMLParameters, PositionsAndLengthsOutsideTheChunkAreRefused)
{
  PersistencePlug plug;
  IByteChunk good;
  IXMLParameters::SerializeParams2XMLString(plug, good);
  const int size = good.Size();

  // Offsets before the chunk, at its end, too near the end to hold the 4-byte length (size - 3
  // leaves 3 bytes), or far out of range are all refused.
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, good, -1, false, kEmptyParamList), 0);
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, good, size, false, kEmptyParamList), 0);
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, good, size - 3, false, kEmptyParamList), 0);
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, good, INT_MAX, false, kEmptyParamList), 0);

  // The length prefix is patched to values that overrun the chunk, overflow once the 4 prefix
  // bytes are added (INT32_MAX - 3 + 4), are negative, or are zero; every one must be refused.
  for (int32_t n : {size - 3, INT32_MAX, INT32_MAX - 3, -1, INT32_MIN, 0})
  {
    SCOPED_TRACE(n);
    IByteChunk chunk = good;
    chunk.PatchInt32(0, n);
    EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 0, false, kEmptyParamList), 0);
  }
  EXPECT_TRUE(plug.mCalls.empty());
}

TEST(IXMLParameters, DeepOrHugeDocumentsAreRefusedUnparsed)
{
  PersistencePlug plug;
  std::string deep;
  // 200000 nested open tags, and a document padded past 1 MiB, must both be refused without
  // anything reaching the plug.
  for (int i = 0; i < 200000; ++i)
    deep += "<a>";
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, StringChunk(deep), 0, false, kEmptyParamList), 0);
  const std::string huge = ReplaceFirst(DefaultDocument(), "<Parameter>", "<Parameter>" + std::string(1 << 20, ' '));
  EXPECT_EQ(IXMLParameters::UnSerializeXMLString2Params(plug, StringChunk(huge), 0, false, kEmptyParamList), 0);
  EXPECT_TRUE(plug.mCalls.empty());
}

TEST(IXMLParameters, LongOrInvalidPresetNamesAreSanitised)
{
  PersistencePlug plug;
  // 254 ASCII bytes plus a two-byte character make 256 bytes, over the 255-byte limit. The name is
  // cut to 254 so the character is dropped whole rather than split, and the tail goes too.
  const std::string name = std::string(254, 'n') + "\xC3\xA9" + "tail";
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(plug, StringChunk(DefaultDocument(name)), 0, false,
                                                        kEmptyParamList),
            0);
  EXPECT_EQ(std::string(plug.GetPresetName(0)), std::string(254, 'n'));

  // A lone invalid byte in the name is replaced by a fixed three-byte sequence, both when reading
  // and, below, when writing.
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(plug, StringChunk(DefaultDocument("Caf\xE9")), 0, false,
                                                        kEmptyParamList),
            0);
  EXPECT_STREQ(plug.GetPresetName(0), "Caf\xEF\xBF\xBD");

  plug.GetPreset(0)->SetName("Caf\xE9");
  IByteChunk chunk;
  IXMLParameters::SerializeParams2XMLString(plug, chunk);
  EXPECT_NE(ChunkText(chunk, 0).find("name=\"Caf\xEF\xBF\xBD\""), std::string::npos);
}

// Offsets and sizes of a PresetChunk with XML text of n bytes.
void ExpectPresetChunkLayout(const IByteChunk& chunk)
{
  // n is the text length stored at offset 28. The header holds "RIFF", a size of 24 + n + pad, the
  // value 1, two four-character tags, a size of 8 + n, and the value 1 again, then the length
  // prefix and text. Odd text gets one zero pad byte: n = 101 gives pad 1, a RIFF size of 126 and
  // a chunk of 134 bytes.
  const int32_t n = Int32At(chunk, 28);
  const int pad = n % 2;
  EXPECT_EQ(std::memcmp(chunk.GetData(), "RIFF", 4), 0);
  EXPECT_EQ(Int32At(chunk, 4), 24 + n + pad);
  EXPECT_EQ(Int32At(chunk, 8), 1);
  EXPECT_EQ(std::memcmp(chunk.GetData() + 12, "NPCMNPCS", 8), 0);
  EXPECT_EQ(Int32At(chunk, 20), 8 + n);
  EXPECT_EQ(Int32At(chunk, 24), 1);
  EXPECT_EQ(chunk.Size(), 32 + n + pad);
  if (pad)
  {
    EXPECT_EQ(chunk.GetData()[32 + n], 0);
  }
}

TEST(PresetChunk, OddAndEvenTextLengths)
{
  PersistencePlug plug;
  for (const char* name : {"Init", "Init1"})
  {
    SCOPED_TRACE(name);
    IPreset preset;
    FillPresetRecord(plug, preset, name, {});
    EXPECT_TRUE(preset.mInitialized);
    EXPECT_STREQ(preset.mName, name);
    ExpectPresetChunkLayout(preset.mChunk);
    EXPECT_EQ(ChunkText(preset.mChunk, 28), DefaultDocument(name));
  }
  IPreset even, odd;
  FillPresetRecord(plug, even, "Init", {});
  FillPresetRecord(plug, odd, "Init1", {});
  // The two names differ by one byte, so exactly one of the two documents has odd length and uses
  // the pad byte.
  EXPECT_NE(Int32At(even.mChunk, 28) % 2, Int32At(odd.mChunk, 28) % 2);
}

TEST(PresetChunk, NamedValuesAndTheUnsetMarker)
{
  PersistencePlug plug;
  IPreset preset;
  // Index 42 is past the plug's parameters, and kUnsetParamValue marks a value to leave out, so
  // the reader sees param 6 still at its default of 100.
  const SNamedParamValue values[] = {{5, 12.0}, {6, kUnsetParamValue}, {42, 1.0}};
  FillPresetRecord(plug, preset, "Named", values);

  PersistencePlug reader;
  EXPECT_GT(IXMLParameters::UnSerializeXMLString2Params(reader, preset.mChunk, 28, false, kEmptyParamList), 0);
  EXPECT_EQ(reader.GetParam(5)->Value(), 12.0);
  EXPECT_EQ(reader.GetParam(6)->Value(), 100.0);
  EXPECT_STREQ(reader.GetPresetName(0), "Named");
}

// Packs the variadic tail into a va_list for ReadNamedParamValues, which reads count index/value
// pairs from it.
std::vector<SNamedParamValue> ReadPairs(const IPluginBase& plug, int count, ...)
{
  va_list args;
  va_start(args, count);
  std::vector<SNamedParamValue> values = ReadNamedParamValues(plug, count, args);
  va_end(args);
  return values;
}

TEST(PresetChunk, NamedParamsReadIntsForEnumsAndDoublesForDoubles)
{
  PersistencePlug plug;
  // The pairs are (2, 0), (5, -6.5) and (4, 1). The parameter decides whether an int or a double
  // is read, so callers must pass the matching argument type.
  const std::vector<SNamedParamValue> values = ReadPairs(plug, 3, 2, 0, 5, -6.5, 4, 1);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].mValue, 0.0);
  EXPECT_EQ(values[1].mValue, -6.5);
  EXPECT_EQ(values[2].mIdx, 4);
  EXPECT_EQ(values[2].mValue, 1.0);
}

TEST(CXMLPresetList, CodePresetsOrTheFirstFreeFrameworkPreset)
{
  PersistencePlug plug;
  CXMLPresetList list;
  // A new list holds an uninitialised placeholder named "empty" and an empty filter list.
  EXPECT_STREQ(list.mPlaceholder.mName, "empty");
  EXPECT_FALSE(list.mPlaceholder.mInitialized);
  EXPECT_EQ(list.mFilterParamList[0].mIdx, kParamListEnd);

  list.FillXMLPreset(plug, list.mPlaceholder, "Init", {});
  // With the code list on, each MakeXMLPreset call appends a record. A 22-character name is kept
  // whole, and the first record's chunk equals one filled directly into the placeholder.
  list.mUseCodePresetList = true;
  list.MakeXMLPreset(plug, "Init", {});
  list.MakeXMLPreset(plug, "1234567890123456789012", {});
  ASSERT_EQ(list.mCodePresets.size(), 2u);
  EXPECT_STREQ(list.mCodePresets[1]->mName, "1234567890123456789012");
  EXPECT_TRUE(list.mPlaceholder.mChunk.IsEqual(list.mCodePresets[0]->mChunk));

  // Without the code list the framework's only preset is taken when free,
  // and nothing happens when it is not.
  list.mUseCodePresetList = false;
  // Marking the framework's preset uninitialised frees it. Once filled it counts as taken, so the
  // next call changes nothing.
  plug.GetPreset(0)->mInitialized = false;
  list.MakeXMLPreset(plug, "Framework", {});
  EXPECT_STREQ(plug.GetPresetName(0), "Framework");
  list.MakeXMLPreset(plug, "Again", {});
  EXPECT_STREQ(plug.GetPresetName(0), "Framework");
  EXPECT_EQ(list.mCodePresets.size(), 2u);
}
} // namespace
