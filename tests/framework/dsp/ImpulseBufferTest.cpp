/*
 * Checks how WDL_ImpulseBuffer handles channels and lengths. Added channels start as a copy of the
 * existing data, or as silence on an empty buffer. SetLength keeps samples up to the new length
 * and zero-fills the rest. Counts or lengths out of range are refused. In shared mode every
 * channel points at one block until sharing is switched off.
 */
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
  // Growing from one to two channels gives channel 1 the four samples of channel 0 and leaves the
  // length at 4.
  EXPECT_EQ(buffer.SetNumChannels(2), 2);
  EXPECT_EQ(buffer.GetLength(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(buffer.GetChannel(1)[i], i + 1.0);
  buffer.GetChannel(1)[0] = 9.0;
  EXPECT_EQ(buffer.GetChannel(0)[0], 1.0); // a copy, not shared

  EXPECT_EQ(buffer.SetNumChannels(1), 1);
  EXPECT_EQ(buffer.GetChannel(1), nullptr);
  // Zero channels and more than kMaxChannels are both refused, and the return value is the count
  // still in place.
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
  // An invalid length does not keep the old length: the buffer empties to zero but keeps its two
  // channels.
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
  // Channels added while the length is already 8 get eight zeroed samples each.
  EXPECT_EQ(buffer.SetNumChannels(2), 2);
  EXPECT_EQ(buffer.GetChannel(1)[7], 0.0);
}
} // namespace

namespace
{
// One filter for both channels: one copy of the samples, seen through every
// channel, through length changes and channel-count changes; switching back
// gives each channel a copy of its own.
TEST(ImpulseBuffer, SharedChannelsKeepOneCopy)
{
  WDL_ImpulseBuffer b;
  ASSERT_TRUE(b.ShareOneChannel(true));
  ASSERT_EQ(b.SetNumChannels(2), 2);
  ASSERT_EQ(b.SetLength(8), 8);
  EXPECT_EQ(b.GetChannel(0), b.GetChannel(1));
  b.GetChannel(1)[3] = 0.5;
  EXPECT_EQ(b.GetChannel(0)[3], 0.5);
  ASSERT_EQ(b.SetLength(16), 16);
  EXPECT_EQ(b.GetChannel(1)[3], 0.5);
  EXPECT_EQ(b.GetChannel(1)[15], 0.0);
  ASSERT_EQ(b.SetNumChannels(3), 3);
  EXPECT_EQ(b.GetChannel(2), b.GetChannel(0));

  // Turning sharing off returns false here. The three channels then hold separate copies with
  // equal samples, so writing channel 1 later leaves channel 0 at zero.
  EXPECT_FALSE(b.ShareOneChannel(false));
  EXPECT_NE(b.GetChannel(0), b.GetChannel(1));
  for (int c = 1; c < 3; ++c)
    EXPECT_EQ(std::vector<double>(b.GetChannel(c), b.GetChannel(c) + 16),
              std::vector<double>(b.GetChannel(0), b.GetChannel(0) + 16));
  b.GetChannel(1)[0] = 2.0;
  EXPECT_EQ(b.GetChannel(0)[0], 0.0);
}
} // namespace
