#pragma once
// The AAX effect description: what the host learns about Velmora3 when it
// registers the package (names, category, one processing set-up per I/O
// configuration, the creation callbacks, effect ID, maker and version).
//
// Threads: the host's registration thread; the description keeps nothing.

#include "framework/aax/AAXInterface.h"

namespace velmora::aax
{
// Native and AudioSuite type IDs, by I/O configuration (two at most).
inline constexpr AAX_CTypeID kNativeTypeIDs[2] = {AAXFourCC("IEF1"), AAXFourCC("IEF2")};
inline constexpr AAX_CTypeID kAudioSuiteTypeIDs[2] = {AAXFourCC("IEA1"), AAXFourCC("IEA2")};
inline constexpr const char* kMidiNodeName = "Velmora3 Midi";
inline constexpr const char* kEffectID = "com.Norvexa.aax.Velmora3";
inline constexpr const char* kAssertCondition = "err == AAX_SUCCESS";

// The description with a given name text (cut into segments at each "\n")
// and channel I/O text; the plug-in's own values are used by
// GetEffectDescriptions. Returns the bitwise OR of the collected results, or
// AAX_ERROR_NULL_OBJECT at once when there is no collection or no descriptor.
AAX_Result DescribeEffect(AAX_ICollection* collection, const char* nameText, const char* channelIO);
} // namespace velmora::aax

// The description of the deliverable, called by the component's registration.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
