#include "framework/dsp/ImpulseBuffer.h"

#include <gtest/gtest.h>

namespace
{
TEST(ImpulseBuffer, AddedChannelsCopyExistingDataAndKeepTheLength)
{
  WDL_ImpulseBuffer buffer;
  EXPECT_EQ(buffer.SetNumChannels(1), 1);
  ASSERT_EQ(buffer.SetLength(4), 4);
  for (int i = 0; i < 4; ++i)
    buffer.GetChannel(0)[i] = i + 1.0;
  EXPECT_EQ(buffer.SetNumChannels(2), 2);
  EXPECT_EQ(buffer.GetLength(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(buffer.GetChannel(1)[i], i + 1.0);
  buffer.GetChannel(1)[0] = 9.0;
  EXPECT_EQ(buffer.GetChannel(0)[0], 1.0); // a copy, not shared

  EXPECT_EQ(buffer.SetNumChannels(1), 1);
  EXPECT_EQ(buffer.GetChannel(1), nullptr);
  EXPECT_EQ(buffer.SetNumChannels(0), 1); // refused, unchanged
  EXPECT_EQ(buffer.SetNumChannels(WDL_ImpulseBuffer::kMaxChannels + 1), 1);
}

TEST(ImpulseBuffer, SetLengthKeepsSamplesAndFailsToEmpty)
{
  WDL_ImpulseBuffer buffer;
  buffer.SetNumChannels(2);
  ASSERT_EQ(buffer.SetLength(3), 3);
  buffer.GetChannel(0)[2] = 5.0;
  EXPECT_EQ(buffer.SetLength(6), 6);
  EXPECT_EQ(buffer.GetChannel(0)[2], 5.0);
  EXPECT_EQ(buffer.GetChannel(1)[5], 0.0);
  EXPECT_EQ(buffer.SetLength(-1), 0);
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(buffer.SetLength(WDL_ImpulseBuffer::kMaxLength + 1), 0);
  EXPECT_EQ(buffer.GetNumChannels(), 2);
  EXPECT_EQ(buffer.GetChannel(-1), nullptr);
}

TEST(ImpulseBuffer, ChannelsAddedToAnEmptyBufferAreSilent)
{
  WDL_ImpulseBuffer buffer;
  ASSERT_EQ(buffer.SetLength(8), 8);
  EXPECT_EQ(buffer.SetNumChannels(2), 2);
  EXPECT_EQ(buffer.GetChannel(1)[7], 0.0);
}
} // namespace
