// Valid states with hostile curves. The input describes a fingerprint and a
// custom reference as shapes (a level, then floors, steps of up to the
// +-160 dB the correction is limited to, single spikes and monotone ramps),
// an AD mode, a reference mode and a sample rate; the plug-in's own state
// writer turns them into a state chunk, which a second instance restores.
// After one block in "Processing" every output sample is finite, and the
// peak before the clip is bounded by the correction curve: no tap of a
// filter exceeds the largest gain of its spectrum, and the curve between its
// points and beyond them stays within its points' range (the cubic segments
// can overshoot by an eighth of that range).
#include "engine/Reference.h"
#include "framework/core/IByteChunk.h"
#include "fuzz/FuzzDataHome.h"
#include "plugin/Velmora3.h"
#include "plugin/Velmora3Config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kBands = 67;
// Long enough to hold the peak of a linear-phase filter (tap 16383).
constexpr int kFrames = 16384 + 1024;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

Velmora3* gWriter = nullptr;   // writes the states
Velmora3* gPlugs[3] = {};      // restore and process them, one prepared for each rate
Velmora3* gPlug = nullptr;     // the one of this input
IByteChunk gNeutral;         // fingerprint equal to reference 0: a flat correction

// Bytes from the front; zeros once they run out.
struct SReader
{
  const uint8_t* mData;
  size_t mLeft;
  uint8_t Byte() noexcept
  {
    if (mLeft == 0)
      return 0;
    --mLeft;
    return *mData++;
  }
  int Band() noexcept { return Byte() % kBands; }
  // -160 .. +160 dB in steps of 320/255 dB.
  double SignedDB() noexcept { return -160.0 + Byte() * (320.0 / 255.0); }
};

// A curve in dB (every band finite), built from a level and up to three
// shapes; a band at or below the -144 dB floor is silent.
std::vector<double> ShapeDB(SReader& in)
{
  std::vector<double> db(kBands, -150.0 + in.Byte() * (170.0 / 255.0)); // -150 .. +20 dB
  const int shapes = in.Byte() % 4;
  for (int s = 0; s < shapes; ++s)
  {
    const int kind = in.Byte() % 4;
    const int a = in.Band();
    const int length = 1 + in.Byte() % kBands;
    const int b = std::min(kBands - 1, a + length - 1);
    switch (kind)
    {
    case 0: // floor
      for (int j = a; j <= b; ++j)
        db[static_cast<size_t>(j)] = -200.0;
      break;
    case 1: // step: every band from a on moves by one amount
    {
      const double step = in.SignedDB();
      for (int j = a; j < kBands; ++j)
        db[static_cast<size_t>(j)] += step;
      break;
    }
    case 2: // single spike
      db[static_cast<size_t>(a)] += in.SignedDB();
      break;
    default: // monotone ramp from a to b
    {
      const double from = in.SignedDB(), to = in.SignedDB();
      for (int j = a; j <= b; ++j)
        db[static_cast<size_t>(j)] = from + (to - from) * (j - a) / std::max(1, b - a);
      break;
    }
    }
  }
  return db;
}

void SetMagnitudes(SCurve& curve, const std::vector<double>& db)
{
  for (int j = 0; j < kBands; ++j)
    curve.mMag[static_cast<size_t>(j)] = std::pow(10.0, db[static_cast<size_t>(j)] / 20.0);
}

void SetParam(Velmora3& plug, int idx, double value)
{
  plug.GetParam(idx)->Set(value);
}

// The writer's state for these curves and modes. Only values are set, so the
// writer designs nothing.
IByteChunk WriteState(const std::vector<double>& captureDB, const std::vector<double>* referenceDB, int adMode,
                      int refMode)
{
  SetParam(*gWriter, kParamActivityState, kActivityProcessing);
  SetParam(*gWriter, kParamADMode, adMode);
  SetParam(*gWriter, kParamReferenceMode, refMode);
  SetParam(*gWriter, kParamGain, 0.0);
  SetParam(*gWriter, kParamMix, 100.0);
  gWriter->DSP().EditCurves([&](SCurveSet& c) {
    if (c.mCaptureCurve.mCount != kBands || c.mReferenceCurve.mCount != kBands)
      std::abort();
    SetMagnitudes(c.mCaptureCurve, captureDB);
    c.mCaptureValid = true;
    c.mCustomRefValid = referenceDB != nullptr;
    if (referenceDB)
    {
      SetMagnitudes(c.mReferenceCurve, *referenceDB);
      c.mReferenceName = "fuzz.ref";
    }
    return 0;
  });
  IByteChunk chunk;
  if (!gWriter->SerializeState(chunk))
    std::abort();
  return chunk;
}

void Restore(const IByteChunk& chunk)
{
  if (gPlug->UnserializeState(chunk, 0) != chunk.Size())
    std::abort(); // a state the writer made is read whole
  gPlug->DSP().WaitUntilIdle();
}

// Largest gain in dB the design may give for the correction in force.
double CurveCeilingDB()
{
  const SCurve& c = gPlug->DSP().CorrectionCurve();
  const auto [lo, hi] = std::minmax_element(c.mMag.begin(), c.mMag.begin() + c.mCount);
  return *hi + (*hi - *lo) / 8.0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UsePrivateDataHome();
  gWriter = new Velmora3(kAPITest);
  for (int r = 0; r < 3; ++r)
  {
    gPlugs[r] = new Velmora3(kAPITest);
    gPlugs[r]->SetSampleRate(kRates[r]);
    gPlugs[r]->SetBlockSize(kFrames);
    gPlugs[r]->OnReset();
  }
  const SCurve& reference0 = gWriter->DSP().ReferenceCurve(); // built-in reference 0 until a custom one is set
  std::vector<double> flat(kBands);
  for (int j = 0; j < kBands; ++j)
    flat[static_cast<size_t>(j)] = 20.0 * std::log10(reference0.mMag[static_cast<size_t>(j)]);
  gNeutral = WriteState(flat, nullptr, kADModeAnalog, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  SReader in{data, size};
  const uint8_t modes = in.Byte();
  const int adMode = modes & 1;
  const int refMode = (modes >> 1) % 5;
  gPlug = gPlugs[(modes >> 4) % 3];
  const std::vector<double> captureDB = ShapeDB(in);
  const std::vector<double> referenceDB = ShapeDB(in);

  // Each input starts from a flat filter, so that a filter refused now leaves
  // one whose peak the bound below also covers.
  Restore(gNeutral);
  Restore(WriteState(captureDB, refMode == kRefModeCustom ? &referenceDB : nullptr, adMode, refMode));

  static std::vector<double> impulse(kFrames), outL(kFrames), outR(kFrames);
  impulse[0] = 1.0;
  double* ins[2] = {impulse.data(), impulse.data()};
  double* outs[2] = {outL.data(), outR.data()};
  SBlockSettings settings;
  settings.mActivityState = kActivityProcessing;
  settings.mGainDB = 0.0;
  settings.mMixPercent = 100.0;
  gPlug->DSP().ClearPeakMax();
  gPlug->DSP().ProcessBlock(ins, outs, kFrames, settings);
  for (int i = 0; i < kFrames; ++i)
    if (!std::isfinite(outL[static_cast<size_t>(i)]) || !std::isfinite(outR[static_cast<size_t>(i)]))
      std::abort();
  // Single precision in the engines: a relative error far below 1 %.
  const double bound = std::pow(10.0, CurveCeilingDB() / 20.0) * 1.01 + 1e-6;
  if (!(gPlug->DSP().GetPeakMax() <= bound))
    std::abort();
  return 0;
}
