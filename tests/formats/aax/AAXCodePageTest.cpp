/*
 * Checks the aaxcp conversions between UTF-16 or UTF-8 text and the single-byte ACP encoding, in
 * both directions. A failed conversion leaves an empty string, not the old contents. When
 * ACPToUTF16 has too little room, it writes at most a terminator and still returns the size it
 * needs, terminator included.
 */
#include "formats/aax/AAXCodePage.h"

#include <gtest/gtest.h>

#include <string>

TEST(AAXCodePage, UTF16ToACP)
{
  std::string buffer = "old";
  EXPECT_TRUE(aaxcp::UTF16ToACP(buffer, u"Caf\u00e9 \u20ac"));
  EXPECT_EQ(buffer, "Caf\xE9 \x80"); // Windows-1252: e-acute E9, euro 80
  // An unpaired high surrogate between two letters makes the conversion fail, and the empty buffer
  // afterwards shows that no partial output is kept.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_FALSE(aaxcp::UTF16ToACP(buffer, lone));
  EXPECT_EQ(buffer, "");
  // Refilled so the null-input case proves it clears the buffer itself, rather than inheriting the
  // previous failure's empty result.
  buffer = "old";
  EXPECT_FALSE(aaxcp::UTF16ToACP(buffer, nullptr));
  EXPECT_EQ(buffer, "");
}

TEST(AAXCodePage, UTF8ToACPInPlace)
{
  const struct
  {
    std::string in;
    std::string out;
  } cases[] = {{"plain", "plain"}, {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"}, {"bad \xC3", ""}, {"\xE2\x82\xAC", "\x80"}};
  for (const auto& c : cases)
  {
    std::string text = c.in;
    aaxcp::UTF8ToACPInPlace(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(AAXCodePage, ACPToUTF16)
{
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'X');
  EXPECT_EQ(aaxcp::ACPToUTF16(buffer, "Caf\xE9\x80", 8), 6);
  EXPECT_EQ(std::u16string(buffer), u"Caf\u00e9\u20ac");

  // Too small: empty text, the needed size.
  std::fill(std::begin(buffer), std::end(buffer), u'X');
  // Six letters plus the terminator need 7; with room for 3, only index 0 receives the terminator.
  EXPECT_EQ(aaxcp::ACPToUTF16(buffer, "abcdef", 3), 7);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], u'X');
  // Exactly the room needed.
  EXPECT_EQ(aaxcp::ACPToUTF16(buffer, "abc", 4), 4);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(AAXCodePage, ACPToUTF16WithNoRoomWritesNothing)
{
  char16_t guard[2] = {u'X', u'Y'};
  // With zero or negative room even the terminator is skipped: "abc" still reports 4, and empty
  // text reports 1.
  EXPECT_EQ(aaxcp::ACPToUTF16(guard, "abc", 0), 4);
  EXPECT_EQ(guard[0], u'X');
  EXPECT_EQ(aaxcp::ACPToUTF16(guard, "", 0), 1);
  EXPECT_EQ(guard[0], u'X');
  EXPECT_EQ(aaxcp::ACPToUTF16(guard, "abc", -5), 4);
  EXPECT_EQ(guard[0], u'X');
}
