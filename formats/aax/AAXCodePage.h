#pragma once
// Three code-page conversions in the forms the AAX deliverable carries, on
// the framework's Windows-1252 conversions (framework/os/CodePage.h). Their
// own namespace keeps them apart from the framework's functions of the same
// names. Pure apart from their buffers: any thread but the audio thread.

#include <string>

namespace aaxcp
{
// The Windows-1252 form of a terminated UTF-16 text into `buffer` (the string
// keeps its terminator). On failure (null text, an unpaired surrogate) the
// buffer holds an empty text and the result is false.
bool UTF16ToACP(std::string& buffer, const char16_t* wideText);

// Replaces a UTF-8 text by its Windows-1252 form; a text that cannot be
// converted becomes empty.
void UTF8ToACPInPlace(std::string& text);

// The UTF-16 form of a terminated Windows-1252 text. `capacity` is the room of
// `wideBuffer` in characters. When the needed size (characters with the
// terminator) exceeds the capacity, the buffer gets an empty text (nothing at
// all with no room) and the needed size is returned; otherwise the characters
// written, terminator included. A null text needs 0 and writes nothing.
int ACPToUTF16(char16_t* wideBuffer, const char* text, int capacity);
} // namespace aaxcp
