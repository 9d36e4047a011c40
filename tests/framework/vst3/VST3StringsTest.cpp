#include <gtest/gtest.h>

#include "framework/vst3/VST3Strings.h"

namespace velmora::vst3 {
namespace {

using Steinberg::Vst::TChar;

TEST(VST3Strings, RoundTripsAndBoundsUTF8)
{
  const char* cases[] = {"", "Gain", "%", "Caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x8E\xB5 note"};
  for (const char* text : cases)
  {
    TChar field[128];
    UTF8ToField(text, field, 128);
    EXPECT_EQ(FieldToUTF8(field, 128), text);
  }
  // Cut at a whole character: the surrogate pair does not fit in 3 + zero.
  TChar small[4];
  UTF8ToField("ab\xF0\x9F\x8E\xB5", small, 4);
  EXPECT_EQ(FieldToUTF8(small, 4), "ab");
  // Malformed UTF-8 never reads past the text.
  TChar field[16];
  UTF8ToField("a\xC3", field, 16);
  EXPECT_EQ(FieldToUTF8(field, 16), "a\xEF\xBF\xBD");
  UTF8ToField("\xED\xA0\x80x", field, 16); // an encoded surrogate
  EXPECT_EQ(FieldToUTF8(field, 16), "\xEF\xBF\xBDx");
}

TEST(VST3Strings, NarrowsHostNames)
{
  const TChar wide[] = {'F', 'L', ' ', 0xE9, 0x4E2D, 0};
  char out[8];
  NarrowField(wide, out, sizeof(out));
  EXPECT_STREQ(out, "FL \xE9?");
  char tiny[3];
  NarrowField(wide, tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "FL");
}

} // namespace
} // namespace velmora::vst3
