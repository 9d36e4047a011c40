/*
 * Converts between doubles and decimal text independent of LC_NUMERIC: ReadDecimal scans sign,
 * digits and exponent by hand and passes that span to std::from_chars, and FormatFixed uses
 * std::to_chars. Magnitude lets ReadDecimal tell an overflow, which is rejected, from an
 * underflow, which reads as zero.
 */
#include "parameters/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool StartsWithNoCase(const char* p, const char* word)
{
  // Compares only as far as the word; the text's terminator differs from any letter, so reading
  // stops there.
  for (; *word; ++p, ++word)
  {
    const char c = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (c != *word)
      return false;
  }
  return true;
}

// Decimal order of magnitude of the digits [begin, mantissaEnd) scaled by
// 10^exponent: positive for a number of at least 1. Only used to tell an
// overflow from an underflow, so a rough figure is enough.
long long Magnitude(const char* begin, const char* mantissaEnd, long long exponent)
{
  long long position = 0;
  bool afterPoint = false;
  for (const char* p = begin; p < mantissaEnd; ++p)
  {
    if (*p == '.')
    {
      afterPoint = true;
      continue;
    }
    if (*p != '0')
    {
      long long intDigits = 0;
      if (!afterPoint)
        for (const char* q = p; q < mantissaEnd && IsDigit(*q); ++q)
          ++intDigits;
      // "0.005" gives -2, "12.5e3" gives 2 + 3 = 5, and "0.5" gives 0, so it counts as below 1.
      return (afterPoint ? -position : intDigits) + exponent;
    }
    if (afterPoint)
      ++position;
  }
  return exponent;
}
} // namespace

ENumberRead ReadDecimal(const char* text, double& value, const char** end)
{
  value = 0.0;
  if (end)
    *end = text;
  if (!text)
    return ENumberRead::kNone;

  const char* p = text;
  while (IsSpace(*p))
    ++p;
  bool negative = false;
  // The sign is taken here because from_chars accepts no '+'; it is applied at the end.
  if (*p == '+' || *p == '-')
  {
    negative = *p == '-';
    ++p;
  }
  if (StartsWithNoCase(p, "nan") || StartsWithNoCase(p, "inf"))
    return ENumberRead::kRejected;
  // Only 0x followed by a hex digit is rejected; "0xg" reads as 0 and stops at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3]))))
    return ENumberRead::kRejected;

  const char* begin = p;
  int digits = 0;
  while (IsDigit(*p))
    ++p, ++digits;
  if (*p == '.')
  {
    ++p;
    while (IsDigit(*p))
      ++p, ++digits;
  }
  if (digits == 0)
    return ENumberRead::kNone;
  const char* mantissaEnd = p;

  long long exponent = 0;
  if (*p == 'e' || *p == 'E')
  {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (*q == '+' || *q == '-')
    {
      negativeExponent = *q == '-';
      ++q;
    }
    if (IsDigit(*q))
    {
      while (IsDigit(*q))
      {
        // The cap keeps the multiply from overflowing; the exponent only feeds Magnitude, and
        // from_chars still reads the full text.
        if (exponent < 100000000)
          exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (negativeExponent)
        exponent = -exponent;
      p = q;
    }
  }

  double magnitude = 0.0;
  const std::from_chars_result r = std::from_chars(begin, p, magnitude, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range)
  {
    if (Magnitude(begin, mantissaEnd, exponent) > 0)
      return ENumberRead::kRejected;
    // An underflow reads as zero, negative zero after a '-'.
    magnitude = 0.0;
  }
  else if (r.ec != std::errc() || r.ptr != p)
  {
    return ENumberRead::kNone;
  }
  if (!std::isfinite(magnitude))
    return ENumberRead::kRejected;

  value = negative ? -magnitude : magnitude;
  if (end)
    *end = p;
  return ENumberRead::kFinite;
}

std::string FormatFixed(double value, int precision, bool forceSign)
{
  if (precision < 0)
    precision = 0;
  if (precision > 17)
    precision = 17;
  char buffer[400];
  char* first = buffer + 1;
  // 400 bytes hold the longest fixed form, about 309 integer digits plus 17 decimals; buffer[0]
  // stays free for a '+'.
  const std::to_chars_result r = std::to_chars(first, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
  if (r.ec != std::errc())
    return std::string();
  if (forceSign && *first != '-')
  {
    *--first = '+';
  }
  return std::string(first, r.ptr);
}
