#pragma once
// One plug-in parameter: plain value, range and step, display and typed-text
// conversions, and the two flags that preset loading reads.
//
// Threads: the Init operations, SetDisplayText and the display-mode and preset
// setters run once while the owning plug-in is built, before other threads see
// the parameter. Every other operation may then run on any thread. Set, Value,
// GetPrevValue, Constrain and the normalised conversions allocate nothing and
// suit the audio thread; GetDisplay and StringToValue build a std::string each.
// The value and the previous value are atomics each on their own; the pair is
// not updated as one unit.

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class IParam
{
public:
  enum EParamType : int
  {
    kTypeNone = 0,
    kTypeBool = 1,
    kTypeInt = 2,
    kTypeEnum = 3,
    kTypeDouble = 4,
  };

  enum EParamUnit : int
  {
    kUnitCustom = 21,
  };

  // Bits of mFlags; other bits pass through unchanged.
  enum EFlags : int
  {
    kNoFlags = 0,
    kFlagCannotAutomate = 1,
    kFlagStepped = 2,
    kFlagNegateDisplay = 4,
    kFlagSignDisplay = 8,
  };

  enum EDisplayMode : int
  {
    kDisplayPlain = 0,
    kDisplayScaled = 1,
    kDisplayMapped = 2,
  };

  static constexpr int kMaxNameLen = 32;     // name, label and group, terminator included
  static constexpr int kMaxDisplayLen = 32;  // display texts, characters
  static constexpr int kMaxDisplayPrecision = 6;

  // Writes the display text of a plain value.
  using DisplayFunc = std::function<void(double value, std::string& text)>;

  // Mapping between normalised (0..1) and plain values.
  class Shape
  {
  public:
    virtual ~Shape() = default;
    virtual Shape* Clone() const = 0;
    virtual void Init(const IParam& param) { (void)param; }
    virtual int GetDisplayType() const = 0;
    virtual double NormalizedToValue(double x, const IParam& param) const = 0;
    virtual double ValueToNormalized(double v, const IParam& param) const = 0;
  };

  class ShapeLinear : public Shape
  {
  public:
    Shape* Clone() const override { return new ShapeLinear(*this); }
    int GetDisplayType() const override { return 0; }
    double NormalizedToValue(double x, const IParam& param) const override;
    double ValueToNormalized(double v, const IParam& param) const override;
  };

  struct DisplayText
  {
    double mValue;
    char mText[kMaxDisplayLen];
  };

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;
  ~IParam() = default;

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               int flags = 0, const char* group = "");
  // `listItems` and the arguments after it are nEnums texts (const char*), or
  // listItems is null and no display texts are added.
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "", int flags = 0,
                const char* group = "", const char* listItems = nullptr, ...);
  void InitEnum(const char* name, int defaultVal, std::initializer_list<const char*> items,
                const char* label = "", int flags = 0, const char* group = "");

  // Appends a (value, text) entry; texts longer than 31 bytes are cut.
  void SetDisplayText(double value, const char* text);
  // Display mode fields; this plug-in keeps the construction defaults.
  void SetDisplayMode(int mode, double low, double high, double infThreshold);
  void SetPresetParam(bool presetParam) { mPresetParam = presetParam; }
  void SetPresetExcluded(bool excluded) { mPresetExcluded = excluded; }

  // Stores Constrain(value); the value it replaces becomes the previous value.
  void Set(double value) noexcept;
  void SetNormalized(double normalized) noexcept { Set(FromNormalized(normalized)); }

  double Value() const noexcept { return mValue.load(std::memory_order_relaxed); }
  double GetPrevValue() const noexcept { return mPrevValue.load(std::memory_order_relaxed); }
  double GetNormalized() const noexcept { return ToNormalized(Value()); }

  // Step rounding (when stepped) and clamping to [min, max]; a non-finite value
  // gives the default.
  double Constrain(double value) const noexcept;
  double ToNormalized(double value) const noexcept;
  double FromNormalized(double normalized) const noexcept;
  double GetDefault(bool normalized = false) const noexcept;

  // The text shown for a value (at most kMaxDisplayLen characters).
  void GetDisplay(double value, bool normalized, std::string& text, bool withDisplayText = true) const;
  void GetDisplay(std::string& text, bool withDisplayText = true) const
  {
    GetDisplay(Value(), false, text, withDisplayText);
  }
  // The plain value for typed text; "k" or "K" stands for the decimal point
  // and multiplies by 1000 ("1k5" is 1500).
  double StringToValue(const char* text) const;

  EParamType Type() const { return static_cast<EParamType>(mType); }
  int Unit() const { return mUnit; }
  const char* GetName() const { return mName; }
  const char* GetLabel() const { return mLabel; }
  const char* GetGroup() const { return mParamGroup; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return !(mFlags & kFlagCannotAutomate); }
  bool GetStepped() const { return mFlags & kFlagStepped; }
  // Steps from min to max of a stepped parameter (an enumeration of n
  // entries has n - 1); 0 for a continuous one.
  int GetStepCount() const noexcept;
  int GetDisplayMode() const { return mDisplayMode; }
  bool GetPresetParam() const { return mPresetParam; }
  bool GetPresetExcluded() const { return mPresetExcluded; }
  const Shape& GetShape() const { return *mShape; }
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // The entry's text, or null when idx is out of range; `value` receives its value.
  const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;

private:
  static void CopyName(char (&dest)[kMaxNameLen], const char* src);

  int mType = kTypeNone;
  int mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  std::atomic<double> mPrevValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  int mDisplayMode = kDisplayPlain;
  double mDisplayLow = 0.0;
  double mDisplayHigh = 1.0;
  double mInfThreshold = -1.0;
  bool mPresetParam = true;
  bool mPresetExcluded = false;
  char mName[kMaxNameLen] = {};
  char mLabel[kMaxNameLen] = {};
  char mParamGroup[kMaxNameLen] = {};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  std::vector<DisplayText> mDisplayTexts;
};
