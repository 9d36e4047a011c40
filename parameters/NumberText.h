#pragma once
// Numbers as text, always in the C locale's form whatever LC_NUMERIC the host
// has set: '.' as the decimal point, no grouping. Any thread; no allocation
// except in FormatFixed.

#include <string>

enum class ENumberRead : int
{
  kNone = 0,      // no number at the start of the text
  kFinite = 1,    // a finite decimal number was read
  kRejected = 2,  // "nan", "inf", a hexadecimal number or an overflow
};

// Reads the decimal number at the start of `text` as the C runtime's
// text-to-double conversion does in the C locale (leading white space, sign,
// digits with an optional '.', optional exponent; reading stops at the first
// character that does not fit), but refuses what would give a non-finite or a
// hexadecimal value. `value` is 0 unless the result is kFinite; `end`, when
// given, receives the first character not read (the text itself for kNone).
ENumberRead ReadDecimal(const char* text, double& value, const char** end = nullptr);

// The text of `value` as printf's "%.*f" (with `forceSign`: "%+.*f") prints it
// in the C locale. `precision` is limited to 0..17.
std::string FormatFixed(double value, int precision, bool forceSign = false);
