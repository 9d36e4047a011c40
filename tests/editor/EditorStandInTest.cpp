// The window tests' plug-in (tests/support/PreviewWindowPlug.h) carries the
// parameters of the stand-in editor's delegate, shown alike. Its own
// translation unit: its parameter names clash with the plug-in's.
#include "support/PreviewWindowPlug.h"

#include <gtest/gtest.h>

TEST(EditorStandIn, TheWindowTestsPlugInShowsItsParametersAsTheStandInDelegate)
{
  PreviewDelegate preview;
  CPreviewWindowPlug window(PreviewWindowConfig(), kAPITest, false, false);
  ASSERT_EQ(window.NParams(), preview.NParams());
  for (int i = 0; i < preview.NParams(); ++i)
  {
    const IParam& want = *preview.GetParam(i);
    const IParam& got = *window.GetParam(i);
    SCOPED_TRACE(want.GetName());
    EXPECT_STREQ(got.GetName(), want.GetName());
    for (double norm = 0.0; norm <= 1.0; norm += 0.125)
    {
      std::string a, b;
      want.GetDisplay(norm, true, a);
      got.GetDisplay(norm, true, b);
      EXPECT_EQ(b, a) << "at " << norm;
    }
  }
}
