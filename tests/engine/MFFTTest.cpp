/*
 * Checks CMFFT against ReferenceAnalyser. The input channels are summed, and every N samples a
 * windowed 2N-sample frame of the sum is transformed. The first N magnitudes update a running
 * average, a smoothed spectrum, a max-hold and a peak that quarters when it is not exceeded.
 * FeedBlocks drives Feed or ProcessBlock with uneven block lengths, so frames end inside blocks,
 * and only ProcessBlock fills bands A and B. Other tests cover reset, parameter, channel and rate
 * changes, size rounding, copying inputs to outputs, and denormal flushing.
 */
#include "engine/Bands.h"
#include "engine/MFFT.h"
#include "framework/dsp/Denormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The analyser's behaviour written the slow, obvious way: a naive DFT of the
// windowed 2N frame of the channel sum every N samples, then the per-bin
// statistics.
class ReferenceAnalyser
{
public:
  // The history holds the previous N samples in its first half and collects the new ones in its
  // second half.
  ReferenceAnalyser(int n, double fs) : mN(n), mFs(fs), mHistory(2 * n, 0.0), mSum(n, 0.0), mAverage(n, 0.0),
                                        mSmoothed(n, 0.0), mMaxHold(n, 0.0), mPeak(n, 0.0), mWindow(2 * n)
  {
    double total = 0.0;
    for (int i = 0; i < 2 * n; ++i)
    {
      const double x = 2.0 * kPi * i / (2 * n - 1);
      // A four-term cosine window over 2N points, rescaled below so its samples sum to 10^0.4 ≈
      // 2.512. A constant input therefore reads 2.512 times its value in bin 0.
      mWindow[i] = 0.358750287312166 - 0.4882901074726 * std::cos(x) + 0.141279712970519 * std::cos(2 * x)
                   - 0.011679892244715 * std::cos(3 * x);
      total += mWindow[i];
    }
    for (double& w : mWindow)
      w *= std::pow(10.0, 0.4) / total;
  }

  void Feed(double channelSum)
  {
    // New samples go to position N + fill, so a frame completes after exactly N samples.
    mHistory[mN + mFill] = channelSum;
    if (++mFill == mN)
    {
      mFill = 0;
      Frame();
    }
  }

  int mN;
  double mFs;
  int mFill = 0, mFrames = 0;
  std::vector<double> mHistory, mSum, mAverage, mSmoothed, mMaxHold, mPeak, mWindow;

private:
  void Frame()
  {
    // For N = 64 at 48 kHz the exponent is -64/480, so a ≈ 0.736, and each frame keeps 73.6% of
    // the old smoothed value.
    const double a = std::pow(10.0, -mN / (0.01 * mFs));
    ++mFrames;
    for (int k = 0; k < mN; ++k)
    {
      long double re = 0, im = 0;
      for (int j = 0; j < 2 * mN; ++j)
      {
        // Plus-sign kernel with j·k reduced modulo 2N, and only bins 0 to N-1 are kept.
        const long double phase = 2.0L * kPi * ((static_cast<long long>(j) * k) % (2 * mN)) / (2 * mN);
        re += mHistory[j] * mWindow[j] * std::cos(phase);
        im += mHistory[j] * mWindow[j] * std::sin(phase);
      }
      const double m = static_cast<double>(std::sqrt(re * re + im * im));
      mSum[k] += m;
      mAverage[k] = mSum[k] / mFrames;
      mSmoothed[k] = (mSmoothed[k] - m) * a + m;
      mMaxHold[k] = std::max(mMaxHold[k], m);
      // A magnitude above the peak replaces it; otherwise the peak drops to a quarter, so
      // magnitudes 8, 4, 3 give peaks 8, 2, 3.
      mPeak[k] = m > mPeak[k] ? m : mPeak[k] * 0.25;
    }
    // Slides the new half into the old half, so the next frame overlaps this one by N samples.
    std::copy(mHistory.begin() + mN, mHistory.end(), mHistory.begin());
  }
};

std::unique_ptr<CMFFT> MakeAnalyser(int n, int channels, double fs, int octaveCode = 3, int mode = 0)
{
  auto a = std::make_unique<CMFFT>();
  a->SetNumInputChannels(channels);
  a->SetNumOutputChannels(2);
  a->SetSampleRate(fs);
  a->SetParam(kMFFTParamFFTSize, n);
  a->SetParam(kMFFTParamOctaveCode, octaveCode);
  a->SetParam(kMFFTParamMode, mode);
  return a;
}

// Planar test signal: noise plus a tone, different per channel.
std::vector<std::vector<double>> Signal(int channels, int frames, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<std::vector<double>> x(static_cast<size_t>(channels), std::vector<double>(frames));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i)
      x[c][i] = noise(rng) + (0.5 + 0.2 * c) * std::sin(0.37 * i * (c + 1));
  return x;
}

// Feeds the signal in blocks of the given lengths (cycled), through Feed or
// ProcessBlock.
void FeedBlocks(CMFFT& a, std::vector<std::vector<double>>& x, const std::vector<int>& blocks, bool processBlock,
                int from = 0, int to = -1)
{
  // A negative `to` means the end of the signal.
  const int frames = to < 0 ? static_cast<int>(x[0].size()) : to;
  std::vector<double*> in(x.size());
  for (int pos = from, b = 0; pos < frames; ++b)
  {
    // Block lengths repeat cyclically, and the final block is cut to what remains.
    const int len = std::min(blocks[b % blocks.size()], frames - pos);
    for (size_t c = 0; c < x.size(); ++c)
      in[c] = x[c].data() + pos;
    if (processBlock)
    {
      std::vector<std::vector<double>> out(x.size(), std::vector<double>(len));
      std::vector<double*> outPtr(x.size());
      for (size_t c = 0; c < x.size(); ++c)
        outPtr[c] = out[c].data();
      a.ProcessBlock(in.data(), outPtr.data(), len);
    }
    else
      a.Feed(in.data(), nullptr, len);
    pos += len;
  }
}

void ExpectSpectraNear(const double* actual, const std::vector<double>& expected, const char* what)
{
  double scale = 0.0;
  for (double v : expected)
    scale = std::max(scale, std::fabs(v));
  for (size_t k = 0; k < expected.size(); ++k)
    ASSERT_NEAR(actual[k], expected[k], 1e-12 * scale) << what << " bin " << k;
}

struct ModelCase
{
  int n, channels;
  double fs;
  std::vector<int> blocks;
  int frames;
  int mode;
  bool processBlock;
};

TEST(CMFFT, MatchesReferenceModel)
{
  const ModelCase cases[] = {
    {16, 1, 44100.0, {5, 7, 16, 3}, 16 * 7 + 5, 0, true},
    {16, 3, 8000.0, {1}, 16 * 4, 1, true},
    {64, 2, 48000.0, {64}, 64 * 5 + 10, 1, true},
    {64, 2, 44100.0, {100, 13}, 64 * 6, 2, false},
  };
  for (const ModelCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "N " << c.n << " channels " << c.channels << " mode " << c.mode);
    auto analyser = MakeAnalyser(c.n, c.channels, c.fs, 3, c.mode);
    auto x = Signal(c.channels, c.frames, static_cast<unsigned>(c.n + c.channels));
    ReferenceAnalyser model(c.n, c.fs);
    for (int i = 0; i < c.frames; ++i)
    {
      double s = 0.0;
      for (int ch = 0; ch < c.channels; ++ch)
        s += x[ch][i];
      model.Feed(s);
    }
    FeedBlocks(*analyser, x, c.blocks, c.processBlock);
    // At least three frames must have run, so every statistic has been updated more than once.
    ASSERT_GT(model.mFrames, 2);
    EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 1.0);
    ExpectSpectraNear(analyser->GetBuffer(kMFFTBufAverage), model.mAverage, "average");
    ExpectSpectraNear(analyser->GetBuffer(kMFFTBufMaxHold), model.mMaxHold, "max hold");

    // Bands are computed by ProcessBlock only: average and smoothed in modes 0
    // and 2, max-hold and peak in modes 1 and 3.
    const int nBands = static_cast<int>(analyser->GetValue(kMFFTValueNumBands));
    const double* freqs = analyser->GetBuffer(kMFFTBufBandFreqs);
    // Fed through Feed only, both band buffers must stay all zero.
    std::vector<double> bandsA(nBands, 0.0), bandsB(nBands, 0.0);
    if (c.processBlock)
    {
      const bool held = c.mode == 1 || c.mode == 3;
      SpectrumToBands((held ? model.mMaxHold : model.mAverage).data(), c.n, freqs, nBands, bandsA.data(), c.fs);
      SpectrumToBands((held ? model.mPeak : model.mSmoothed).data(), c.n, freqs, nBands, bandsB.data(), c.fs);
    }
    ExpectSpectraNear(analyser->GetBuffer(kMFFTBufBandsA), bandsA, "bands A");
    ExpectSpectraNear(analyser->GetBuffer(kMFFTBufBandsB), bandsB, "bands B");
  }
}

TEST(CMFFT, FirstFrameAfterExactlyNSamples)
{
  const int n = 64;
  auto analyser = MakeAnalyser(n, 2, 48000.0);
  auto x = Signal(2, 2 * n, 1);
  FeedBlocks(*analyser, x, {10}, false, 0, n - 1);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 0.0);
  // The 64th sample completes the first frame.
  FeedBlocks(*analyser, x, {1}, false, n - 1, n);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 1.0);
}

TEST(CMFFT, ChannelsAreSummedNotAveraged)
{
  const int n = 64;
  auto x = Signal(1, 4 * n, 2);
  // Two identical channels must read like one channel at twice the amplitude, which averaging the
  // channels would not give.
  std::vector<std::vector<double>> twice = {x[0], x[0]};
  std::vector<std::vector<double>> doubled = {x[0]};
  for (double& v : doubled[0])
    v *= 2.0;
  auto stereo = MakeAnalyser(n, 2, 48000.0);
  auto mono = MakeAnalyser(n, 1, 48000.0);
  FeedBlocks(*stereo, twice, {32}, false);
  FeedBlocks(*mono, doubled, {32}, false);
  const std::vector<double> expected(mono->GetBuffer(kMFFTBufAverage), mono->GetBuffer(kMFFTBufAverage) + n);
  ExpectSpectraNear(stereo->GetBuffer(kMFFTBufAverage), expected, "average");
}

TEST(CMFFT, ResetDiscardsEverythingFedBefore)
{
  const int n = 64;
  auto x = Signal(2, 6 * n, 3);
  auto analyser = MakeAnalyser(n, 2, 48000.0);
  // After 2.5·N samples the history is full and the fill position sits at N/2 when the reset
  // comes.
  FeedBlocks(*analyser, x, {16}, false, 0, 2 * n + n / 2); // history full, fill position mid-way
  analyser->SetParam(kMFFTParamReset, 0.0);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 0.0);
  EXPECT_EQ(analyser->GetBuffer(kMFFTBufAverage)[5], 0.0);

  const int start = 2 * n + n / 2;
  FeedBlocks(*analyser, x, {16}, false, start, start + n - 1);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 0.0) << "a frame needs N new samples after a reset";
  FeedBlocks(*analyser, x, {16}, false, start + n - 1, static_cast<int>(x[0].size()));
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 1.0);

  // Exactly what a fresh analyser makes of the samples fed after the reset.
  std::vector<std::vector<double>> after = {{x[0].begin() + start, x[0].end()}, {x[1].begin() + start, x[1].end()}};
  auto fresh = MakeAnalyser(n, 2, 48000.0);
  FeedBlocks(*fresh, after, {16}, false);
  for (int buffer : {kMFFTBufAverage, kMFFTBufMaxHold})
    EXPECT_EQ(0, std::memcmp(analyser->GetBuffer(buffer), fresh->GetBuffer(buffer), n * sizeof(double)));
}

TEST(CMFFT, MagnitudeScaleAtFullSize)
{
  const int n = 16384;
  const double fs = 44100.0, amplitude = 0.5;
  const int bin = 1000;
  auto analyser = MakeAnalyser(n, 1, fs);
  std::vector<std::vector<double>> sine(1, std::vector<double>(2 * n));
  for (int i = 0; i < 2 * n; ++i)
    sine[0][i] = amplitude * std::sin(2.0 * kPi * bin * fs / (2.0 * n) * i / fs + 0.3);
  FeedBlocks(*analyser, sine, {512}, false);
  // The second frame is the first full one: its magnitude is the max-hold.
  const double* maxHold = analyser->GetBuffer(kMFFTBufMaxHold);
  EXPECT_NEAR(maxHold[bin], 0.5 * std::pow(10.0, 0.4) * amplitude, 1e-6);
  EXPECT_NEAR(maxHold[bin] / amplitude, 1.256, 1e-3);

  // A constant reads 10^0.4 times its value in bin 0: the window sums to 10^0.4.
  auto dc = MakeAnalyser(n, 1, fs);
  std::vector<std::vector<double>> ones(1, std::vector<double>(2 * n, 0.25));
  FeedBlocks(*dc, ones, {4096}, false);
  EXPECT_NEAR(dc->GetBuffer(kMFFTBufMaxHold)[0], std::pow(10.0, 0.4) * 0.25, 1e-12);
}

TEST(CMFFT, PeakQuartersWhenNotExceeded)
{
  // Bin 0 of a frame over constant halves c1, c2 reads 10^0.4 / 2 * |c1 + c2|;
  // mode 1 maps the peak spectrum to bands B, and band 0 is bin 0 here.
  const int n = 16;
  // With s = 2/10^0.4, a constant half of 8s gives bin 0 = 10^0.4/2·8s = 8. The first frame's
  // other half is still zero, the second reads |8s - 4s| and the third |-4s + 7s|. The average is
  // (8 + 4 + 3)/3 = 5.
  const double s = 2.0 / std::pow(10.0, 0.4);
  auto analyser = MakeAnalyser(n, 1, 44100.0, 3, 1);
  const double halves[] = {8 * s, -4 * s, 7 * s}; // frame magnitudes 8, 4, 3
  const double expectedPeak[] = {8.0, 2.0, 3.0};
  for (int f = 0; f < 3; ++f)
  {
    std::vector<std::vector<double>> block(1, std::vector<double>(n, halves[f]));
    FeedBlocks(*analyser, block, {n}, true);
    EXPECT_NEAR(analyser->GetBuffer(kMFFTBufBandsB)[0], expectedPeak[f], 1e-12) << f;
  }
  EXPECT_NEAR(analyser->GetBuffer(kMFFTBufMaxHold)[0], 8.0, 1e-12);
  EXPECT_NEAR(analyser->GetBuffer(kMFFTBufAverage)[0], 5.0, 1e-12);
}

TEST(CMFFT, DecayThroughSilenceNeverLeavesDenormals)
{
  // After 520 silent frames every peak has been quartered into the denormal
  // range, unless the analysis flushes them; the caller's floating-point mode
  // is left as it was.
  const int n = 16;
  auto analyser = MakeAnalyser(n, 1, 44100.0, 3, 1);
  auto tone = Signal(1, 2 * n, 7);
  FeedBlocks(*analyser, tone, {n}, true);
  std::vector<std::vector<double>> silence(1, std::vector<double>(n, 0.0));
  const uint64_t mode = CScopedFlushDenormals::ControlMode();
  // Quartering 520 times scales a peak by 4^-520 = 2^-1040. That is below the smallest normal
  // double, 2^-1022, but still above the smallest subnormal.
  for (int f = 0; f < 520; ++f)
    FeedBlocks(*analyser, silence, {n}, true);
  EXPECT_EQ(CScopedFlushDenormals::ControlMode(), mode);
  if (!CScopedFlushDenormals::kFlushes)
    GTEST_SKIP() << "this processor's denormal mode is not set here";
  const double* peakBands = analyser->GetBuffer(kMFFTBufBandsB);
  for (int b = 0; b < analyser->GetValue(kMFFTValueNumBands); ++b)
    EXPECT_NE(std::fpclassify(peakBands[b]), FP_SUBNORMAL) << b;
}

TEST(CMFFT, ValuesBuffersAndName)
{
  CMFFT analyser;
  EXPECT_EQ(analyser.GetValue(kMFFTValueFFTSize), 4096.0);
  // Buffer index 8 returns the same storage as the average buffer, index 5 returns none, and value
  // index 3 reads 0.
  EXPECT_EQ(analyser.GetBuffer(8), analyser.GetBuffer(kMFFTBufAverage));
  EXPECT_EQ(analyser.GetBuffer(5), nullptr);
  EXPECT_EQ(analyser.GetValue(3), 0.0);
  EXPECT_EQ(analyser.GetNumParams(), 4);
  // Filled with 'x', so the test shows GetName writing four letters and a terminating NUL into
  // five chars.
  char name[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_TRUE(analyser.GetName(name));
  EXPECT_STREQ(name, "MFFT");

  const struct
  {
    int octaveCode, bands;
  } layouts[] = {{0, 12}, {2, 34}, {3, 67}, {4, 133}, {5, 265}, {7, 12}};
  for (const auto& l : layouts)
  {
    analyser.SetParam(kMFFTParamOctaveCode, l.octaveCode);
    EXPECT_EQ(analyser.GetValue(kMFFTValueNumBands), l.bands) << l.octaveCode;
    EXPECT_EQ(analyser.GetValue(kMFFTValueOctaveCode), l.octaveCode);
    EXPECT_EQ(analyser.GetParam(kMFFTParamOctaveCode), l.octaveCode);
    const double* freqs = analyser.GetBuffer(kMFFTBufBandFreqs);
    // The top whole-octave centre, 20480 Hz, is replaced by 22000 Hz, and the centre below it
    // stays one band step under 20480.
    EXPECT_EQ(freqs[l.bands - 1], 22000.0);
    EXPECT_NEAR(freqs[l.bands - 2], 20480.0 / std::pow(2.0, 1.0 / BandsPerOctave(l.octaveCode)), 1e-6);
  }
  // Fractional octave codes truncate, so 3.9 reads back as 3.
  analyser.SetParam(kMFFTParamOctaveCode, 3.9);
  EXPECT_EQ(analyser.GetParam(kMFFTParamOctaveCode), 3.0);
}

TEST(CMFFT, ConfigurationClearsButOutputChannelsDoNot)
{
  const int n = 64;
  auto x = Signal(2, 2 * n, 4);
  auto analyser = MakeAnalyser(n, 2, 48000.0);
  FeedBlocks(*analyser, x, {n}, false);
  const double before = analyser->GetBuffer(kMFFTBufAverage)[3];
  ASSERT_GT(before, 0.0);
  // Changing the output count keeps the spectra and the ready flag, while changing the sample rate
  // clears both.
  analyser->SetNumOutputChannels(1);
  EXPECT_EQ(analyser->GetBuffer(kMFFTBufAverage)[3], before);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 1.0);
  analyser->SetSampleRate(44100.0);
  EXPECT_EQ(analyser->GetBuffer(kMFFTBufAverage)[3], 0.0);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 0.0);
}

TEST(CMFFT, SizesAreRoundedUpToAPowerOfTwo)
{
  const struct
  {
    double requested, size;
  } cases[] = {{16384, 16384}, {1000, 1024}, {1000.9, 1024}, {3, 4}, {2, 2}, {1, 2},
               {0, 2},         {-7, 2},      {NAN, 2},       {1e12, CMFFT::kMaxFFTSize}};
  for (const auto& c : cases)
  {
    CMFFT analyser;
    analyser.SetParam(kMFFTParamFFTSize, c.requested);
    EXPECT_EQ(analyser.GetValue(kMFFTValueFFTSize), c.size) << c.requested;
  }
  // A rounded size analyses like the power of two it became.
  auto rounded = MakeAnalyser(1000, 1, 48000.0);
  auto exact = MakeAnalyser(1024, 1, 48000.0);
  auto x = Signal(1, 3 * 1024, 5);
  FeedBlocks(*rounded, x, {256}, false);
  FeedBlocks(*exact, x, {256}, false);
  // The two averages must match byte for byte over all 1024 bins.
  EXPECT_EQ(0, std::memcmp(rounded->GetBuffer(kMFFTBufAverage), exact->GetBuffer(kMFFTBufAverage), 1024 * 8));
  // The smallest size still works.
  auto tiny = MakeAnalyser(2, 1, 48000.0);
  std::vector<std::vector<double>> ones(1, std::vector<double>(4, 1.0));
  // Four samples give two frames at N = 2. The second frame covers only ones, so bin 0 reads the
  // window sum 10^0.4.
  FeedBlocks(*tiny, ones, {3}, false);
  EXPECT_NEAR(tiny->GetBuffer(kMFFTBufMaxHold)[0], std::pow(10.0, 0.4), 1e-12);
}

TEST(CMFFT, NoInputChannelOnlyPassesThrough)
{
  auto analyser = MakeAnalyser(16, 0, 48000.0);
  std::vector<double> left(64, 0.5), right(64, -0.5), outL(64, 9.0), outR(64, 9.0);
  double* in[] = {left.data(), right.data()};
  double* out[] = {outL.data(), outR.data()};
  analyser->Feed(in, out, 64);
  // With zero input channels, neither call analyses anything or writes outputs, and a negative
  // count behaves the same.
  analyser->ProcessBlock(in, out, 64);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 0.0);
  EXPECT_EQ(outL, std::vector<double>(64, 9.0)); // no input channel to copy
  analyser->SetNumInputChannels(-3);
  analyser->Feed(in, out, 64);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 0.0);
}

TEST(CMFFT, FeedCopiesInputsToOutputs)
{
  auto analyser = MakeAnalyser(16, 2, 48000.0);
  auto x = Signal(2, 40, 6);
  std::vector<double> outL(40, 0.0), outR(40, 0.0);
  double* in[] = {x[0].data(), x[1].data()};
  double* out[] = {outL.data(), outR.data()};
  // 40 samples at N = 16 complete two frames, and each input is copied to its output.
  analyser->Feed(in, out, 40);
  EXPECT_EQ(outL, x[0]);
  EXPECT_EQ(outR, x[1]);
  // In place: the data stays and is analysed.
  analyser->Feed(in, in, 40);
  EXPECT_EQ(outL, x[0]);
  EXPECT_EQ(analyser->GetValue(kMFFTValueFrameReady), 1.0);
}
} // namespace
