#pragma once
// The few parameter operations the framework itself needs, kept in one place.
// Any thread: they read and write the parameter's atomics only.

class IParam;

// Constructs a parameter with its construction defaults.
IParam* NewParam();
void DeleteParam(IParam* param);

struct ParamDeleter
{
  void operator()(IParam* param) const { DeleteParam(param); }
};

// The current plain value and its normalised form.
double ParamValue(const IParam& param);
double ParamNormalizedValue(const IParam& param);
// Normalised value of `plain` for this parameter, in [0, 1].
double ParamToNormalized(const IParam& param, double plain);
// Sets the parameter from a normalised value (clamped to its range).
void ParamSetNormalized(IParam& param, double normalized);
// Sets the plain value (constrained by the parameter).
void ParamSet(IParam& param, double plain);
