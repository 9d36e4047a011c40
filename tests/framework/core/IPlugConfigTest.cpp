/*
 * Checks that channel IO strings parse into bus layouts, that four-character codes pack into ints,
 * and that preset names are cut to 255 bytes without splitting a UTF-8 character.
 */
#include "framework/core/IPlugConfig.h"
#include "framework/core/IPreset.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(IPlugConfig, ParsesChannelIO)
{
  std::vector<IOConfig> configs;
  ASSERT_TRUE(ParseChannelIOStr("2-2", configs));
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].mInBuses, std::vector<int>{2});
  EXPECT_EQ(configs[0].mOutBuses, std::vector<int>{2});

  // Configs are separated by spaces and the buses of one side by dots, so "2.2" is two stereo
  // input buses, four channels.
  ASSERT_TRUE(ParseChannelIOStr("1-1 2.2-2", configs));
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[1].mInBuses, (std::vector<int>{2, 2}));
  EXPECT_EQ(configs[1].NChannels(0), 4);
  EXPECT_EQ(configs[1].NChannels(1), 2);

  ASSERT_TRUE(ParseChannelIOStr("0-2", configs));
  EXPECT_EQ(configs[0].NChannels(0), 0);

  // Empty sides, stray or doubled separators, letters, 65 channels and a number too big for an int
  // all have to fail.
  for (const char* bad : {"", " ", "2", "2-", "-2", "a-2", "2-2.", "2--2", "65-2", "99999999999-2"})
  {
    // The vector starts with one entry so the test shows that a failure empties it.
    configs.assign(1, IOConfig{});
    EXPECT_FALSE(ParseChannelIOStr(bad, configs)) << bad;
    EXPECT_TRUE(configs.empty()) << bad;
  }
}

TEST(IPlugConfig, FourCharacterCodes)
{
  // The characters are packed most significant first: 'N' 0x4E, 'X' 0x58, '6' 0x36, '0' 0x30.
  EXPECT_EQ(MakeFourCC("NX60"), 0x4E583630);
  EXPECT_EQ(MakeFourCC("NXQD"), 0x4E585144);
}

TEST(IPreset, NamesAreCutSafely)
{
  IPreset preset;
  EXPECT_STREQ(preset.mName, "empty");
  EXPECT_FALSE(preset.mInitialized);
  EXPECT_EQ(preset.mChunk.Size(), 0);

  // 254 'a' plus the two-byte character would need 256 bytes, one over the limit, so the whole
  // character is dropped.
  preset.SetName(std::string(254, 'a') + "\xC3\xA9");
  EXPECT_EQ(std::string(preset.mName), std::string(254, 'a')) << "a two-byte character is not split";

  preset.SetName(std::string(300, '\xE9'));
  EXPECT_EQ(std::string(preset.mName), std::string(255, '\xE9')) << "a non-UTF-8 name is cut at 255 bytes";

  // Exactly 255 bytes fits whole.
  preset.SetName(std::string(255, 'b'));
  EXPECT_EQ(std::string(preset.mName).size(), 255u);

  preset.SetName("");
  EXPECT_STREQ(preset.mName, "");
}
} // namespace
