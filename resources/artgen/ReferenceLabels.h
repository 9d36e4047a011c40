#pragma once
// The reference labels of the editor's artwork: the numbered positions around
// the reference knob, the legend beneath it and the needle meter's scale.
// They read the numbers a host shows for "Reference mode" (the parameter's
// plain display, 0 .. 4): 0 .. 3 the built-in references, 4 the custom one.
// Any thread.

#include <string>

namespace artgen
{
// Reference modes 0 .. kNumReferenceModes - 1, one knob position and one
// meter tick each.
constexpr int kNumReferenceModes = 5;

// The number a host shows for reference mode `mode`: "0" .. "4".
std::string ReferenceNumber(int mode);
// The knob's label at position `mode`: its number.
std::string KnobReferenceLabel(int mode);
// The legend beneath the knob that names the custom reference: "4 = CUSTOM".
std::string CustomReferenceLegend();
// The meter's label at reference `mode`: "REF 0" .. "REF 3" for the built-in
// references, "CUSTOM 4" for the custom one.
std::string MeterReferenceLabel(int mode);
// True for the mode that selects the custom reference (drawn in the accent
// colour).
bool IsCustomReference(int mode);
} // namespace artgen
