#pragma once
// Text conversions between UTF-8 (the plug-in's strings), UTF-16 (paths on
// their way to the file system) and the ANSI code page, which on this platform
// is Windows-1252 so that files match those written on Western Windows
// machines.
//
// UTF-8 is decoded strictly: overlong forms, surrogates, code points above
// U+10FFFF and cut-off sequences fail the whole conversion. Every function is
// pure and may run on any thread; none of them is meant for the audio thread
// (they allocate).

#include <string>
#include <string_view>

// Strict UTF-8 -> UTF-16. On failure `out` is empty and the result false.
bool UTF8ToUTF16(std::string_view in, std::u16string& out);

// Strict UTF-16 -> UTF-8 (an unpaired surrogate fails). On failure `out` is
// empty and the result false.
bool UTF16ToUTF8(std::u16string_view in, std::string& out);

// UTF-16 -> Windows-1252; characters the code page lacks become '?'. Fails
// (empty `out`) only on an unpaired surrogate.
bool UTF16ToACP(std::u16string_view in, std::string& out);

// Windows-1252 -> UTF-16. Every byte maps to one character (the five bytes the
// code page leaves undefined map to U+0081, U+008D, U+008F, U+0090 and U+009D,
// so any byte string round-trips). Never fails.
bool ACPToUTF16(std::string_view in, std::u16string& out);

// UTF-8 -> Windows-1252 through UTF-16, as the preset writer needs for the
// preset name. Invalid UTF-8 fails: `out` becomes empty and the result false.
bool UTF8ToACP(std::string& out, std::string_view in);

// Windows-1252 -> UTF-8, as the preset loaders need for the preset name.
bool ACPToUTF8(std::string& out, std::string_view in);

// The one UTF-8 decoder: the sequence at text[pos], by the rules above. Its
// code point goes to `cp` and its length in bytes is returned; 0 when the
// bytes at `pos` do not start a well-formed sequence (or `pos` is at the
// end). The caller chooses what a malformed byte becomes: a failure, U+FFFD,
// or a character of its own (UTF8CharLength).
size_t DecodeUTF8(std::string_view text, size_t pos, char32_t& cp);

// The bytes of the character at text[pos] for code that walks a text a
// character at a time (counting, cutting, moving a caret): the length of a
// well-formed sequence, else 1, a malformed byte standing for a character of
// its own; 0 at the end.
size_t UTF8CharLength(std::string_view text, size_t pos);

// Appends the UTF-8 form of code point `cp` (at most U+10FFFF; the caller has
// ruled out surrogates).
void AppendUTF8(std::string& out, char32_t cp);

// True when `text` is well-formed UTF-8 by the rules above.
bool IsValidUTF8(std::string_view text);
