#include "framework/core/ParamAccess.h"

#if __has_include("parameters/IParam.h")
#include "parameters/IParam.h"

#include <algorithm>

IParam* NewParam() { return new IParam(); }
void DeleteParam(IParam* param) { delete param; }
double ParamValue(const IParam& param) { return param.Value(); }
double ParamNormalizedValue(const IParam& param) { return param.ToNormalized(param.Value()); }
double ParamToNormalized(const IParam& param, double plain) { return param.ToNormalized(plain); }
void ParamSetNormalized(IParam& param, double normalized)
{
  param.Set(param.FromNormalized(std::clamp(normalized, 0.0, 1.0)));
}
void ParamSet(IParam& param, double plain) { param.Set(plain); }

#else
// Until the parameter class is part of the build the framework creates no
// parameters, so none of these is reached.
IParam* NewParam() { return nullptr; }
void DeleteParam(IParam*) {}
double ParamValue(const IParam&) { return 0.0; }
double ParamNormalizedValue(const IParam&) { return 0.0; }
double ParamToNormalized(const IParam&, double) { return 0.0; }
void ParamSetNormalized(IParam&, double) {}
void ParamSet(IParam&, double) {}
#endif
