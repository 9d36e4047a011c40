/*
 * Holds one parameter's range, step, default and current value, and converts between plain values,
 * normalised 0..1 values and display text. InitEnum calls InitInt, which calls InitDouble, and
 * each sets the type only while it is still kTypeNone, so the outermost call's type stays.
 * Constrain is the gate that every stored value passes through. The Shape maps normalised values
 * both ways, and GetDisplay and StringToValue apply flags and display mode in mirrored order.
 */
#include "parameters/IParam.h"

#include "parameters/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace
{
// Length of at most maxBytes bytes of text that does not end inside a UTF-8
// sequence.
size_t CutLength(const char* text, size_t maxBytes)
{
  size_t len = std::strlen(text);
  if (len <= maxBytes)
    return len;
  len = maxBytes;
  // Stepping back over continuation bytes (10xxxxxx) leaves len on a lead byte, so the cut falls
  // just before a sequence that would have been split; text[len] exists because len < strlen here.
  while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
    --len;
  return len;
}

void LimitDisplay(std::string& text)
{
  // Allows kMaxDisplayLen bytes, one more than a stored display text holds, since a std::string
  // needs no terminator slot.
  text.resize(CutLength(text.c_str(), IParam::kMaxDisplayLen));
}
} // namespace

double IParam::ShapeLinear::NormalizedToValue(double x, const IParam& param) const
{
  return param.GetMin() + x * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double v, const IParam& param) const
{
  const double range = param.GetMax() - param.GetMin();
  // A zero or negative range gives 0 instead of a division by zero.
  return range > 0.0 ? (v - param.GetMin()) / range : 0.0;
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::CopyName(char (&dest)[kMaxNameLen], const char* src)
{
  const char* text = src ? src : "";
  // At most 31 bytes, leaving room for the terminator; a null source gives an empty name.
  const size_t len = CutLength(text, kMaxNameLen - 1);
  std::memcpy(dest, text, len);
  dest[len] = '\0';
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc)
{
  if (mType == kTypeNone)
    mType = kTypeDouble;

  CopyName(mName, name);
  CopyName(mLabel, label);
  CopyName(mParamGroup, group);

  mMin = minVal;
  // Keeps max at least one step above min: min 0, max 0, step 1 gives max 1.
  mMax = std::max(maxVal, minVal + step);
  mStep = step;
  mDefault = std::isfinite(defaultVal) ? defaultVal : minVal;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunction = std::move(displayFunc);

  // Runs after min, max, step and flags are set, since Constrain reads all four; whatever was
  // stored before becomes the previous value.
  Set(mDefault);

  mDisplayPrecision = 0;
  // Counts the decimals the step needs: step 0.5 has a fraction (1), then 5 is whole, so one
  // decimal; a whole step or step 0 gives 0 and integer display.
  for (double s = step; mDisplayPrecision < kMaxDisplayPrecision; s *= 10.0)
  {
    double whole = 0.0;
    if (!(std::fabs(std::modf(s, &whole)) > 0.0))
      break;
    ++mDisplayPrecision;
  }

  mShape.reset(shape.Clone());
  mShape->Init(*this);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                     const char* group)
{
  if (mType == kTypeNone)
    mType = kTypeInt;
  // Integers are doubles with step 1 and the stepped flag, so Constrain rounds them to whole
  // numbers.
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
             kUnitCustom, nullptr);
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label, int flags,
                      const char* group, const char* listItems, ...)
{
  if (mType == kTypeNone)
    mType = kTypeEnum;
  InitInt(name, defaultVal, 0, nEnums - 1, label, flags | kFlagStepped, group);
  if (!listItems || nEnums < 1)
    return;
  // Entries take the values 0..nEnums-1 in order; va_arg cannot tell how many arguments came, so
  // the caller must pass exactly nEnums - 1 more.
  SetDisplayText(0, listItems);
  va_list args;
  va_start(args, listItems);
  for (int i = 1; i < nEnums; ++i)
    SetDisplayText(i, va_arg(args, const char*));
  va_end(args);
}

void IParam::InitEnum(const char* name, int defaultVal, std::initializer_list<const char*> items,
                      const char* label, int flags, const char* group)
{
  if (mType == kTypeNone)
    mType = kTypeEnum;
  // An empty list gives max -1, which InitDouble raises to min + step, so the range becomes 0..1.
  InitInt(name, defaultVal, 0, static_cast<int>(items.size()) - 1, label, flags | kFlagStepped, group);
  int i = 0;
  for (const char* item : items)
    SetDisplayText(i++, item);
}

void IParam::SetDisplayText(double value, const char* text)
{
  DisplayText entry{value, {}};
  const char* src = text ? text : "";
  // A null text is stored as empty, which GetDisplay treats as no entry.
  const size_t len = CutLength(src, kMaxDisplayLen - 1);
  std::memcpy(entry.mText, src, len);
  entry.mText[len] = '\0';
  mDisplayTexts.push_back(entry);
}

void IParam::SetDisplayMode(int mode, double low, double high, double infThreshold)
{
  mDisplayMode = mode;
  mDisplayLow = low;
  mDisplayHigh = high;
  mInfThreshold = infThreshold;
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const
{
  if (idx < 0 || idx >= NDisplayTexts())
    return nullptr;
  if (value)
    *value = mDisplayTexts[static_cast<size_t>(idx)].mValue;
  return mDisplayTexts[static_cast<size_t>(idx)].mText;
}

double IParam::Constrain(double value) const noexcept
{
  double v = std::isfinite(value) ? value : mDefault;
  if ((mFlags & kFlagStepped) && mStep > 0.0)
    v = std::round(v / mStep) * mStep;
  if (v < mMin)
    v = mMin;
  if (v > mMax)
    v = mMax;
  return v;
}

void IParam::Set(double value) noexcept
{
  // Two separate relaxed stores: another thread may see the new previous value beside the old
  // value.
  mPrevValue.store(mValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mValue.store(Constrain(value), std::memory_order_relaxed);
}

double IParam::ToNormalized(double value) const noexcept
{
  const double x = mShape->ValueToNormalized(Constrain(value), *this);
  // Also turns a NaN from the shape into 0, since the comparison fails for NaN.
  if (!(x > 0.0))
    return 0.0;
  return x < 1.0 ? x : 1.0;
}

double IParam::FromNormalized(double normalized) const noexcept
{
  double x = std::isfinite(normalized) ? normalized : GetDefault(true);
  x = std::clamp(x, 0.0, 1.0);
  return Constrain(mShape->NormalizedToValue(x, *this));
}

double IParam::GetDefault(bool normalized) const noexcept
{
  return normalized ? ToNormalized(mDefault) : mDefault;
}

void IParam::GetDisplay(double value, bool normalized, std::string& text, bool withDisplayText) const
{
  // A normalised input is not clamped to 0..1 here; Constrain clamps the shape's result instead.
  double v = normalized ? Constrain(mShape->NormalizedToValue(value, *this)) : value;
  if (!std::isfinite(v))
    v = mDefault;

  if (mDisplayFunction)
  {
    text.clear();
    mDisplayFunction(v, text);
    LimitDisplay(text);
    return;
  }

  if (withDisplayText)
  {
    for (const DisplayText& entry : mDisplayTexts)
    {
      // Exact equality, first entry wins; an entry with empty text ends the search and the value
      // is shown as a number.
      if (entry.mValue != v)
        continue;
      if (entry.mText[0] == '\0')
        break;
      text = entry.mText;
      return;
    }
  }

  if (mFlags & kFlagNegateDisplay)
    v = -v;
  if (v == 0.0)
    v = 0.0; // no "-0"

  if (mDisplayPrecision == 0)
  {
    const double r = std::round(v);
    // Saturates before the cast, since converting an out-of-range double to int is undefined.
    const int i = r >= INT_MAX ? INT_MAX : (r <= INT_MIN ? INT_MIN : static_cast<int>(r));
    text = std::to_string(i);
    return;
  }

  if ((mFlags & kFlagSignDisplay) && v != 0.0)
  {
    text = FormatFixed(v, mDisplayPrecision, true);
    LimitDisplay(text);
    return;
  }

  double shown = v;
  if (mDisplayMode == kDisplayScaled)
  {
    if (v > 0.0)
    {
      shown = std::fabs(mDisplayHigh) * v;
    }
    else
    {
      shown = std::fabs(mDisplayLow) * v;
      // With the default threshold -1 and low 60, v -0.5 gives -30, not above -1, so "-inf "; v
      // -0.01 gives -0.6 and is formatted.
      if (!(shown > mInfThreshold))
      {
        text = "-inf ";
        return;
      }
    }
  }
  else if (mDisplayMode == kDisplayMapped)
  {
    shown = (mDisplayHigh - mDisplayLow) * v + mDisplayLow;
  }
  text = FormatFixed(shown, mDisplayPrecision);
  LimitDisplay(text);
}

double IParam::StringToValue(const char* text) const
{
  const char* typed = text ? text : "";
  for (const DisplayText& entry : mDisplayTexts)
    if (std::strcmp(entry.mText, typed) == 0)
      return entry.mValue;

  // Display texts were tried first for every type; a bool or enum with no match reads as 0.
  if (mType == kTypeBool || mType == kTypeEnum)
    return 0.0;

  std::string copy(typed);
  // Only the first k, or without one the first K, becomes the point: "2k" reads as "2." and gives
  // 2000.
  size_t k = copy.find('k');
  if (k == std::string::npos)
    k = copy.find('K');
  if (k != std::string::npos)
    copy[k] = '.';

  double v = 0.0;
  // A rejected number gives the default; text with no number leaves v at 0, and text after the
  // number is ignored, so "12 dB" reads as 12.
  if (ReadDecimal(copy.c_str(), v) == ENumberRead::kRejected)
    return Constrain(mDefault);
  if (k != std::string::npos)
    v *= 1000.0;
  if (mFlags & kFlagNegateDisplay)
    v = -v;

  if (mDisplayMode == kDisplayScaled)
  {
    // The divisor follows the typed value's sign, as in GetDisplay; a zero divisor returns 0
    // without Constrain.
    const double divisor = v > 0.0 ? std::fabs(mDisplayHigh) : std::fabs(mDisplayLow);
    if (!(divisor > 0.0))
      return 0.0;
    v /= divisor;
  }
  else if (mDisplayMode == kDisplayMapped)
  {
    v = (v - mDisplayLow) / (mDisplayHigh - mDisplayLow);
  }
  return Constrain(v);
}

int IParam::GetStepCount() const noexcept
{
  if (!GetStepped() || !(mStep > 0.0))
    return 0;
  const double steps = std::round((mMax - mMin) / mStep);
  // Counts outside 1..2^24-1 give 0; an enumeration of three items gives (2 - 0) / 1 = 2.
  return steps >= 1.0 && steps < double(1 << 24) ? static_cast<int>(steps) : 0;
}
