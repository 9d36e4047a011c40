/*
 * Converts text among UTF-8, UTF-16 and Windows-1252 by way of code points. DecodeUTF8 and
 * DecodeUTF16 read one code point at a time, and AppendUTF8 and CodePointToCP1252 write one.
 * UTF8ToACP and ACPToUTF8 go through a UTF-16 buffer. Every conversion except ACPToUTF16 builds
 * into a local string and moves it into `out` only on success, so a failure leaves `out` cleared.
 */
#include "framework/os/CodePage.h"

#include <array>
#include <cstdint>

namespace
{
// Windows-1252 bytes 0x80..0x9F; the rest of the code page equals Latin-1.
// Undefined bytes map to the C1 control of the same value, as Windows does.
constexpr std::array<char16_t, 32> kCP1252High = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one code point at in[pos]; false on an unpaired surrogate.
bool DecodeUTF16(std::u16string_view in, size_t& pos, char32_t& cp)
{
  // The caller guarantees pos < in.size(); each loop below checks it before calling.
  const char32_t c = in[pos];
  if (IsLowSurrogate(c)) return false;
  if (!IsHighSurrogate(c))
  {
    cp = c;
    pos += 1;
    return true;
  }
  // A high surrogate that is last, or is followed by anything but a low surrogate, is unpaired.
  if (pos + 1 >= in.size() || !IsLowSurrogate(in[pos + 1])) return false;
  // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  cp = 0x10000 + ((c - 0xD800) << 10) + (in[pos + 1] - 0xDC00);
  pos += 2;
  return true;
}

char CodePointToCP1252(char32_t cp)
{
  // These ranges are the same in Latin-1. Everything else is searched in the 32-entry table:
  // U+0081 is found and gives byte 0x81, while U+0080 is not there and becomes '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kCP1252High.size(); ++i)
  {
    if (kCP1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}
} // namespace

size_t DecodeUTF8(std::string_view text, size_t pos, char32_t& cp)
{
  if (pos >= text.size()) return 0;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t b0 = byte(pos);
  int extra = 0;
  char32_t min = 0;
  if (b0 < 0x80)
  {
    cp = b0;
    return 1;
  }
  // Lead bytes 0xC0 and 0xC1 are rejected here because they could only start overlong two-byte
  // forms. Bytes above 0xF4 are rejected because they would start values past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  // The sequence needs `extra` bytes after pos. Example: with two bytes left and extra = 2, it is
  // cut off and fails.
  if (text.size() - pos <= static_cast<size_t>(extra)) return 0;
  for (int i = 1; i <= extra; ++i)
  {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return static_cast<size_t>(extra) + 1;
}

size_t UTF8CharLength(std::string_view text, size_t pos)
{
  if (pos >= text.size()) return 0;
  char32_t cp = 0;
  const size_t length = DecodeUTF8(text, pos, cp);
  // A malformed byte counts as a one-byte character, so a walk over the text always advances.
  return length > 0 ? length : 1;
}

bool UTF8ToUTF16(std::string_view in, std::u16string& out)
{
  out.clear();
  std::u16string result;
  result.reserve(in.size());
  for (size_t pos = 0; pos < in.size();)
  {
    char32_t cp = 0;
    const size_t length = DecodeUTF8(in, pos, cp);
    if (length == 0) return false;
    pos += length;
    // Example: 0x1F600 minus 0x10000 is 0xF600, which splits into D800 + 0x3D = D83D and DC00 +
    // 0x200 = DE00.
    if (cp >= 0x10000)
    {
      cp -= 0x10000;
      result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
    else
    {
      result.push_back(static_cast<char16_t>(cp));
    }
  }
  // Assigned only after every sequence has decoded, so an early return leaves `out` empty.
  out = std::move(result);
  return true;
}

void AppendUTF8(std::string& out, char32_t cp)
{
  if (cp < 0x80)
  {
    out.push_back(static_cast<char>(cp));
  }
  else if (cp < 0x800)
  {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  else if (cp < 0x10000)
  {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  else
  {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool UTF16ToUTF8(std::u16string_view in, std::string& out)
{
  out.clear();
  std::string result;
  result.reserve(in.size());
  for (size_t pos = 0; pos < in.size();)
  {
    char32_t cp = 0;
    if (!DecodeUTF16(in, pos, cp)) return false;
    AppendUTF8(result, cp);
  }
  out = std::move(result);
  return true;
}

bool UTF16ToACP(std::u16string_view in, std::string& out)
{
  out.clear();
  std::string result;
  result.reserve(in.size());
  for (size_t pos = 0; pos < in.size();)
  {
    char32_t cp = 0;
    if (!DecodeUTF16(in, pos, cp)) return false;
    result.push_back(CodePointToCP1252(cp));
  }
  out = std::move(result);
  return true;
}

bool ACPToUTF16(std::string_view in, std::u16string& out)
{
  out.clear();
  out.reserve(in.size());
  for (const char c : in)
  {
    const uint8_t b = static_cast<uint8_t>(c);
    // Only 0x80..0x9F differ from Latin-1; the table includes the undefined bytes, so every byte
    // maps to something.
    out.push_back(b >= 0x80 && b < 0xA0 ? kCP1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return true;
}

bool UTF8ToACP(std::string& out, std::string_view in)
{
  std::u16string wide;
  if (!UTF8ToUTF16(in, wide))
  {
    out.clear();
    return false;
  }
  return UTF16ToACP(wide, out);
}

bool ACPToUTF8(std::string& out, std::string_view in)
{
  std::u16string wide;
  // Neither step can fail here: the table and the bytes from 0x00 to 0xFF hold no surrogates, so
  // UTF16ToUTF8 always returns true.
  ACPToUTF16(in, wide);
  return UTF16ToUTF8(wide, out);
}

bool IsValidUTF8(std::string_view text)
{
  for (size_t pos = 0; pos < text.size();)
  {
    char32_t cp = 0;
    const size_t length = DecodeUTF8(text, pos, cp);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}
