#pragma once
// Stepped parameters of every range a plug-in may declare, for the tests
// that hold each wrapper's declaration against what hosts do with it.

#include "framework/core/IPlugAPIBase.h"
#include "parameters/IParam.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace parameter_kinds {

struct SParameterKind
{
  enum EType
  {
    kEnum,
    kInt,
    kStepped, // a stepped double
  };
  const char* mName;
  EType mType;
  double mMin;
  double mMax;
  double mStep; // kStepped only
  int mValues;  // how many values the parameter holds
};

// A range over its step that is inexact in binary (0.3 / 0.1 is
// 2.9999999999999996) still has a step to each of its values.
inline const SParameterKind kParameterKinds[] = {
  {"Off/on", SParameterKind::kEnum, 0, 1, 0, 2},     {"Count", SParameterKind::kInt, 1, 5, 0, 5},
  {"Offset", SParameterKind::kInt, -2, 2, 0, 5},     {"Colour", SParameterKind::kEnum, 0, 3, 0, 4},
  {"Pair", SParameterKind::kInt, 3, 4, 0, 2},        {"Wide", SParameterKind::kInt, 0, 40, 0, 41},
  {"Halves", SParameterKind::kStepped, 0, 2, 0.5, 5}, {"Tenths", SParameterKind::kStepped, 0, 0.3, 0.1, 4},
};

inline constexpr int kNumParameterKinds = static_cast<int>(std::size(kParameterKinds));

// Gives `plug`'s first kNumParameterKinds parameters the kinds above.
inline void InitParameterKinds(IPlugAPIBase& plug)
{
  for (int i = 0; i < kNumParameterKinds; ++i)
  {
    const SParameterKind& k = kParameterKinds[i];
    IParam* param = plug.GetParam(i);
    if (k.mType == SParameterKind::kEnum)
      param->InitEnum(k.mName, 0, static_cast<int>(k.mMax) + 1);
    else if (k.mType == SParameterKind::kInt)
      param->InitInt(k.mName, static_cast<int>(k.mMin), static_cast<int>(k.mMin), static_cast<int>(k.mMax));
    else
      param->InitDouble(k.mName, k.mMin, k.mMin, k.mMax, k.mStep, "", IParam::kFlagStepped);
  }
}

// The values of kind `k`, lowest first.
inline std::vector<double> ParameterKindValues(const SParameterKind& k)
{
  std::vector<double> values;
  const double step = k.mType == SParameterKind::kStepped ? k.mStep : 1.0;
  for (int v = 0; v < k.mValues; ++v)
    values.push_back(k.mMin + v * step);
  return values;
}

} // namespace parameter_kinds
