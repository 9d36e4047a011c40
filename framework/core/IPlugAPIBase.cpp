/*
 * Implements the plug-in base's side of the exchange with the host. Every notice to the host goes
 * through the atomically held adapter and is dropped while none is attached. Values from the host
 * or the editor are stored in the parameter first and only then reported or passed to
 * OnParamChange. Parameters that cannot be automated are shielded from host writes and host
 * gestures.
 */
#include "framework/core/IPlugAPIBase.h"

IPlugAPIBase::IPlugAPIBase(const IPlugConfig& config, EAPI api)
  : IPluginBase(config)
  , IPlugProcessor(config)
  , mAPI(api)
{
}

IPlugAPIBase::~IPlugAPIBase() = default;

const char* IPlugAPIBase::GetAPIString() const
{
  // kAPITest, like any value outside the enum, falls through to "Test".
  switch (mAPI)
  {
  case kAPIVST2: return "VST2";
  case kAPIVST3: return "VST3";
  case kAPIAAX: return "AAX";
  case kAPITest: break;
  }
  return "Test";
}

int IPlugAPIBase::LookUpHostId(const char*) const
{
  return kHostUnknown;
}

bool IPlugAPIBase::HostMayWrite(int paramIdx) const
{
  const IParam* param = GetParam(paramIdx);
  return param && param->GetCanAutomate();
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  // This reports the value the parameter holds after SetNormalized, so an input it clamps reaches
  // the host clamped.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
}

void IPlugAPIBase::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (IHostAdapter* adapter = Adapter()) adapter->InformHostOfParamChange(paramIdx, normalizedValue);
}

void IPlugAPIBase::BeginInformHostOfParamChange(int paramIdx)
{
  if (IHostAdapter* adapter = Adapter()) adapter->BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChange(int paramIdx)
{
  if (IHostAdapter* adapter = Adapter()) adapter->EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::InformHostOfPresetChange()
{
  if (IHostAdapter* adapter = Adapter()) adapter->InformHostOfPresetChange();
}

double IPlugAPIBase::GetStateValue(int paramIdx) const
{
  const IParam* param = GetParam(paramIdx);
  if (!param) return 0.0;
  double normalized = 0.0;
  const IHostAdapter* adapter = Adapter();
  // For example, a not-taken host value of 1.5 fails the range test, so the parameter's own
  // Value() is saved instead.
  if (adapter && HostMayWrite(paramIdx) && adapter->GetHostValueNotTaken(paramIdx, normalized) &&
      normalized >= 0.0 && normalized <= 1.0)
    return param->FromNormalized(normalized);
  return param->Value();
}

void IPlugAPIBase::SetLatency(int samples)
{
  // The latency is stored before the notice, so an adapter that reads it back sees the new value.
  IPlugProcessor::SetLatency(samples);
  if (IHostAdapter* adapter = Adapter()) adapter->InformHostOfLatencyChange(samples);
}

bool IPlugAPIBase::EditorResizeFromUI(int width, int height)
{
  IHostAdapter* adapter = Adapter();
  return adapter && adapter->EditorResizeFromUI(width, height);
}

void IPlugAPIBase::SetHost(const char* hostName, int version)
{
  // Only the first identification counts; a null name is looked up as an empty string.
  if (GetHost() != kHostUninit) return;
  SetHostId(LookUpHostId(hostName ? hostName : ""), version);
}

void IPlugAPIBase::SetHostId(int hostId, int version)
{
  mHostVersion.store(version, std::memory_order_relaxed);
  mHost.store(hostId, std::memory_order_relaxed);
}

bool IPlugAPIBase::SetParameterValueFromHost(int paramIdx, double normalizedValue, int sampleOffset)
{
  IParam* param = GetParam(paramIdx);
  // The write is rejected before storing, so a read-only parameter keeps the plug-in's value and
  // OnParamChange is not called.
  if (!param || !HostMayWrite(paramIdx)) return false;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kHost, sampleOffset);
  return true;
}

void IPlugAPIBase::SetParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  // The host is informed first and the hook runs after it, both once the value is stored.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, kUI, -1);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  // This replaces the delegate's default, so editor changes also reach the host.
  SetParameterValueFromUI(paramIdx, normalizedValue);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  const IParam* param = GetParam(paramIdx);
  // A parameter the host may not automate gets no gesture; its value still reaches the host as an
  // update.
  if (param && param->GetCanAutomate()) BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  const IParam* param = GetParam(paramIdx);
  if (param && param->GetCanAutomate()) EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::OnTimer()
{
  // Parked values are delivered before OnIdle, so the hook runs with the editor already showing
  // them.
  FlushParkedDelegateValues();
  OnIdle();
}
