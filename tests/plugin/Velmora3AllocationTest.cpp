// The filter redesign runs on the thread that delivers the change, which for
// host automation is the audio thread: after set-up it must not allocate.
// Counts operator new on the calling thread while the redesign runs.
#include "Velmora3Fixture.h"
#include "support/AllocationCounter.h"

namespace
{
TEST(Velmora3Allocation, RedesignAndCaptureTransitionsAllocateNothing)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  SPlug plug(kAPIVST3, 1);
  plug.Prepare(48000.0, 256);
  const std::vector<double> noise = Noise(2 * 16384, 0.5, 51);
  plug.FromHost(kParamActivityState, kActivityCapture);
  Process(*plug, SStereo(noise, noise), 256);
  // Warm-up: one design of each kind builds whatever scratch it keeps.
  plug.FromHost(kParamActivityState, kActivityProcessing);
  plug.FromUI(kParamADMode, kADModeDigital);
  plug.FromUI(kParamADMode, kADModeAnalog);

  std::vector<double> l(256), r(256), outL(256), outR(256);
  double* ins[2] = {l.data(), r.data()};
  double* outs[2] = {outL.data(), outR.data()};
  AllocationWatch count;
  plug.FromHost(kParamReferenceMode, 2);
  plug->ProcessBlock(ins, outs, 256);
  plug.FromHost(kParamReferenceMode, 3);
  plug.FromHost(kParamActivityState, kActivityCapture);
  plug->ProcessBlock(ins, outs, 256);
  plug.FromHost(kParamActivityState, kActivityProcessing);
  plug->ProcessBlock(ins, outs, 256);
  plug.FromHost(kParamGain, -6.0);
  plug.FromHost(kParamMatchPeakMax, 1);
  EXPECT_EQ(count.Count(), 0);
}
} // namespace

namespace
{
// Straight after the host prepares processing, with no redesign run before:
// host automation that redesigns, in either AD mode, allocates nothing.
TEST(Velmora3Allocation, FirstRedesignAfterPrepareAllocatesNothing)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    SPlug plug(kAPIVST3, 1);
    plug.FromUI(kParamADMode, ad);
    plug.Prepare(44100.0, 128);
    std::vector<double> l(128, 0.1), r(128, -0.1), outL(128), outR(128);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {outL.data(), outR.data()};
    AllocationWatch count;
    plug.FromHost(kParamActivityState, kActivityProcessing);
    plug->ProcessBlock(ins, outs, 128);
    plug.FromHost(kParamReferenceMode, 1);
    plug->ProcessBlock(ins, outs, 128);
    plug.FromHost(kParamActivityState, kActivityCapture);
    for (int i = 0; i < 16384 / 128 + 1; ++i)
      plug->ProcessBlock(ins, outs, 128);
    plug.FromHost(kParamActivityState, kActivityProcessing);
    plug->ProcessBlock(ins, outs, 128);
    EXPECT_EQ(count.Count(), 0) << ad;
  }
}
} // namespace
