#include "framework/testing/RecordingUrlOpener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Code under test sees only IUrlOpener; the fake must record every address in
// order, refused ones too, and give the answer the test chose.
TEST(RecordingUrlOpener, RecordsEveryAddressAndAnswersAsTold)
{
  RecordingUrlOpener recorder;
  IUrlOpener& opener = recorder;
  EXPECT_TRUE(opener.OpenURL("https://example.org/a"));
  recorder.mResult = false;
  EXPECT_FALSE(opener.OpenURL("/home/u/manual.pdf"));
  EXPECT_FALSE(opener.OpenURL("https://example.org/a"));
  EXPECT_EQ(recorder.mOpened,
            (std::vector<std::string>{"https://example.org/a", "/home/u/manual.pdf", "https://example.org/a"}));
}
} // namespace
