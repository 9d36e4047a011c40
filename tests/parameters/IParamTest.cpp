/*
 * Checks how IParam parses typed text, formats its display, derives precision from the step,
 * applies defaults at initialization, steps values and converts to and from normalized values.
 * Make builds one parameter configuration per EKind. Two tables, kTyped for StringToValue and
 * kDisplay for GetDisplay, run every row on a fresh IParam under SCOPED_TRACE, so a failure names
 * its kind and input. The remaining tests cover single rules that do not fit a row.
 */
#include "parameters/IParam.h"

#include "support/TestLocales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Non-finite inputs that must fall back to the default rather than reach the value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// SCOPED_TRACE prints the kind as its integer, so reading a failure depends on this order.
enum EKind
{
  kStepped100, // 0 .. 100, step 1, stepped
  kWide,       // 0 .. 100000, step 0.01, default 1000
  kGain,       // -24 .. 24, step 0.1, "dB"
  kOffOn,      // enum "Off", "On"
  kNegate,     // -10 .. 10, step 1, negated display
  kSigned,     // -10 .. 10, step 0.1, sign display
  kScaled,     // 0 .. 1 step 0.01 shown as dB: mode 1, low -60, high 6, threshold -59.9
  kScaledZero, // as kScaled with high 0
  kMapped,     // -1 .. 1, step 0.1, mode 2, low 10, high 20
  kMix,        // 0 .. 100, step 1, not stepped
  kSignedInt,  // -10 .. 10, step 1, sign display, mode 1: precision 0 shows neither
  kSignedScaled, // as kScaled with sign display: the sign format wins over the mode
};

void Make(IParam& p, EKind kind)
{
  switch (kind)
  {
  case kStepped100: p.InitDouble("p", 0.0, 0.0, 100.0, 1.0, "", IParam::kFlagStepped); break;
  case kWide: p.InitDouble("f", 1000.0, 0.0, 100000.0, 0.01, "Hz"); break;
  case kGain: p.InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB", 16, "Processing"); break;
  case kOffOn: p.InitEnum("Toggle", 1, 2, "", IParam::kFlagCannotAutomate, "GUI", "Off", "On"); break;
  case kNegate: p.InitDouble("n", 0.0, -10.0, 10.0, 1.0, "", IParam::kFlagNegateDisplay); break;
  case kSigned: p.InitDouble("s", 0.0, -10.0, 10.0, 0.1, "", IParam::kFlagSignDisplay); break;
  case kScaled:
    p.InitDouble("d", 0.0, -1.0, 1.0, 0.1);
    // With low -60 and high 6, positive values scale by high and negative ones by the magnitude of
    // low: 0.5 shows "3.0" and -0.5 shows "-30.0". A value of -1, which maps to -60 and lies below
    // the -59.9 threshold, shows "-inf ".
    p.SetDisplayMode(IParam::kDisplayScaled, -60.0, 6.0, -59.9);
    break;
  case kScaledZero:
    p.InitDouble("d", 0.0, -1.0, 1.0, 0.1);
    p.SetDisplayMode(IParam::kDisplayScaled, -60.0, 0.0, -59.9);
    break;
  case kMapped:
    p.InitDouble("m", 0.0, -1.0, 1.0, 0.1);
    // Maps -1 .. 1 onto 10 .. 20, so 0.5, three quarters of the way, shows and parses as 15.
    p.SetDisplayMode(IParam::kDisplayMapped, 10.0, 20.0, -1.0);
    break;
  case kMix: p.InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%"); break;
  case kSignedInt:
    p.InitDouble("i", 0.0, -10.0, 10.0, 1.0, "", IParam::kFlagSignDisplay);
    p.SetDisplayMode(IParam::kDisplayScaled, -60.0, 6.0, -59.9);
    break;
  case kSignedScaled:
    p.InitDouble("d", 0.0, -1.0, 1.0, 0.1, "", IParam::kFlagSignDisplay);
    p.SetDisplayMode(IParam::kDisplayScaled, -60.0, 6.0, -59.9);
    break;
  }
}

struct TypedCase
{
  EKind kind;
  const char* text;
  double expected;
};

// Expected values are plain, not normalized, and already clamped to the range. For example, "1k5"
// on kStepped100 reads as 1500 and ends at 100.
const TypedCase kTyped[] = {
  {kStepped100, "1k5", 100.0}, // 1500, clamped
  {kStepped100, "50.4", 50.0},
  {kStepped100, "50.5", 51.0}, // half away from zero
  {kStepped100, "abc", 0.0},
  {kStepped100, "", 0.0},
  {kWide, "1k5", 1500.0},
  {kWide, "2K", 2000.0},
  {kWide, "1.5k", 1500.0},
  {kWide, "k5", 500.0},
  {kWide, "1k5k", 1500.0},  // only the first k counts
  {kWide, "1K5k", 1000.0},  // a lower-case k wins: "1K5." is read as 1, times 1000
  {kWide, "  12.5xyz", 12.5},
  {kWide, "+3", 3.0},
  {kWide, "3,5", 3.0},      // C-locale text: the comma ends the number
  {kWide, "1e3", 1000.0},
  {kWide, "1e-999", 0.0},
  {kWide, "5.", 5.0},
  {kWide, ".25", 0.25},
  {kWide, "0x", 0.0},
  // Non-finite and hexadecimal input gives the default.
  {kWide, "nan", 1000.0},
  {kWide, "-NaN(123)", 1000.0},
  {kWide, "inf", 1000.0},
  {kWide, "-infinity", 1000.0},
  {kWide, "0x10", 1000.0},
  {kWide, "0X1p3", 1000.0},
  {kWide, "1e999", 1000.0},
  {kWide, "1e308k", 1000.0}, // 1e308 * 1000 overflows
  {kGain, "-3", -3.0},
  {kGain, "-3.04", -3.04}, // not stepped
  {kGain, "99", 24.0},
  {kGain, "inf", 0.0},
  {kOffOn, "On", 1.0},
  {kOffOn, "Off", 0.0},
  {kOffOn, "on", 0.0},
  {kOffOn, "1", 0.0},
  {kNegate, "3", -3.0},
  {kScaled, "3", 0.5},
  {kScaled, "-30", -0.5},
  {kScaledZero, "3", 0.0},
  {kMapped, "15", 0.5},
  {kMix, "33.3", 33.3},
};

TEST(IParamStringToValue, Table)
{
  for (const TypedCase& c : kTyped)
  {
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " text \"" + c.text + "\"");
    IParam p;
    Make(p, c.kind);
    // A fresh IParam per row keeps one row's value from leaking into the next.
    EXPECT_NEAR(p.StringToValue(c.text), c.expected, 1e-9);
  }
}

TEST(IParamStringToValue, DisplayTextMatchIsReturnedUnconstrained)
{
  IParam p;
  p.InitEnum("e", 0, 2);
  p.SetDisplayText(7.0, "Seven");
  // A display text match returns its value as stored: 7 lies outside the enum's 0 .. 1 range.
  EXPECT_EQ(p.StringToValue("Seven"), 7.0);
}

// With normalized true, the value is first mapped from 0 .. 1, so kGain at 0.5 shows "0.0". With
// withDisplayText false, an enum shows its number instead of its text.
struct DisplayCase
{
  EKind kind;
  double value;
  bool normalized;
  bool withDisplayText;
  const char* expected;
};

// Non-finite values format as the default. A plain value too large for an int, such as kMix at
// 1e300, shows as 2147483647.
const DisplayCase kDisplay[] = {
  {kGain, -3.04, false, true, "-3.0"},
  {kGain, 0.0, false, true, "0.0"},
  {kGain, 24.0, false, true, "24.0"},
  {kGain, 0.5, true, true, "0.0"},
  {kGain, 1.0, true, true, "24.0"},
  {kGain, kNaN, false, true, "0.0"},
  {kGain, -kInf, false, true, "0.0"},
  {kMix, 50.4, false, true, "50"},
  {kMix, 50.5, false, true, "51"},
  {kMix, -2.5, false, true, "-3"},
  {kMix, 1e300, false, true, "2147483647"},
  {kOffOn, 0.0, false, true, "Off"},
  {kOffOn, 1.0, false, true, "On"},
  {kOffOn, 1.0, false, false, "1"},
  {kOffOn, 0.6, true, true, "On"},
  {kNegate, 3.0, false, true, "-3"},
  {kNegate, 0.0, false, true, "0"},
  {kSigned, 0.0, false, true, "0.0"},
  {kSigned, 1.5, false, true, "+1.5"},
  {kSigned, -1.5, false, true, "-1.5"},
  {kScaled, 0.5, false, true, "3.0"},
  {kScaled, -1.0, false, true, "-inf "},
  {kScaled, -0.5, false, true, "-30.0"},
  {kMapped, 0.5, false, true, "15.0"},
  {kWide, 1234.5678, false, true, "1234.57"},
  // Precision 0 comes before the sign and the display mode, the sign before
  // the display mode; a zero falls through to the mode.
  {kSignedInt, 3.0, false, true, "3"},
  {kSignedInt, -1.0, false, true, "-1"},
  {kSignedScaled, 0.5, false, true, "+0.5"},
  {kSignedScaled, -1.0, false, true, "-1.0"},
  {kSignedScaled, 0.0, false, true, "0.0"},
};

TEST(IParamGetDisplay, Table)
{
  for (const DisplayCase& c : kDisplay)
  {
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " value " + std::to_string(c.value));
    IParam p;
    Make(p, c.kind);
    // Starting from "stale" proves GetDisplay replaces the text rather than appending to it.
    std::string text = "stale";
    p.GetDisplay(c.value, c.normalized, text, c.withDisplayText);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(IParamGetDisplay, EmptyDisplayTextEndsTheSearch)
{
  IParam p;
  p.InitEnum("e", 0, 3);
  // The empty text is registered first for value 1, and the lookup stops there. "one" is never
  // reached, so the number is shown.
  p.SetDisplayText(1, "");
  p.SetDisplayText(1, "one");
  std::string text;
  p.GetDisplay(1.0, false, text);
  EXPECT_EQ(text, "1");
}

TEST(IParamGetDisplay, DisplayFunctionTextIsLimited)
{
  IParam p;
  p.InitDouble("f", 0.0, 0.0, 1.0, 0.1, "", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom,
               [](double v, std::string& text) { text = std::string(40, 'x') + std::to_string(v); });
  std::string text;
  p.GetDisplay(0.5, false, text);
  EXPECT_EQ(text, std::string(32, 'x'));
}

TEST(IParamGetDisplay, IndependentOfTheHostsNumericLocale)
{
  // Under a comma-decimal locale, output still uses a dot. Parsing stops at a comma, so "-3,5"
  // gives -3.
  ScopedCommaLocale locale;
  if (!locale.Active())
    GTEST_SKIP() << "no German locale could be built";
  IParam p;
  Make(p, kGain);
  std::string text;
  p.GetDisplay(-3.5, false, text);
  EXPECT_EQ(text, "-3.5");
  EXPECT_DOUBLE_EQ(p.StringToValue("-3.5"), -3.5);
  EXPECT_DOUBLE_EQ(p.StringToValue("-3,5"), -3.0);
}

struct PrecisionCase
{
  double step;
  int precision;
};

TEST(IParamInitDouble, PrecisionFollowsTheStep)
{
  // Short decimal steps give their digit count: 0.5 gives 1 and 0.25 gives 2. A step with no short
  // decimal form, 1/3, gives 6, and whole steps give 0.
  const PrecisionCase cases[] = {{1.0, 0}, {0.1, 1}, {0.01, 2}, {0.001, 3}, {0.5, 1}, {0.25, 2}, {1.0 / 3.0, 6}, {2.0, 0}};
  for (const PrecisionCase& c : cases)
  {
    SCOPED_TRACE(c.step);
    IParam p;
    p.InitDouble("p", 0.0, 0.0, 10.0, c.step);
    EXPECT_EQ(p.GetDisplayPrecision(), c.precision);
  }
}

TEST(IParamInitDouble, RangeDefaultsAndNames)
{
  IParam fresh;
  EXPECT_EQ(fresh.Type(), IParam::kTypeNone);
  EXPECT_EQ(fresh.Unit(), IParam::kUnitCustom);
  EXPECT_TRUE(fresh.GetPresetParam());
  EXPECT_FALSE(fresh.GetPresetExcluded());
  EXPECT_EQ(fresh.GetDisplayMode(), IParam::kDisplayPlain);

  IParam p;
  // A zero-width range (min 0, max 0) leaves the maximum at 1, and the name is cut to its first 31
  // bytes.
  p.InitDouble("a name that is far longer than thirty-one bytes", 0.0, 0.0, 0.0, 1.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(std::string(p.GetName()), std::string("a name that is far longer than ").substr(0, 31));
  EXPECT_EQ(p.Type(), IParam::kTypeDouble);

  IParam e;
  // Three texts give a range of 0 .. 2, so the default of 1 is 0.5 when normalized.
  e.InitEnum("Activity state", 1, {"Capture", "Idle", "Processing"}, "", 0, "Processing");
  EXPECT_EQ(e.Type(), IParam::kTypeEnum);
  EXPECT_EQ(e.GetMax(), 2.0);
  EXPECT_TRUE(e.GetStepped());
  EXPECT_EQ(e.Value(), 1.0);
  EXPECT_EQ(e.NDisplayTexts(), 3);
  EXPECT_DOUBLE_EQ(e.GetDefault(true), 0.5);
  EXPECT_STREQ(e.GetGroup(), "Processing");
}

TEST(IParamSet, SteppedValueAndPreviousValue)
{
  IParam p;
  // With the stepped flag and step 0.1, 5.04 lands on 5.0 and -3 is clamped to 0. GetPrevValue
  // holds the value from before the last Set.
  p.InitDouble("p", 1.0, 0.0, 10.0, 0.1, "", IParam::kFlagStepped);
  p.Set(5.04);
  EXPECT_DOUBLE_EQ(p.Value(), 5.0);
  EXPECT_DOUBLE_EQ(p.GetPrevValue(), 1.0);
  p.Set(-3.0);
  EXPECT_DOUBLE_EQ(p.Value(), 0.0);
  EXPECT_DOUBLE_EQ(p.GetPrevValue(), 5.0);
}

TEST(IParamSet, NonFiniteValuesGiveTheDefault)
{
  IParam p;
  p.InitDouble("Mix", 100.0, 0.0, 100.0, 1.0);
  for (double v : {kNaN, kInf, -kInf})
  {
    // Setting 20 before each non-finite value proves the 100 comes from the default, not from the
    // previous value.
    p.Set(20.0);
    p.Set(v);
    EXPECT_EQ(p.Value(), 100.0);
    EXPECT_DOUBLE_EQ(p.ToNormalized(v), 1.0);
    EXPECT_EQ(p.FromNormalized(v), 100.0);
  }
}

TEST(IParamNormalized, RoundTripAndClipping)
{
  IParam p;
  Make(p, kGain);
  // On -24 .. 24, 0 normalizes to 0.5 and 0.75 maps back to 12. Inputs outside either range are
  // clipped to the ends.
  EXPECT_DOUBLE_EQ(p.ToNormalized(-24.0), 0.0);
  EXPECT_DOUBLE_EQ(p.ToNormalized(0.0), 0.5);
  EXPECT_DOUBLE_EQ(p.ToNormalized(100.0), 1.0);
  EXPECT_DOUBLE_EQ(p.FromNormalized(0.75), 12.0);
  EXPECT_DOUBLE_EQ(p.FromNormalized(2.0), 24.0);
  p.SetNormalized(0.25);
  EXPECT_DOUBLE_EQ(p.Value(), -12.0);
}

} // namespace
