#pragma once
// What a host records of one drag on a parameter, checked from its calls.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/FakeVST2Host.h"

namespace velmora::vst2 {

// `calls` (CFakeVST2Host::EditCalls) are one gesture: a begin edit, the
// automated values, the last of them `lastValue`, and an end edit, all on
// `thread`. Fatal when there are fewer than three calls: wrap it in
// ASSERT_NO_FATAL_FAILURE.
inline void ExpectOneEditGesture(const std::vector<SHostCall>& calls, float lastValue, std::thread::id thread)
{
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().mOpcode, audioMasterBeginEdit);
  EXPECT_EQ(calls.back().mOpcode, audioMasterEndEdit);
  for (size_t i = 1; i + 1 < calls.size(); ++i)
    EXPECT_EQ(calls[i].mOpcode, audioMasterAutomate) << i;
  EXPECT_FLOAT_EQ(calls[calls.size() - 2].mOpt, lastValue);
  for (const SHostCall& call : calls)
    EXPECT_EQ(call.mThread, thread);
}

} // namespace velmora::vst2
