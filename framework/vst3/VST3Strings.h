#pragma once
// Text conversions between our UTF-8 strings and the SDK's UTF-16 fields.
// Any thread; they allocate nothing.

#include <string>

#include "pluginterfaces/vst/vsttypes.h"

namespace velmora::vst3 {

// Writes `text` as UTF-16 into a field of `size` characters, always zero
// terminated and cut at a whole character; invalid UTF-8 bytes become U+FFFD.
void UTF8ToField(const char* text, Steinberg::Vst::TChar* field, int size);

// UTF-16 text (zero terminated, at most `maxChars` read) as UTF-8; unpaired
// surrogates become U+FFFD. Allocates the result.
std::string FieldToUTF8(const Steinberg::Vst::TChar* text, int maxChars);

// UTF-16 narrowed to 8-bit characters, as host names are matched: characters
// above 0xFF become '?'. Writes at most size - 1 characters and a zero.
void NarrowField(const Steinberg::Vst::TChar* text, char* out, int size);

} // namespace velmora::vst3
