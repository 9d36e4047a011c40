/*
 * These tests check that the preset XML writer reproduces a golden document byte for byte and that
 * the reader gets back the same names and values, whatever the locale, escaping, leading byte
 * order mark or numeric text. Most reader tests edit the golden text with small replacements and
 * expect one specific EPresetXMLRead code. In every rejected case no parameters are returned.
 * Separate tables check the structural precheck's depth, size and scanning rules, and how preset
 * names are reduced to valid UTF-8.
 */
#include "persistence/PresetName.h"
#include "persistence/PresetXMLTree.h"
#include "persistence/XMLPrecheck.h"

#include "support/TestLocales.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Exact bytes the writer must produce, including four-space indentation and six decimal digits;
// the reader tests edit copies of it.
const char* const kGolden =
  "<?xml version=\"1.0\" ?>\n"
  "<PresetXMLTree version=\"1\">\n"
  "    <PluginVendor>Norvexa</PluginVendor>\n"
  "    <PluginName>Velmora3</PluginName>\n"
  "    <PluginVersion>v3.0.19</PluginVersion>\n"
  "    <Preset name=\"Init\">\n"
  "        <Parameter>\n"
  "            <Param name=\"GUI scale\" val=\"1.000000\" />\n"
  "            <Param name=\"Gain\" val=\"-3.500000\" />\n"
  "            <Param name=\"Mix\" val=\"100.000000\" />\n"
  "        </Parameter>\n"
  "    </Preset>\n"
  "</PresetXMLTree>\n";

SPresetXMLTexts Texts(const std::string& presetName = "Init")
{
  // Vendor, plug-in name, version and preset name, in the order the golden document lists them.
  return {"Norvexa", "Velmora3", "v3.0.19", presetName};
}

const std::vector<SPresetXMLParam> kParams = {{"GUI scale", 1.0}, {"Gain", -3.5}, {"Mix", 100.0}};

// The comparison is exact and case-sensitive, so "Velmora2" fails it and gives kWrongPlugin.
bool IsVelmora(const char* name) { return std::strcmp(name, "Velmora3") == 0; }

EPresetXMLRead Read(const std::string& text, SPresetXMLContent& content)
{
  return ReadPresetXMLTree(text, "Norvexa", IsVelmora, content);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
  const size_t at = text.find(from);
  // Unlike ReplaceFirst, a pattern that is not found fails the test, so a table row that no longer
  // matches the golden text cannot quietly test unchanged input.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

TEST(PresetXMLTree, PrintsTheDocumentByteForByte)
{
  EXPECT_EQ(PrintPresetXMLTree(Texts(), kParams), kGolden);
}

TEST(PresetXMLTree, PrintsAndReadsInTheCLocaleWhateverTheHostSets)
{
  // Under a comma-decimal locale a locale-aware writer would print "-3,500000"; the golden bytes
  // must still come out.
  ScopedCommaLocale locale;
  if (!locale.Active())
    GTEST_SKIP() << "no German locale could be built";
  EXPECT_EQ(PrintPresetXMLTree(Texts(), kParams), kGolden);
  SPresetXMLContent content;
  ASSERT_EQ(Read(kGolden, content), EPresetXMLRead::kOk);
  // Index 1 is Gain, compared exactly against -3.5.
  EXPECT_EQ(content.mParams[1].mValue, -3.5);
}

TEST(PresetXMLTree, ReadsBackWhatItPrints)
{
  SPresetXMLContent content;
  ASSERT_EQ(Read(kGolden, content), EPresetXMLRead::kOk);
  EXPECT_EQ(content.mPresetName, "Init");
  ASSERT_EQ(content.mParams.size(), kParams.size());
  for (size_t i = 0; i < kParams.size(); ++i)
  {
    EXPECT_EQ(content.mParams[i].mName, kParams[i].mName);
    // Exact comparison is enough here because 1.0, -3.5 and 100.0 survive six printed decimals
    // unchanged.
    EXPECT_EQ(content.mParams[i].mValue, kParams[i].mValue);
  }
}

TEST(PresetXMLTree, EscapesNamesAndKeepsHighBytes)
{
  // An ANSI (Windows-1252) name: 0xE9 right before the closing quote must not
  // swallow it.
  const std::string name = "Caf\xE9 <&> \"'\x01";
  // The name mixes markup characters, both quote kinds, a control byte and a high byte.
  const std::string text = PrintPresetXMLTree(Texts(name), {{"Mix", 5.0}});
  // A value holding '"' is printed between apostrophes.
  EXPECT_NE(text.find("name='Caf\xE9 &lt;&amp;&gt; &quot;&apos;&#x01;'"), std::string::npos) << text;
  SPresetXMLContent content;
  ASSERT_EQ(Read(text, content), EPresetXMLRead::kOk);
  // The high byte comes back as the same raw byte and is not converted.
  EXPECT_EQ(content.mPresetName, name);
}

TEST(PresetXMLTree, NamesThatLookLikeCharacterReferencesRoundTrip)
{
  // Every '&' is escaped when printed, so none of these can break the
  // document or change on the way back.
  for (const std::string name : {"&#x\"<Evil", "&#x", "a&#x;b", "&#xZZ;'", "x&#x41", "&#x42;"})
  {
    SCOPED_TRACE(name);
    SPresetXMLContent content;
    // The same text is used as both the preset name and a parameter name, so escaping is tested in
    // both places.
    ASSERT_EQ(Read(PrintPresetXMLTree(Texts(name), {{name, 1.0}}), content), EPresetXMLRead::kOk);
    EXPECT_EQ(content.mPresetName, name);
    ASSERT_EQ(content.mParams.size(), 1u);
    EXPECT_EQ(content.mParams[0].mName, name);
  }
}

TEST(PresetXMLTree, SkipsAByteOrderMark)
{
  SPresetXMLContent content;
  // Prefixes the UTF-8 byte order mark, and all three parameters must still be read.
  ASSERT_EQ(Read(std::string("\xEF\xBB\xBF") + kGolden, content), EPresetXMLRead::kOk);
  EXPECT_EQ(content.mParams.size(), 3u);
}

struct RejectCase
{
  const char* what;
  const char* from;
  const char* to;
  EPresetXMLRead expected;
  const char* from2 = nullptr; // a second replacement, made first
  const char* to2 = nullptr;
};

// For "no root" and "empty Parameter", the second replacement changes the matching end tag too, so
// the document stays well-formed and only the intended check can fail.
const RejectCase kRejected[] = {
  {"vendor in other case", "<PluginVendor>Norvexa<", "<PluginVendor>norvexa<", EPresetXMLRead::kWrongVendor},
  {"empty vendor", "<PluginVendor>Norvexa</PluginVendor>", "<PluginVendor />", EPresetXMLRead::kWrongVendor},
  {"no vendor", "<PluginVendor>Norvexa</PluginVendor>", "", EPresetXMLRead::kWrongVendor},
  {"comment named like the vendor first", "<PluginVendor>", "<!--PluginVendor--><PluginVendor>",
   EPresetXMLRead::kWrongVendor},
  {"other plug-in", "<PluginName>Velmora3<", "<PluginName>Velmora2<", EPresetXMLRead::kWrongPlugin},
  {"no version", "<PluginVersion>v3.0.19</PluginVersion>", "", EPresetXMLRead::kNoVersion},
  {"no root", "<PresetXMLTree", "<PresetTree", EPresetXMLRead::kNoRoot, "</PresetXMLTree>", "</PresetTree>"},
  {"name not first attribute", "<Preset name=\"Init\">", "<Preset id=\"1\" name=\"Init\">",
   EPresetXMLRead::kNoPreset},
  {"preset without attributes", "<Preset name=\"Init\">", "<Preset>", EPresetXMLRead::kNoPreset},
  {"empty Parameter", "<Parameter>", "<Parameter></Parameter><Unused>", EPresetXMLRead::kNoParameter,
   "</Parameter>", "</Unused>"},
  {"comment first in Parameter", "<Parameter>", "<Parameter><!-- c -->", EPresetXMLRead::kNoParameter},
  {"foreign element after a Param", "<Param name=\"Gain\"", "<Other /><Param name=\"Gain\"",
   EPresetXMLRead::kForeignElement},
  {"unclosed element", "</PresetXMLTree>", "", EPresetXMLRead::kUnsafe},
  {"mismatched end tag", "</Parameter>", "</Parameters>", EPresetXMLRead::kUnsafe},
  {"document type", "<?xml version=\"1.0\" ?>", "<!DOCTYPE x [<!ENTITY a \"b\">]>", EPresetXMLRead::kUnsafe},
  {"unquoted attribute", "version=\"1\"", "version=1", EPresetXMLRead::kUnsafe},
  {"duplicate attribute", "<Preset name=\"Init\">", "<Preset name=\"Init\" name=\"x\">", EPresetXMLRead::kNotXML},
};

TEST(PresetXMLTree, RejectionTable)
{
  for (const RejectCase& c : kRejected)
  {
    SCOPED_TRACE(c.what);
    SPresetXMLContent content;
    content.mPresetName = "stale";
    // The from2 replacement is applied first, then from, both to the same copy.
    const std::string text = c.from2 ? Replace(kGolden, c.from2, c.to2) : std::string(kGolden);
    EXPECT_EQ(Read(Replace(text, c.from, c.to), content), c.expected);
    // Parameters must stay empty after every rejection, even though reading may have got far.
    EXPECT_TRUE(content.mParams.empty());
  }
}

TEST(PresetXMLTree, ElementsWithoutANumericValueArePassedOver)
{
  std::string text = kGolden;
  // No val, "nan", "abc", an empty name, "inf" and hex all drop out; only C survives, showing that
  // leading space and a trailing unit suffix are accepted.
  text = Replace(text, "name=\"GUI scale\" val=\"1.000000\"", "name=\"GUI scale\"");
  text = Replace(text, "val=\"-3.500000\"", "val=\"nan\"");
  text = Replace(text, "val=\"100.000000\"", "val=\"abc\"");
  text = Replace(text, "</Parameter>",
                 "<Param name=\"\" val=\"1\" /><Param name=\"A\" val=\"inf\" /><Param name=\"B\" val=\"0x10\" />"
                 "<Param name=\"C\" val=\" 2.5dB\" /></Parameter>");
  SPresetXMLContent content;
  ASSERT_EQ(Read(text, content), EPresetXMLRead::kOk);
  ASSERT_EQ(content.mParams.size(), 1u);
  EXPECT_EQ(content.mParams[0].mName, "C");
  EXPECT_EQ(content.mParams[0].mValue, 2.5);
}

// For example, Nested(2) gives <a x="1"><a x="1"></a></a>, which is nested two deep.
std::string Nested(int depth)
{
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<a x=\"1\">";
  for (int i = 0; i < depth; ++i)
    text += "</a>";
  return text;
}

TEST(XMLPrecheck, DepthAndSizeLimits)
{
  // The depth limit is 16: 16 levels pass and 17 fail.
  EXPECT_EQ(PrecheckXML(Nested(16)), EXMLPrecheck::kOk);
  EXPECT_EQ(PrecheckXML(Nested(17)), EXMLPrecheck::kTooDeep);
  std::string tower;
  for (int i = 0; i < 200000; ++i)
    tower += "<a>";
  // Many unclosed tags count as too deep rather than malformed, because depth is judged as tags
  // open.
  EXPECT_EQ(PrecheckXML(tower), EXMLPrecheck::kTooDeep);
  // The spaces alone reach kMaxXMLBytes, so the tags push the total past the limit.
  const std::string big = "<a>" + std::string(kMaxXMLBytes, ' ') + "</a>";
  EXPECT_EQ(PrecheckXML(big), EXMLPrecheck::kTooLarge);
}

TEST(XMLPrecheck, FollowsTinyXMLsViewOfTheText)
{
  struct Case
  {
    std::string text;
    EXMLPrecheck expected;
  };
  const std::string deep = Nested(20);
  // At 20 levels, deep is over the limit of 16, so a case with deep passes only when the precheck
  // does not count those tags.
  const Case cases[] = {
    // Quoted '>' and '<' in attribute values do not end or open tags.
    {"<a b=\"></a>\" c='<a>'><a/></a>", EXMLPrecheck::kOk},
    // Comments and CDATA hide their content.
    {"<a><!--" + deep + "--><![CDATA[" + deep + "]]></a>", EXMLPrecheck::kOk},
    {"<a><!--></a>", EXMLPrecheck::kMalformed},
    // A '>' inside a declaration's value would make TinyXML end it elsewhere.
    {"<?xml version=\"> <c d='\"?>" + deep + "'>", EXMLPrecheck::kMalformed},
    {"<?xml version=\"1.0\" " + std::string(1, '\0') + "?><a/>", EXMLPrecheck::kMalformed},
    // Text after the last top-level node is where TinyXML stops reading.
    {"<a/>trailing " + deep, EXMLPrecheck::kOk},
    {"<a/>" + std::string(1, '\0') + deep, EXMLPrecheck::kOk},
    {"<a/>\xA0" + deep, EXMLPrecheck::kMalformed},
    {"<a\xE9/>", EXMLPrecheck::kMalformed},
    {"<?pi x?><a/>", EXMLPrecheck::kMalformed},
    {"", EXMLPrecheck::kOk},
  };
  for (const Case& c : cases)
  {
    // The trace is cut to 60 characters because some cases hold long nested text.
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(PrecheckXML(c.text), c.expected);
  }
}

TEST(PresetName, SanitisedToValidUTF8Of255BytesAtMost)
{
  struct Case
  {
    std::string in;
    std::string out;
  };
  // Each bad byte becomes U+FFFD (EF BF BD): two for the overlong pair and three for the
  // surrogate. 254 'a' plus a two-byte é makes 256 bytes, so the whole é is dropped.
  const Case cases[] = {
    {"Init", "Init"},
    {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"Caf\xE9", "Caf\xEF\xBF\xBD"},
    {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong
    {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    {std::string(300, 'a'), std::string(255, 'a')},
    {std::string(254, 'a') + "\xC3\xA9", std::string(254, 'a')}, // no half code point
  };
  for (const Case& c : cases)
    EXPECT_EQ(SanitisePresetName(c.in), c.out);
}
} // namespace
