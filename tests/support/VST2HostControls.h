#pragma once
// How VST2 hosts turn a parameter's properties into a control of their own,
// and which raw numbers that control then hands to setParameter. Taken from
// the hosts' own code, not from ours:
//  - Ardour 7 (VSTPlugin::get_parameter_descriptor): the integer range when
//    kVstParameterUsesIntegerMinMax is set, else 0..1; an integer step, else
//    a float step, is used when it is below the range, with
//    1 + ceil(range / step) positions; otherwise a continuous control.
//  - Qtractor 0.9 (qtractorVst2Plugin::Param, qtractorSubject::safeValue):
//    the integer range when kVstParameterUsesIntegerMinMax is set, else 0..1;
//    integer positions when kVstParameterUsesIntStep is set (a stored value
//    is truncated), two positions for a switch, else continuous.
//  - Hosts that keep to 0..1 whatever the properties say (MusE).
// Both Ardour and Qtractor pass their control's value to setParameter as it
// stands, and store what the plug-in reports (getParameter, or the value of
// audioMasterAutomate) as their control's value, which they send again later.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/vst2/VST2Interface.h"

namespace velmora::vst2 {

enum class EHostControlRule
{
  kArdour,
  kQtractor,
  kZeroToOne,
};

inline const char* HostControlRuleName(EHostControlRule rule)
{
  switch (rule)
  {
  case EHostControlRule::kArdour: return "Ardour 7";
  case EHostControlRule::kQtractor: return "Qtractor 0.9";
  case EHostControlRule::kZeroToOne: return "0..1 only";
  }
  return "?";
}

struct SHostControl
{
  float mLower = 0.0f;
  float mUpper = 1.0f;
  // The positions a stepped control offers, lowest first; empty for a
  // continuous control.
  std::vector<float> mPositions;
  bool mTruncates = false; // a stored value is cut to a whole number
  bool mToggled = false;   // a stored value snaps to lower or upper

  // What the host keeps as its control's value when the plug-in reports
  // `value`.
  float Store(float value) const
  {
    if (mToggled)
      return value > 0.5f * (mLower + mUpper) ? mUpper : mLower;
    value = std::clamp(value, mLower, mUpper);
    return mTruncates ? std::trunc(value) : value;
  }

  // Every value the control can send, in order: its positions, or for a
  // continuous control 301 points from lower to upper (finer than any
  // host's drag).
  std::vector<float> Sweep() const
  {
    if (!mPositions.empty())
      return mPositions;
    std::vector<float> values;
    for (int i = 0; i <= 300; ++i)
      values.push_back(mLower + (mUpper - mLower) * static_cast<float>(i) / 300.0f);
    return values;
  }
};

inline SHostControl HostControl(EHostControlRule rule, const VstParameterProperties& props)
{
  SHostControl control;
  if (rule == EHostControlRule::kZeroToOne)
    return control;
  if (props.flags & kVstParameterUsesIntegerMinMax)
  {
    control.mLower = static_cast<float>(props.minInteger);
    control.mUpper = static_cast<float>(props.maxInteger);
  }
  const float range = control.mUpper - control.mLower;
  auto steps = [&](float step) {
    const int count = 1 + static_cast<int>(std::ceil(range / step));
    for (int k = 0; k < count; ++k)
      control.mPositions.push_back(std::min(control.mLower + static_cast<float>(k) * step, control.mUpper));
  };
  if (rule == EHostControlRule::kArdour)
  {
    if ((props.flags & kVstParameterUsesIntStep) && static_cast<float>(props.stepInteger) < range)
      steps(static_cast<float>(props.stepInteger));
    else if ((props.flags & kVstParameterUsesFloatStep) && props.stepFloat > 0.0f && props.stepFloat < range)
      steps(props.stepFloat);
    return control;
  }
  control.mToggled = (props.flags & kVstParameterIsSwitch) != 0;
  control.mTruncates = !control.mToggled && (props.flags & kVstParameterUsesIntStep) != 0;
  if (control.mToggled)
    control.mPositions = {control.mLower, control.mUpper};
  else if (control.mTruncates)
    steps(1.0f);
  return control;
}

// Drives parameter `index` of `effect` as a host with `rule` does, and
// expects its control to reach every value of the parameter, lowest to
// highest (`values` of them; 0 for a continuous parameter): a stepped control
// one value per position; and a value the plug-in holds, stored by the host
// and sent again, to stay what it was. Returns the host's control, so the
// caller can check more at its positions. The host must be allowed to write
// the parameter.
inline SHostControl ExpectHostReachesEveryValue(AEffect* effect, int index, EHostControlRule rule, int values)
{
  VstParameterProperties props{};
  EXPECT_EQ(effect->dispatcher(effect, effGetParameterProperties, index, 0, &props, 0.0f), 1);
  const SHostControl control = HostControl(rule, props);
  auto send = [&](float value) {
    effect->setParameter(effect, index, value);
    return effect->getParameter(effect, index);
  };

  std::vector<float> reached;
  for (const float value : control.Sweep())
    reached.push_back(send(value));
  EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end()));
  EXPECT_EQ(reached.front(), 0.0f);
  EXPECT_EQ(reached.back(), 1.0f);

  std::vector<float> held; // what the plug-in can hold, lowest first
  if (values == 0)
    held = {0.0f, 0.37f, 1.0f};
  for (int k = 0; k < values; ++k)
    held.push_back(static_cast<float>(k) / static_cast<float>(values - 1));
  if (values > 0)
  {
    std::vector<float> distinct = reached;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct, held);
    if (!control.mPositions.empty())
    {
      EXPECT_EQ(reached, held) << "one value per position of the host's control";
    }
  }
  for (const float value : held)
  {
    const float stored = control.Store(send(value));
    EXPECT_FLOAT_EQ(send(stored), value) << "the host stored " << stored;
  }
  return control;
}

} // namespace velmora::vst2
