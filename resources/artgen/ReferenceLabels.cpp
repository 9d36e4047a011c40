/*
 * Builds the reference artwork's label strings from the mode number. Each label uses the plain
 * decimal mode, and only the meter label differs for the custom mode.
 */
#include "resources/artgen/ReferenceLabels.h"

#include "engine/Reference.h"

namespace artgen
{
// Turns any mismatch between these counts into a build error.
static_assert(kNumReferenceModes == kNumBuiltinReferences + 1 && kRefModeCustom == kNumBuiltinReferences,
              "the built-in references come first, the custom one last");

std::string ReferenceNumber(int mode)
{
  return std::to_string(mode);
}

std::string KnobReferenceLabel(int mode)
{
  return ReferenceNumber(mode);
}

std::string CustomReferenceLegend()
{
  return ReferenceNumber(kRefModeCustom) + " = CUSTOM";
}

std::string MeterReferenceLabel(int mode)
{
  // Mode 4 gives "CUSTOM 4"; mode 2 gives "REF 2".
  return IsCustomReference(mode) ? "CUSTOM " + ReferenceNumber(mode) : "REF " + ReferenceNumber(mode);
}

bool IsCustomReference(int mode)
{
  return mode == kRefModeCustom;
}
} // namespace artgen
