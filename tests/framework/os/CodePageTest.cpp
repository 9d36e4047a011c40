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

// The one decoder: what each sequence decodes to, and how many bytes a walker
// that counts a malformed byte as a character of its own steps over.
struct DecodeCase
{
  std::string_view text;
  size_t pos;
  size_t length; // 0: malformed at pos
  char32_t cp;   // when length > 0
  size_t charLength;
};

const DecodeCase kDecodeCases[] = {
  {"A", 0, 1, U'A', 1},
  {"\x7F", 0, 1, 0x7F, 1},
  {std::string_view("\0", 1), 0, 1, 0, 1},
  {"\xC2\x80", 0, 2, 0x80, 2},                 // smallest two-byte
  {"\xDF\xBF", 0, 2, 0x7FF, 2},
  {"\xE0\xA0\x80", 0, 3, 0x800, 3},            // smallest three-byte
  {"\xE2\x82\xAC", 0, 3, 0x20AC, 3},           // euro sign
  {"\xED\x9F\xBF", 0, 3, 0xD7FF, 3},           // just below the surrogates
  {"\xEE\x80\x80", 0, 3, 0xE000, 3},           // just above them
  {"\xEF\xBF\xBF", 0, 3, 0xFFFF, 3},
  {"\xF0\x90\x80\x80", 0, 4, 0x10000, 4},      // smallest four-byte
  {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF, 4},     // the last code point
  {"a\xC3\xA9z", 1, 2, 0xE9, 2},               // inside a text
  {"a\xC3\xA9z", 3, 1, U'z', 1},
  {"\xC0\x80", 0, 0, 0, 1},                    // overlong NUL
  {"\xC1\xBF", 0, 0, 0, 1},                    // overlong 0x7F
  {"\xE0\x80\xAF", 0, 0, 0, 1},                // overlong '/'
  {"\xE0\x9F\xBF", 0, 0, 0, 1},                // overlong 0x7FF
  {"\xF0\x8F\xBF\xBF", 0, 0, 0, 1},            // overlong 0xFFFF
  {"\xED\xA0\x80", 0, 0, 0, 1},                // high surrogate
  {"\xED\xBF\xBF", 0, 0, 0, 1},                // low surrogate
  {"\xF4\x90\x80\x80", 0, 0, 0, 1},            // above U+10FFFF
  {"\xF5\x80\x80\x80", 0, 0, 0, 1},            // lead byte out of range
  {"\xFF", 0, 0, 0, 1},
  {"\x80", 0, 0, 0, 1},                        // lone continuation byte
  {"\xC3", 0, 0, 0, 1},                        // cut off after the lead byte
  {"\xE2\x82", 0, 0, 0, 1},                    // cut off inside
  {"\xF0\x9F\x98", 0, 0, 0, 1},
  {"\xC3\x28", 0, 0, 0, 1},                    // continuation missing
  {"\xE2\x28\xAC", 0, 0, 0, 1},
  {"\xF0\x9F\x28\x80", 0, 0, 0, 1},
  {"ab", 2, 0, 0, 0},                          // at the end
};

TEST(CodePage, DecodeUTF8Table)
{
  for (const DecodeCase& c : kDecodeCases)
  {
    const std::string shown(c.text);
    char32_t cp = 0xFFFFFFFF;
    EXPECT_EQ(DecodeUTF8(c.text, c.pos, cp), c.length) << shown << " at " << c.pos;
    if (c.length > 0)
    {
      EXPECT_EQ(cp, c.cp) << shown;
    }
    EXPECT_EQ(UTF8CharLength(c.text, c.pos), c.charLength) << shown << " at " << c.pos;
    // A text that is one sequence is valid exactly when that sequence is.
    if (c.pos == 0)
    {
      EXPECT_EQ(IsValidUTF8(c.text), c.length == c.text.size()) << shown;
    }
  }
}
