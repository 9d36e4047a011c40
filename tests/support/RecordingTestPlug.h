#pragma once
// A small plug-in for the format wrapper tests: three parameters, output twice
// the input, and counters of what the wrapper made it do. Each wrapper's test
// derives from it for the parameter changes, resets and state it records.

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/IPlugAPIBase.h"
#include "parameters/IParam.h"

// One OnParamChange as the plug-in saw it.
struct SCall
{
  int mIdx;
  int mSource;
  double mValue;
  bool operator==(const SCall&) const = default;
};

class CRecordingTestPlug : public IPlugAPIBase
{
public:
  CRecordingTestPlug(const IPlugConfig& config, EAPI api, const char* gainName, const char* gainUnit)
    : IPlugAPIBase(config, api)
  {
    GetParam(0)->InitDouble(gainName, 0.0, -24.0, 24.0, 0.1, gainUnit);
    GetParam(1)->InitEnum("Mode", 1, {"Capture", "Idle", "Processing"});
    GetParam(2)->InitDouble("Scale", 1.0, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate);
  }

  int LookUpHostId(const char* name) const override
  {
    const std::string text(name);
    if (text.find("FL Studio") != std::string::npos)
      return 7;
    return 1;
  }

  void OnIdle() override { ++mIdles; }

  void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override
  {
    ++mBlocks;
    mLargestBlock = std::max(mLargestBlock, nFrames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] = 2.0 * inputs[c][i];
  }

  std::vector<SCall> mCalls;
  int mBlocks = 0;
  int mLargestBlock = 0;
  int mResets = 0;
  int mIdles = 0;
};
