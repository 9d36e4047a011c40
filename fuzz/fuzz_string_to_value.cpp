// Typed parameter text: no crash, results always inside the parameter's range,
// and the number reader agrees with the C runtime's strtod (C locale) on every
// text it accepts.
#include "parameters/IParam.h"
#include "parameters/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Five parameters, built once by the static at the fuzz entry: a wide plain range, a signed dB
// gain, a two-entry enum with display texts, a stepped parameter with a scaled display mode, and
// one with a negated display.
struct Params
{
  IParam wide, gain, toggle, scaled, negated;
  Params()
  {
    wide.InitDouble("f", 1000.0, 0.0, 100000.0, 0.01);
    gain.InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB", IParam::kFlagSignDisplay);
    toggle.InitEnum("t", 1, 2, "", 0, "", "Off", "On");
    scaled.InitDouble("s", 0.0, -1.0, 1.0, 0.01, "", IParam::kFlagStepped);
    scaled.SetDisplayMode(IParam::kDisplayScaled, -60.0, 6.0, -59.9);
    negated.InitDouble("n", 0.0, -10.0, 10.0, 1.0, "", IParam::kFlagNegateDisplay);
  }
};

// Compares ReadDecimal with strtod on the same text. A finite read must stop where strtod stops
// and give the same value, or one within 1e-300 of it. No read means strtod also consumed nothing
// and the value stayed 0. Any other refusal is allowed only where strtod read nothing or a
// non-finite value, or the text is hexadecimal.
void CheckAgainstStrtod(const char* text)
{
  double value = 0.0;
  const char* end = nullptr;
  const ENumberRead r = ReadDecimal(text, value, &end);
  char* strtodEnd = nullptr;
  const double expected = std::strtod(text, &strtodEnd);
  if (r == ENumberRead::kFinite)
  {
    if (end != strtodEnd)
      __builtin_trap();
    if (!(value == expected || std::fabs(value - expected) < 1e-300))
      __builtin_trap();
  }
  else if (r == ENumberRead::kNone)
  {
    if (strtodEnd != text || value != 0.0)
      __builtin_trap();
  }
  else if (std::isfinite(expected) && strtodEnd != text)
  {
    // Refused although strtod read a finite number: only hexadecimal input.
    const char* p = text;
    // Skips the C-locale whitespace: space, and tab through carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
      ++p;
    if (*p == '+' || *p == '-')
      ++p;
    if (!(p[0] == '0' && (p[1] == 'x' || p[1] == 'X')))
      __builtin_trap();
  }
}

// The range check is waived only when the text equals one of the parameter's display texts.
// Whatever value comes back is then formatted again, and the shown text must not exceed
// kMaxDisplayLen.
void Check(const IParam& p, const char* text)
{
  const double v = p.StringToValue(text);
  bool fromDisplayText = false;
  for (int i = 0; i < p.NDisplayTexts(); ++i)
    fromDisplayText = fromDisplayText || std::string(p.GetDisplayTextAtIdx(i)) == text;
  if (!fromDisplayText && (!std::isfinite(v) || v < p.GetMin() || v > p.GetMax()))
    __builtin_trap();
  std::string shown;
  p.GetDisplay(v, false, shown);
  if (shown.size() > IParam::kMaxDisplayLen)
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const Params params;
  // Embedded zero bytes stay in the string, but the c_str() readers stop at the first one.
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckAgainstStrtod(text.c_str());
  for (const IParam* p : {&params.wide, &params.gain, &params.toggle, &params.scaled, &params.negated})
    Check(*p, text.c_str());
  return 0;
}
