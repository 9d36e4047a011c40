// The analyser's audio-thread calls must not allocate: every operator new of
// this test binary is counted while a test watches.
#include "engine/FFT.h"
#include "engine/MFFT.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(AudioThread, FeedAndAnalyseFrameAllocateNothing)
{
  // Setup before the watch may allocate; only the calls after it are counted.
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  CMFFT analyser;
  analyser.SetNumInputChannels(2);
  analyser.SetSampleRate(48000.0);
  analyser.SetParam(kMFFTParamFFTSize, 16384);
  analyser.SetParam(kMFFTParamOctaveCode, 3);
  analyser.SetParam(kMFFTParamMode, 0);
  std::vector<double> left(1000, 0.1), right(1000, -0.2), outL(1000), outR(1000);
  double* in[] = {left.data(), right.data()};
  double* out[] = {outL.data(), outR.data()};
  std::vector<double> fftData(2 * 1024, 0.5);
  CComplexFFT plan;
  ASSERT_TRUE(plan.Init(1024));

  AllocationWatch watch;
  // 40 blocks of 1000 give 40,000 samples per channel, more than twice the FFT size of 16384.
  for (int block = 0; block < 40; ++block) // several frames
    analyser.Feed(in, out, 1000);
  analyser.ProcessBlock(in, out, 1000);
  analyser.AnalyseFrame();
  analyser.UpdateBands();
  analyser.SetParam(kMFFTParamReset, 0.0);
  FFTComplexInPlace(fftData.data(), 1024);
  plan.Transform(fftData.data());
  // Zero allocations across feeding, analysis, band update, reset and both FFT calls.
  EXPECT_EQ(watch.Count(), 0);
  EXPECT_EQ(analyser.GetValue(kMFFTValueFrameReady), 0.0);
}

TEST(AudioThread, TheWatchSeesAllocations)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  // A 10-element vector must allocate, which shows the counter works in this build.
  AllocationWatch watch;
  std::vector<double> v(10);
  EXPECT_GE(watch.Count(), 1);
}
} // namespace
