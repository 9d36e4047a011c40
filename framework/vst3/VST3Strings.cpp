/*
 * Converts between UTF-8 and the SDK's UTF-16 fields one code point at a time. UTF8ToField decodes
 * with DecodeUTF8 and writes surrogate pairs where needed. FieldToUTF8 joins pairs and encodes
 * with AppendUTF8. NarrowField copies code units into 8-bit characters. Each writer stops one slot
 * short of its size to keep room for the terminating zero.
 */
#include "framework/vst3/VST3Strings.h"

#include "framework/os/CodePage.h"

namespace velmora::vst3 {

using Steinberg::Vst::TChar;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; advances i past it.
char32_t DecodeUTF8(const unsigned char* text, size_t& i)
{
  // The lead byte's high bits give the sequence length and the smallest code point allowed for it,
  // so overlong forms such as C0 80 become U+FFFD.
  const unsigned char lead = text[i++];
  if (lead < 0x80)
    return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; min = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; min = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; min = 0x10000; }
  else
    return kReplacement;
  for (int k = 0; k < extra; ++k)
  {
    // A zero terminator also fails this test, so a sequence cut short at the end never reads past
    // it.
    if ((text[i] & 0xC0) != 0x80)
      return kReplacement; // the byte starts the next character; leave it
    cp = (cp << 6) | (text[i++] & 0x3F);
  }
  // Values above U+10FFFF and UTF-16 surrogates are rejected too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  return cp;
}

} // namespace

void UTF8ToField(const char* text, TChar* field, int size)
{
  if (size <= 0)
    return;
  int out = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (size_t i = 0; bytes[i];)
  {
    const char32_t cp = DecodeUTF8(bytes, i);
    // Code points above the basic plane take two units; for example, U+1F600 gives 0xD83D 0xDE00.
    if (cp >= 0x10000)
    {
      // A pair that would not fit is dropped whole, so the field never ends with half a character.
      if (out + 2 > size - 1)
        break;
      field[out++] = static_cast<TChar>(0xD800 + ((cp - 0x10000) >> 10));
      field[out++] = static_cast<TChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    else
    {
      if (out + 1 > size - 1)
        break;
      field[out++] = static_cast<TChar>(cp);
    }
  }
  field[out] = 0;
}

std::string FieldToUTF8(const TChar* text, int maxChars)
{
  std::string out;
  if (!text)
    return out;
  for (int i = 0; i < maxChars && text[i]; ++i)
  {
    char32_t cp = static_cast<char16_t>(text[i]);
    // The low unit is checked to lie within maxChars before i advances over it.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxChars && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = kReplacement;
    AppendUTF8(out, cp);
  }
  return out;
}

void NarrowField(const TChar* text, char* out, int size)
{
  if (size <= 0)
    return;
  int i = 0;
  for (; text && i < size - 1 && text[i]; ++i)
  {
    const auto c = static_cast<char16_t>(text[i]);
    // Code units up to 0xFF keep their value.
    out[i] = c <= 0xFF ? static_cast<char>(c) : '?';
  }
  out[i] = 0;
}

} // namespace velmora::vst3
