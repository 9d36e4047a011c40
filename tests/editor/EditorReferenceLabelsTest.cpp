// The reference labels of the editor's artwork against the numbers a host
// shows for "Reference mode": a user who automates the parameter to a value
// finds the knob and the needle at the label that reads that value.
#include "engine/Reference.h"
#include "resources/artgen/ReferenceLabels.h"
#include "tests/editor/EditorFixture.h"
#include "tools/velmora_render/PreviewLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
std::vector<std::string> Words(const std::string& s)
{
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}
} // namespace

TEST(EditorReferenceLabels, ReadTheNumbersTheHostShowsForReferenceMode)
{
  SEditorPlug p;
  IParam& param = *p->GetParam(kParamReferenceMode);
  // One knob position and one meter tick per value of the parameter.
  ASSERT_GT(param.GetStep(), 0.0);
  const int values = static_cast<int>(std::lround((param.GetMax() - param.GetMin()) / param.GetStep())) + 1;
  ASSERT_EQ(values, artgen::kNumReferenceModes);
  for (int mode = 0; mode < values; ++mode)
  {
    SCOPED_TRACE(mode);
    const double value = param.GetMin() + mode * param.GetStep();
    // What a host shows: the display of the normalised value (VST3) and of
    // the parameter set to it (VST2).
    std::string shown;
    param.GetDisplay(param.ToNormalized(value), true, shown);
    param.Set(value);
    std::string current;
    param.GetDisplay(current);
    ASSERT_EQ(shown, current);

    EXPECT_EQ(artgen::KnobReferenceLabel(mode), shown);
    const std::vector<std::string> meter = Words(artgen::MeterReferenceLabel(mode));
    ASSERT_EQ(meter.size(), 2u) << artgen::MeterReferenceLabel(mode);
    EXPECT_EQ(meter[1], shown) << "the meter's label ends with the number";
    EXPECT_EQ(artgen::IsCustomReference(mode), static_cast<int>(value) == kRefModeCustom);
    EXPECT_EQ(meter[0], artgen::IsCustomReference(mode) ? "CUSTOM" : "REF");
    if (artgen::IsCustomReference(mode))
    {
      EXPECT_EQ(artgen::CustomReferenceLegend(), shown + " = CUSTOM");
    }
  }
}

// The stand-in editor's delegate (velmora_render, the drawing benchmarks)
// shows "Reference mode" as the plug-in does; the window tests' plug-in
// mirrors that delegate (EditorStandInTest).
TEST(EditorReferenceLabels, TheStandInShowsReferenceModeAsThePlugInDoes)
{
  SEditorPlug p;
  const IParam& real = *p->GetParam(kParamReferenceMode);
  PreviewDelegate preview;
  const IParam& standIn = *preview.GetParam(3);
  EXPECT_STREQ(standIn.GetName(), real.GetName());
  ASSERT_EQ(standIn.GetMin(), real.GetMin());
  ASSERT_EQ(standIn.GetMax(), real.GetMax());
  for (int mode = 0; mode < artgen::kNumReferenceModes; ++mode)
  {
    std::string want, got;
    real.GetDisplay(real.ToNormalized(mode), true, want);
    standIn.GetDisplay(standIn.ToNormalized(mode), true, got);
    EXPECT_EQ(got, want) << "mode " << mode;
  }
}
