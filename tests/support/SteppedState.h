#pragma once
// States a host may hold that step between the first fingerprint band and the
// rest: band 0 at `bandZero`, every other band at 1.0 (all finite, all within
// what the state readers accept), in "Processing" with the given AD mode.
// Written by the plug-in's own state writer.

#include "framework/core/IByteChunk.h"
#include "plugin/Velmora3.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace stepped_state {

// The bare state chunk, as the AAX chunk and after the formats' framing.
inline IByteChunk SteppedStateChunk(double bandZero, int adMode)
{
  Velmora3 plug(kAPITest);
  plug.GetParam(kParamADMode)->Set(adMode);
  plug.OnParamChange(kParamADMode, kUI, -1);
  plug.GetParam(kParamActivityState)->Set(kActivityProcessing);
  plug.OnParamChange(kParamActivityState, kUI, -1);
  plug.DSP().EditCurves([bandZero](SCurveSet& c) {
    for (double& m : c.mCaptureCurve.mMag)
      m = 1.0;
    c.mCaptureCurve.mMag[0] = bandZero;
    c.mCaptureValid = true;
    return 0;
  });
  IByteChunk chunk;
  plug.SerializeState(chunk);
  return chunk;
}

inline std::vector<uint8_t> Bytes(const IByteChunk& chunk)
{
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

// Band 0 this many dB below the others: 40 to 140 dB in steps of 10.
inline std::vector<double> StepsDB()
{
  std::vector<double> steps;
  for (int k = 40; k <= 140; k += 10)
    steps.push_back(k);
  return steps;
}

inline double BandZero(double stepDB)
{
  return std::pow(10.0, -stepDB / 20.0);
}

} // namespace stepped_state
