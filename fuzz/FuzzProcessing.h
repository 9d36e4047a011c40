#pragma once
// What a user would hear after a restore: the DSP settles (a filter designed
// from what was restored is installed), then one block in "Processing" must
// put out finite samples only.
#include "plugin/Velmora3.h"
#include "plugin/Velmora3Config.h"

#include <cmath>
#include <cstdlib>
#include <vector>

inline void CheckProcessesFinite(Velmora3& plug)
{
  constexpr int kFrames = 256;
  plug.DSP().WaitUntilIdle();
  static std::vector<double> inL, inR;
  if (inL.empty())
  {
    uint32_t s = 1;
    for (int i = 0; i < kFrames; ++i)
    {
      s = s * 1664525u + 1013904223u;
      inL.push_back((static_cast<double>(s >> 8) / static_cast<double>(1u << 24) - 0.5) * 1.8);
      inR.push_back(-inL.back());
    }
  }
  std::vector<double> outL(kFrames), outR(kFrames);
  double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};
  SBlockSettings settings;
  settings.mActivityState = kActivityProcessing;
  settings.mGainDB = plug.GetParam(kParamGain)->Value();
  settings.mMixPercent = plug.GetParam(kParamMix)->Value();
  plug.DSP().ProcessBlock(ins, outs, kFrames, settings);
  for (int i = 0; i < kFrames; ++i)
    if (!std::isfinite(outL[static_cast<size_t>(i)]) || !std::isfinite(outR[static_cast<size_t>(i)]))
      std::abort();
}
