// The edit-controller side of the wrapper: the plug-in's parameters as VST3
// parameters, and the bypass switch. Host main thread.
#include <cmath>
#include <string>

#include "framework/vst3/IPlugVST3.h"
#include "framework/vst3/VST3Strings.h"
#include "parameters/IParam.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace velmora::vst3 {

using namespace Steinberg;

namespace {

// The bypass switch uses this text for both its title and its short title. It is listed after all
// of the plug-in's own parameters.
constexpr const char* kBypassTitle = "Bypass";

} // namespace

// IDs 0 to NParams()-1 are the plug-in's parameter indices. Any ID at or above NParams() gives
// null, so callers test kBypassParamID before calling this.
const IParam* IPlugVST3::ParamForID(Vst::ParamID id) const
{
  return id < static_cast<Vst::ParamID>(mPlug->NParams()) ? mPlug->GetParam(static_cast<int>(id)) : nullptr;
}

int32 PLUGIN_API IPlugVST3::getParameterCount()
{
  // One slot more than the plug-in has, for the bypass switch. With 10 parameters the host sees
  // 11, and index 10 is the bypass.
  return mPlug->NParams() + 1;
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
  if (paramIndex < 0 || paramIndex >= getParameterCount())
    return kInvalidArgument;
  // Clearing the struct first means the `|=` on flags below starts from zero, and any string not
  // filled stays empty.
  info = {};
  info.unitId = Vst::kRootUnitId;
  if (paramIndex == mPlug->NParams())
  {
    info.id = kBypassParamID;
    UTF8ToField(kBypassTitle, info.title, 128);
    UTF8ToField(kBypassTitle, info.shortTitle, 128);
    // One step together with kIsList gives two states. getParamStringByValue names them "Off"
    // below 0.5 and "On" from 0.5 up.
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsList;
    return kResultOk;
  }
  const IParam* param = mPlug->GetParam(paramIndex);
  if (!param)
    return kInvalidArgument;
  // The index is also the ID, so ParamForID can map the ID straight back to the parameter.
  info.id = static_cast<Vst::ParamID>(paramIndex);
  UTF8ToField(param->GetName(), info.title, 128);
  UTF8ToField(param->GetName(), info.shortTitle, 128);
  UTF8ToField(param->GetLabel(), info.units, 128);
  info.stepCount = param->GetStepCount();
  info.defaultNormalizedValue = param->GetDefault(true);
  // Only parameters the host may write are offered for automation. All others are reported as
  // read-only.
  info.flags |= mPlug->HostMayWrite(paramIndex) ? Vst::ParameterInfo::kCanAutomate : Vst::ParameterInfo::kIsReadOnly;
  if (param->Type() == IParam::kTypeEnum)
    info.flags |= Vst::ParameterInfo::kIsList;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                    Vst::String128 string)
{
  if (!string)
    return kInvalidArgument;
  try
  {
    if (id == kBypassParamID)
    {
      UTF8ToField(valueNormalized >= 0.5 ? "On" : "Off", string, 128);
      return kResultOk;
    }
    const IParam* param = ParamForID(id);
    if (!param)
      return kInvalidArgument;
    std::string text;
    param->GetDisplay(valueNormalized, true, text);
    UTF8ToField(text.c_str(), string, 128);
    return kResultOk;
  }
  catch (...)
  {
    // An exception, for example from the string allocation, is turned into a result code, because
    // nothing may leave this host call.
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                    Vst::ParamValue& valueNormalized)
{
  if (!string)
    return kInvalidArgument;
  try
  {
    const std::string text = FieldToUTF8(string, 128);
    if (id == kBypassParamID)
    {
      // Only the exact texts "On" and "1" switch bypass on. Anything else, including "on", gives
      // 0.
      valueNormalized = text == "On" || text == "1" ? 1.0 : 0.0;
      return kResultOk;
    }
    const IParam* param = ParamForID(id);
    if (!param)
      return kInvalidArgument;
    // The text is parsed to a plain value first and then mapped to 0..1 by the parameter.
    valueNormalized = param->ToNormalized(param->StringToValue(text.c_str()));
    return kResultOk;
  }
  catch (...)
  {
    return kOutOfMemory;
  }
}

Vst::ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
  if (const IParam* param = ParamForID(id))
    return param->FromNormalized(valueNormalized);
  // IDs that match no parameter, the bypass among them, come back unchanged.
  return valueNormalized;
}

Vst::ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue)
{
  if (const IParam* param = ParamForID(id))
    return param->ToNormalized(plainValue);
  return plainValue;
}

Vst::ParamValue PLUGIN_API IPlugVST3::getParamNormalized(Vst::ParamID id)
{
  if (id == kBypassParamID)
    return mControllerBypass.load(std::memory_order_relaxed);
  const IParam* param = ParamForID(id);
  if (!param)
    return 0.0;
  // Only the plug-in writes a read-only parameter: its value is the truth.
  if (!mPlug->HostMayWrite(static_cast<int>(id)))
    return param->GetNormalized();
  // For a host-writable parameter this is the host's last value as stored by setParamNormalized,
  // even before process() has delivered it.
  return mControllerValues[id].load(std::memory_order_relaxed);
}

// The negated range test also rejects NaN, since every comparison with NaN is false. Read-only
// parameters get kResultFalse and nothing is stored.
tresult PLUGIN_API IPlugVST3::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
  // The controller keeps the host's value; the host's changes reach the
  // plug-in through process(), and here only the editor follows the host's
  // view. Until a block carries it, a save writes this value (getState).
  if (!(value >= 0.0 && value <= 1.0))
    return kInvalidArgument;
  if (id == kBypassParamID)
  {
    mControllerBypass.store(value, std::memory_order_relaxed);
    // The value is stored before the flag is raised. DeliverParameterChanges lowers the flag again
    // once a block carries the bypass.
    mHostBypassNotTaken.store(true, std::memory_order_release);
    return kResultOk;
  }
  if (!ParamForID(id))
    return kInvalidArgument;
  if (!mPlug->HostMayWrite(static_cast<int>(id)))
    return kResultFalse;
  mControllerValues[id].store(value, std::memory_order_relaxed);
  mHostValueNotTaken[id].store(true, std::memory_order_release);
  // The value is passed on to the plug-in side here as well. The audio still takes it only from
  // process().
  mPlug->SendParameterValueFromDelegate(static_cast<int>(id), value, true);
  return kResultOk;
}

} // namespace velmora::vst3
