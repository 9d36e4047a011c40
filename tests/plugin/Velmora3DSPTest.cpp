// The DSP component on its own: filters designed off the audio thread and
// installed at a block boundary, capture transitions applied by the audio
// side, and what a block never does (wait, or let one channel poison the
// other).
#include "plugin/Velmora3DSP.h"

#include "engine/Levels.h"
#include "plugin/Velmora3Config.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

constexpr double kFs = 48000.0;
constexpr int kDigitalDelay = 16383;

struct SDSP
{
  std::atomic<int> mPendingLatency{0};
  CVelmora3DSP mDSP{mPendingLatency};

  explicit SDSP(int block, int adMode = kADModeAnalog) { mDSP.InitDSP(kFs, block, adMode); }

  // A coloured fingerprint: every band differs from the reference, so the
  // correction is far from flat.
  void SetFingerprint()
  {
    mDSP.EditCurves([](SCurveSet& c) {
      for (int j = 0; j < c.mCaptureCurve.mCount; ++j)
        c.mCaptureCurve.mMag[static_cast<size_t>(j)] = 0.001 * (1.0 + (j % 5));
      c.mCaptureValid = true;
      return 0;
    });
  }

  void Block(const double* l, const double* r, double* outL, double* outR, int n, int state,
             double mix = 100.0, double gainDB = 0.0)
  {
    double* ins[2] = {const_cast<double*>(l), const_cast<double*>(r)};
    double* outs[2] = {outL, outR};
    SBlockSettings settings;
    settings.mActivityState = state;
    settings.mMixPercent = mix;
    settings.mGainDB = gainDB;
    mDSP.ProcessBlock(ins, outs, n, settings);
  }
};

// "Idle" hears only the dry path: redesigns that keep the AD mode, installed
// while blocks run, leave its output bit for bit the delayed input.
TEST(CVelmora3DSP, IdleIsBitIdenticalAcrossRedesigns)
{
  for (int ad : {kADModeAnalog, kADModeDigital})
  {
    SCOPED_TRACE(ad);
    // A block that finds the DSP taken (a caller that took an install over
    // because this thread was kept from running for kInstallWaitMs on a busy
    // machine) is silent by design; such a run is repeated.
    bool checked = false;
    for (int attempt = 0; attempt < 5 && !checked; ++attempt)
    {
      SDSP dsp(64, ad);
      dsp.SetFingerprint();
      const size_t delay = ad == kADModeDigital ? kDigitalDelay : 0;
      const std::vector<double> in = Noise(48000, 0.8, 3);
      std::vector<double> out(in.size());
      std::vector<double> right(64);
      const uint64_t installsBefore = dsp.mDSP.GetInstallCount();
      for (size_t pos = 0; pos < in.size(); pos += 64)
      {
        if (pos % 4096 == 0)
          dsp.mDSP.RequestDesign(static_cast<int>(pos / 4096) % 5, ad, pos % 8192 == 0);
        if (pos % 1024 == 0)
          std::this_thread::sleep_for(1ms); // the worker designs meanwhile
        dsp.Block(in.data() + pos, in.data() + pos, out.data() + pos, right.data(), 64, kActivityIdle);
      }
      if (dsp.mDSP.GetSilencedBlockCount() != 0)
        continue;
      EXPECT_GT(dsp.mDSP.GetInstallCount(), installsBefore + 2) << "the blocks installed the designs";
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < delay ? 0.0 : in[i - delay]) << i;
      checked = true;
    }
    EXPECT_TRUE(checked) << "no run without a silenced block";
  }
}

// A request does not change the latency, or the sound, before the block that
// installs its filter; from that block on both are the new filter's.
TEST(CVelmora3DSP, LatencyChangesWithTheBlockThatInstalls)
{
  SDSP dsp(64, kADModeAnalog);
  const std::vector<double> in = Noise(64, 0.5, 4);
  std::vector<double> l(64), r(64);
  dsp.Block(in.data(), in.data(), l.data(), r.data(), 64, kActivityIdle);
  const uint64_t before = dsp.mDSP.GetInstallCount();
  dsp.mDSP.RequestDesign(0, kADModeDigital, false);
  EXPECT_EQ(dsp.mDSP.GetLatency(), 0);
  // Blocks keep coming; the one that installs the design switches both.
  size_t block = 0;
  for (; block < 2000 && dsp.mDSP.GetInstallCount() == before; ++block)
  {
    dsp.Block(in.data(), in.data(), l.data(), r.data(), 64, kActivityIdle);
    if (dsp.mDSP.GetInstallCount() == before)
    {
      EXPECT_EQ(dsp.mDSP.GetLatency(), 0);
      EXPECT_EQ(l, in) << "still the old filter, undelayed";
      std::this_thread::sleep_for(200us);
    }
  }
  ASSERT_GT(dsp.mDSP.GetInstallCount(), before);
  EXPECT_EQ(dsp.mDSP.GetLatency(), kDigitalDelay);
  EXPECT_EQ(dsp.mPendingLatency.load(), kDigitalDelay);
}

// A waiting caller gets its result even when no block comes: the design is
// installed for it within the wait limit.
TEST(CVelmora3DSP, WaitingCallerInstallsWhenNoBlockRuns)
{
  SDSP dsp(64);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t request = dsp.mDSP.RequestDesign(0, kADModeDigital, false);
  EXPECT_EQ(dsp.mDSP.WaitForDesign(request), kDigitalDelay);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(dsp.mDSP.DryFIR()[kDigitalDelay], 1.0);
}

// Two requests in a row may be designed as one; a fade-in restart asked by
// either is kept.
TEST(CVelmora3DSP, CoalescedRequestsKeepTheFadeRestart)
{
  SDSP dsp(64);
  dsp.SetFingerprint();
  const std::vector<double> in = Noise(64, 0.5, 5);
  std::vector<double> l(64), r(64);
  for (int i = 0; i < 12000 / 64 + 2; ++i)
    dsp.Block(in.data(), in.data(), l.data(), r.data(), 64, kActivityProcessing);
  ASSERT_EQ(dsp.mDSP.GetFadeInCount(), dsp.mDSP.GetFadeInSamples());
  dsp.mDSP.RequestDesign(2, kADModeAnalog, true);
  dsp.mDSP.RequestDesign(3, kADModeAnalog, false);
  dsp.mDSP.WaitUntilIdle();
  EXPECT_EQ(dsp.mDSP.GetFadeInCount(), 0);
}

// Channels never affect each other: a NaN or an infinity in the left input
// leaves the right output bit-identical to a clean run, and the left output is
// that of the same audio with silence in its place, in every state.
TEST(CVelmora3DSP, NonFiniteInputIsSilenceAndStaysInItsChannel)
{
  for (int ad : {kADModeAnalog, kADModeDigital})
    for (int state : {kActivityCapture, kActivityIdle, kActivityProcessing})
    {
      SCOPED_TRACE(::testing::Message() << "AD " << ad << " state " << state);
      SDSP clean(256, ad), poisoned(256, ad);
      for (SDSP* d : {&clean, &poisoned})
      {
        d->SetFingerprint();
        d->mDSP.RequestDesign(1, ad, false);
        d->mDSP.WaitUntilIdle();
      }
      std::vector<double> left = Noise(40000, 0.5, 6), right = Noise(40000, 0.5, 7);
      std::vector<double> bad = left;
      bad[5000] = std::numeric_limits<double>::quiet_NaN();
      bad[9000] = -std::numeric_limits<double>::infinity();
      left[5000] = left[9000] = 0.0;
      const std::vector<double> badCopy = bad;
      std::vector<double> l1(left.size()), r1(left.size()), l2(left.size()), r2(left.size());
      for (size_t pos = 0; pos < left.size(); pos += 256)
      {
        const int n = static_cast<int>(std::min<size_t>(256, left.size() - pos));
        clean.Block(left.data() + pos, right.data() + pos, l1.data() + pos, r1.data() + pos, n, state);
        poisoned.Block(bad.data() + pos, right.data() + pos, l2.data() + pos, r2.data() + pos, n, state);
      }
      EXPECT_EQ(r2, r1);
      EXPECT_EQ(l2, l1);
      EXPECT_EQ(bad.size(), badCopy.size());
      EXPECT_TRUE(std::isnan(bad[5000])) << "the caller's input is never written";
    }
}

// A finite input far beyond single precision cannot become infinity in the
// engines: the output stays finite.
TEST(CVelmora3DSP, HugeFiniteInputKeepsTheOutputFinite)
{
  SDSP dsp(128);
  dsp.SetFingerprint();
  dsp.mDSP.RequestDesign(0, kADModeAnalog, false);
  dsp.mDSP.WaitUntilIdle();
  std::vector<double> in = Noise(8192, 0.5, 8);
  in[3000] = 1e200;
  in[3001] = -1e39;
  std::vector<double> l(in.size()), r(in.size());
  for (size_t pos = 0; pos < in.size(); pos += 128)
    dsp.Block(in.data() + pos, in.data() + pos, l.data() + pos, r.data() + pos, 128, kActivityProcessing);
  for (size_t i = 0; i < l.size(); ++i)
    ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
}

// A block longer than any the set-up was told of goes through in pieces and
// gives what blocks of the set-up's size give.
TEST(CVelmora3DSP, LongBlocksEqualShortOnes)
{
  SDSP a(64), b(64);
  for (SDSP* d : {&a, &b})
  {
    d->SetFingerprint();
    d->mDSP.RequestDesign(2, kADModeAnalog, false);
    d->mDSP.WaitUntilIdle();
  }
  const std::vector<double> in = Noise(5000, 0.5, 9);
  std::vector<double> l1(in.size()), r1(in.size()), l2(in.size()), r2(in.size());
  a.Block(in.data(), in.data(), l1.data(), r1.data(), static_cast<int>(in.size()), kActivityProcessing, 60.0, -3.0);
  for (size_t pos = 0; pos < in.size(); pos += 64)
  {
    const int n = static_cast<int>(std::min<size_t>(64, in.size() - pos));
    b.Block(in.data() + pos, in.data() + pos, l2.data() + pos, r2.data() + pos, n, kActivityProcessing, 60.0, -3.0);
  }
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_NEAR(l1[i], l2[i], 1e-12) << i;
}

// A capture that heard only silence gives no fingerprint: every band would sit
// at the floor and the correction would impose the reference's shape.
TEST(CVelmora3DSP, SilentCaptureStaysInvalid)
{
  SDSP dsp(512);
  const std::vector<double> silence(512, 0.0);
  std::vector<double> l(512), r(512);
  dsp.mDSP.StartCapture();
  for (int i = 0; i < 3 * 16384 / 512; ++i)
    dsp.Block(silence.data(), silence.data(), l.data(), r.data(), 512, kActivityCapture);
  dsp.mDSP.EndCapture();
  dsp.Block(silence.data(), silence.data(), l.data(), r.data(), 512, kActivityIdle);
  dsp.mDSP.WaitUntilIdle();
  EXPECT_FALSE(dsp.mDSP.IsCaptureValid());
}

// Offline, the thread that runs the blocks installs what it asked for
// between two of them, while other threads ask for designs and wait for them,
// start and end captures: each install returns with a filter in force whose
// request is at least its own. Meant for the ThreadSanitizer tree.
TEST(CVelmora3DSP, OfflineInstallsBetweenBlocksWhileOthersRequest)
{
  SDSP dsp(64);
  dsp.SetFingerprint();
  std::atomic<bool> stop{false};
  std::thread others([&] {
    for (int i = 0; !stop; ++i)
    {
      if (i % 3 == 0)
        dsp.mDSP.WaitForDesign(dsp.mDSP.RequestDesign(i % 5, 0, false));
      else if (i % 3 == 1)
        dsp.mDSP.StartCapture();
      else
        dsp.mDSP.EndCapture();
      std::this_thread::sleep_for(200us);
    }
  });
  const std::vector<double> in = Noise(64, 0.9, 12);
  std::vector<double> l(64), r(64);
  bool finite = true;
  for (int block = 0; block < 600; ++block)
  {
    if (block % 20 == 0)
    {
      const uint64_t installs = dsp.mDSP.GetInstallCount();
      dsp.mDSP.InstallDesignNow(dsp.mDSP.RequestDesign(block / 20 % 5, 0, block % 40 == 0));
      EXPECT_GT(dsp.mDSP.GetInstallCount(), installs) << block;
    }
    dsp.Block(in.data(), in.data(), l.data(), r.data(), 64, (block / 100) % 3);
    for (int i = 0; i < 64; ++i)
      finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
  }
  stop = true;
  others.join();
  dsp.mDSP.WaitUntilIdle();
  EXPECT_TRUE(finite);
}

// Everything at once from other threads while blocks run: designs, capture
// starts and ends, curve edits and readers. Meant for the ThreadSanitizer tree;
// everywhere the output stays finite and the component ends idle.
TEST(CVelmora3DSP, HammeredFromOtherThreadsWhileBlocksRun)
{
  SDSP dsp(64);
  dsp.SetFingerprint();
  std::atomic<bool> stop{false};
  std::atomic<bool> bad{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    const std::vector<double> in = Noise(64, 0.9, 10);
    std::vector<double> l(64), r(64);
    int state = 0;
    while (!stop)
    {
      dsp.Block(in.data(), in.data(), l.data(), r.data(), 64, (state++ / 50) % 3);
      for (int i = 0; i < 64; ++i)
        bad = bad || !std::isfinite(l[i]) || !std::isfinite(r[i]);
      ++blocks;
    }
  });
  auto loop = [&](auto body) {
    return std::thread([&, body] {
      for (int i = 0; !stop; ++i)
      {
        body(i);
        std::this_thread::sleep_for(100us);
      }
    });
  };
  std::thread designs = loop([&](int i) { dsp.mDSP.RequestDesign(i % 5, (i / 7) % 2, i % 3 == 0); });
  std::thread waits = loop([&](int i) { dsp.mDSP.WaitForDesign(dsp.mDSP.RequestDesign(i % 5, 0, false)); });
  std::thread captures = loop([&](int i) {
    if (i % 2)
      dsp.mDSP.EndCapture();
    else
      dsp.mDSP.StartCapture();
  });
  std::thread curves = loop([&](int i) {
    dsp.mDSP.EditCurves([i](SCurveSet& c) {
      c.mReferenceCurve.mMag[static_cast<size_t>(i % c.mReferenceCurve.mCount)] = 0.01;
      return 0;
    });
    dsp.mDSP.SettleCapture();
    dsp.mDSP.ReadCurves([&](const SCurveSet& c) {
      return c.mCaptureValid.load() && !dsp.mDSP.CaptureUnsettledLocked() ? c.mCaptureCurve.mMag[0] : 0.0;
    });
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (blocks < 3000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  stop = true;
  for (std::thread* t : {&audio, &designs, &waits, &captures, &curves})
    t->join();
  dsp.mDSP.WaitUntilIdle();
  EXPECT_FALSE(bad);
  EXPECT_GT(blocks, 0);
}
} // namespace
