#include "framework/os/CodePage.h"

#include <gtest/gtest.h>

namespace
{
struct AnsiCase
{
  const char* utf8;
  const char* ansi; // Windows-1252 bytes
};

// Characters of the code page convert both ways byte for byte.
const AnsiCase kRoundTrips[] = {
  {"Caf\xC3\xA9", "\x43\x61\x66\xE9"},
  {"", ""},
  {"Init", "Init"},
  {"\xE2\x82\xAC", "\x80"},                 // euro sign
  {"\xC5\xB8", "\x9F"},                     // Y with diaeresis
  {"\xC3\xBF\xC2\xA0", "\xFF\xA0"},         // y with diaeresis, no-break space
  {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"}, // curly quotes
  {"\xC2\x81", "\x81"},                     // undefined byte keeps its C1 control
};

TEST(CodePage, AnsiRoundTrips)
{
  for (const AnsiCase& c : kRoundTrips)
  {
    std::string ansi;
    EXPECT_TRUE(UTF8ToACP(ansi, c.utf8)) << c.utf8;
    EXPECT_EQ(ansi, c.ansi) << c.utf8;
    std::string utf8;
    EXPECT_TRUE(ACPToUTF8(utf8, c.ansi)) << c.utf8;
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks)
{
  const AnsiCase cases[] = {
    {"\xE6\x97\xA5\xE6\x9C\xAC", "??"}, // two CJK characters
    {"a\xF0\x9F\x98\x80" "b", "a?b"},  // one supplementary character is one '?'
    {"\xC4\x80", "?"},                  // A with macron: not in the code page
  };
  for (const AnsiCase& c : cases)
  {
    std::string ansi;
    EXPECT_TRUE(UTF8ToACP(ansi, c.utf8));
    EXPECT_EQ(ansi, c.ansi);
  }
}

// Malformed UTF-8 fails every conversion instead of producing another text.
const char* const kInvalidUTF8[] = {
  "Caf\xE9",             // Windows-1252 byte, not UTF-8
  "\xC0\x80",            // overlong NUL
  "\xE0\x80\xAF",        // overlong '/'
  "\xED\xA0\x80",        // surrogate
  "\xF4\x90\x80\x80",    // above U+10FFFF
  "\xF5\x80\x80\x80",    // lead byte out of range
  "\x80",                // lone continuation byte
  "\xE2\x82",            // cut-off sequence
  "ok\xC3",              // cut off at the end
  "\xC3\x28",            // continuation missing
};

TEST(CodePage, InvalidUTF8Fails)
{
  for (const char* text : kInvalidUTF8)
  {
    std::u16string wide = u"unchanged";
    EXPECT_FALSE(UTF8ToUTF16(text, wide)) << text;
    EXPECT_TRUE(wide.empty());
    std::string ansi = "unchanged";
    EXPECT_FALSE(UTF8ToACP(ansi, text));
    EXPECT_TRUE(ansi.empty());
    EXPECT_FALSE(IsValidUTF8(text));
  }
}

TEST(CodePage, UTF16RoundTripsAtTheLimits)
{
  const char* const texts[] = {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF",
                               "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"};
  for (const char* text : texts)
  {
    std::u16string wide;
    ASSERT_TRUE(UTF8ToUTF16(text, wide)) << text;
    std::string back;
    ASSERT_TRUE(UTF16ToUTF8(wide, back));
    EXPECT_EQ(back, text);
  }
  std::u16string wide;
  ASSERT_TRUE(UTF8ToUTF16("\xF0\x9F\x98\x80", wide));
  EXPECT_EQ(wide, std::u16string({char16_t(0xD83D), char16_t(0xDE00)}));
}

TEST(CodePage, UnpairedSurrogateFails)
{
  const std::u16string cases[] = {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                                  std::u16string({char16_t(0xD800), u'a'})};
  for (const std::u16string& wide : cases)
  {
    std::string out = "unchanged";
    EXPECT_FALSE(UTF16ToUTF8(wide, out));
    EXPECT_TRUE(out.empty());
    out = "unchanged";
    EXPECT_FALSE(UTF16ToACP(wide, out));
    EXPECT_TRUE(out.empty());
  }
}
} // namespace
