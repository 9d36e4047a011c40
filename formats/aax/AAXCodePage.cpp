/*
 * Wraps the framework's Windows-1252 and UTF-16/UTF-8 conversions in pointer and buffer forms.
 * Each function checks for null text, and ACPToUTF16 also checks the capacity, before calling the
 * framework.
 */
#include "formats/aax/AAXCodePage.h"

#include "framework/os/CodePage.h"

#include <cstring>
#include <limits>

namespace aaxcp
{
bool UTF16ToACP(std::string& buffer, const char16_t* wideText)
{
  buffer.clear();
  if (!wideText)
    return false;
  return ::UTF16ToACP(std::u16string_view(wideText), buffer);
}

void UTF8ToACPInPlace(std::string& text)
{
  std::string converted;
  if (!::UTF8ToACP(converted, text))
    converted.clear();
  // On a failed conversion the text becomes empty, whatever the framework left in its output.
  text = std::move(converted);
}

int ACPToUTF16(char16_t* wideBuffer, const char* text, int capacity)
{
  if (!text)
    return 0;
  const size_t length = std::strlen(text);
  // A text whose length with its terminator cannot fit in an int returns 0 and writes nothing.
  if (length >= static_cast<size_t>(std::numeric_limits<int>::max()))
    return 0;
  const int needed = static_cast<int>(length) + 1;
  if (!wideBuffer || needed > capacity)
  {
    if (wideBuffer && capacity > 0)
      wideBuffer[0] = 0;
    return needed;
  }
  std::u16string wide;
  ::ACPToUTF16(std::string_view(text, length), wide);
  std::memcpy(wideBuffer, wide.data(), wide.size() * sizeof(char16_t));
  wideBuffer[wide.size()] = 0;
  // The count comes from the converted text, plus one for the terminator.
  return static_cast<int>(wide.size()) + 1;
}
} // namespace aaxcp
