// Filter changes prepared off the audio thread and installed at a block
// boundary: the same output, bit for bit, as SetImpulse at that boundary, and
// the new filter applied to the whole input history (direct convolution).
#include "ConvolutionOracle.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int kTaps = 32768;

Signal Delay(int n, int tap, double gain)
{
  Signal h(static_cast<size_t>(n), 0.0);
  h[static_cast<size_t>(tap)] = gain;
  return h;
}

// Feeds one block, consumes all of it and appends it to `out`.
void RunBlock(WDL_ConvolutionEngine_Div& engine, const SStereo& x, int at, int n, SStereo& out)
{
  const double* in[2] = {x.mL.data() + at, x.mR.data() + at};
  engine.Add(in, n, 2);
  ASSERT_EQ(engine.Avail(n), n);
  double** o = engine.Get();
  for (int c = 0; c < 2; ++c)
    out[c].insert(out[c].end(), o[c], o[c] + n);
  engine.Advance(n);
}

std::vector<int> RandomBlocks(int total, int largest, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<int> sizes;
  for (int sum = 0; sum < total;)
  {
    const int n = std::min(std::uniform_int_distribution<int>(0, largest)(rng), total - sum);
    sizes.push_back(n);
    sum += n;
  }
  return sizes;
}

// Every sample of both channels, bit for bit.
void ExpectSameBits(const SStereo& a, const SStereo& b)
{
  for (int c = 0; c < 2; ++c)
  {
    ASSERT_EQ(a[c].size(), b[c].size());
    for (size_t t = 0; t < a[c].size(); ++t)
      ASSERT_EQ(std::memcmp(&a[c][t], &b[c][t], sizeof(double)), 0)
        << "channel " << c << " sample " << t << ": " << a[c][t] << " against " << b[c][t];
  }
}

// Output from `from` to `to` against the filter applied to all input so far:
// exact for a delay line, to single-precision rounding otherwise.
void ExpectFilterOnWholeHistory(const SStereo& out, const SStereo& x, const Signal& h, int from, int to,
                                bool exact)
{
  double worst = 0.0, energy = 0.0;
  int checked = 0;
  for (int t = from; t < to; t += (t - from < 200 ? 1 : 97))
    for (int c = 0; c < 2; ++c)
    {
      const double ref = Direct(h, x[c], t);
      const double y = out[c][static_cast<size_t>(t)];
      if (exact)
      {
        ASSERT_EQ(y, ref) << "channel " << c << " sample " << t;
      }
      worst = std::max(worst, std::fabs(y - ref));
      energy += ref * ref;
      ++checked;
    }
  if (exact)
    return;
  const double rms = std::sqrt(energy / checked);
  EXPECT_LT(worst / rms, 1e-5) << "from " << from << ", largest error " << worst;
}

struct SFilterRun
{
  Signal mTaps;
  bool mDelayLine;
};

// A delay line, two filters, another delay line and a filter: every kind of
// switch the plug-in makes.
std::vector<SFilterRun> SwitchSequence()
{
  return {{Delay(kTaps, 16383, 1.0), true},
          {RandomImpulse(kTaps, 1), false},
          {RandomImpulse(kTaps, 2), false},
          {Delay(kTaps, 0, 0.5), true},
          {RandomImpulse(kTaps, 3), false}};
}

// Block hint, whether the SetImpulse engine keeps its spectra, whether the
// installing engine does.
class PreparedInstall : public ::testing::TestWithParam<std::tuple<int, bool, bool>>
{
};

TEST_P(PreparedInstall, MatchesSetImpulseAtTheSameBoundaryAndTheDirectSum)
{
  const auto [hint, referenceKeeps, installerKeeps] = GetParam();
  const std::vector<SFilterRun> filters = SwitchSequence();
  std::vector<WDL_ImpulseBuffer> impulses(filters.size());
  for (size_t i = 0; i < filters.size(); ++i)
    Load(impulses[i], filters[i].mTaps, filters[i].mTaps);

  const int segment = 12000;
  const int total = segment * static_cast<int>(filters.size());
  const SStereo x{RandomSignal(total, 10), RandomSignal(total, 11)};
  WDL_ConvolutionEngine_Div reference, installer;
  reference.SetKeepSpectra(referenceKeeps);
  installer.SetKeepSpectra(installerKeeps);
  reference.SetImpulse(&impulses[0], 65536, hint);
  installer.SetImpulse(&impulses[0], 65536, hint);

  SStereo refOut, out;
  std::vector<int> switchedAt{0};
  size_t next = 1;
  bool tried = false;
  // Without kept spectra an engine set up for a delay line has no storage for
  // a filter and says so; its owner then sets the filter up at the boundary.
  bool storage = installerKeeps || !filters[0].mDelayLine;
  int at = 0;
  for (int n : RandomBlocks(total, 600, static_cast<unsigned>(hint)))
  {
    if (next < filters.size())
    {
      // Prepared some blocks ahead, while the old filter keeps running.
      const int due = static_cast<int>(next) * segment;
      if (!tried && at >= due - 3000)
      {
        ASSERT_EQ(installer.PrepareImpulse(&impulses[next]), storage || filters[next].mDelayLine);
        tried = true;
      }
      if (at >= due)
      {
        reference.SetImpulse(&impulses[next], 65536, hint);
        if (installer.HasPrepared())
        {
          ASSERT_TRUE(installer.InstallPrepared());
        }
        else
        {
          installer.SetImpulse(&impulses[next], 65536, hint);
        }
        EXPECT_FALSE(installer.HasPrepared());
        storage = storage || !filters[next].mDelayLine;
        switchedAt.push_back(at);
        ++next;
        tried = false;
      }
    }
    RunBlock(reference, x, at, n, refOut);
    RunBlock(installer, x, at, n, out);
    at += n;
  }
  ASSERT_EQ(switchedAt.size(), filters.size());
  ExpectSameBits(out, refOut);
  switchedAt.push_back(total);
  for (size_t i = 0; i < filters.size(); ++i)
    ExpectFilterOnWholeHistory(out, x, filters[i].mTaps, switchedAt[i], switchedAt[i + 1], filters[i].mDelayLine);
}

INSTANTIATE_TEST_SUITE_P(Hints, PreparedInstall,
                         ::testing::Combine(::testing::Values(0, 64, 512), ::testing::Bool(), ::testing::Bool()));

// Where a pair's two channels part ways the input spectra change form: the
// install rebuilds them and the output stays exact.
TEST(PreparedInstall, PairFormChangeMatchesSetImpulse)
{
  const Signal a = RandomImpulse(4096, 20), b = RandomImpulse(4096, 21);
  WDL_ImpulseBuffer same, apart;
  Load(same, a, a);
  Load(apart, a, b);
  const int total = 20000;
  const SStereo x{RandomSignal(total, 22), RandomSignal(total, 23)};
  WDL_ConvolutionEngine_Div reference, installer;
  installer.SetKeepSpectra(true);
  reference.SetImpulse(&same, 65536, 128);
  installer.SetImpulse(&same, 65536, 128);
  SStereo refOut, out;
  int at = 0;
  for (int n : RandomBlocks(total, 300, 24))
  {
    if (at >= 6000 && at - n < 6000)
    {
      ASSERT_TRUE(installer.PrepareImpulse(&apart));
      ASSERT_TRUE(installer.InstallPrepared());
      reference.SetImpulse(&apart, 65536, 128);
    }
    RunBlock(reference, x, at, n, refOut);
    RunBlock(installer, x, at, n, out);
    at += n;
  }
  ExpectSameBits(out, refOut);
}

// Output produced before the install and not yet read stays that of the old
// filter; what follows is the new one's, as after SetImpulse.
TEST(PreparedInstall, UnreadOutputStays)
{
  const Signal ha = RandomImpulse(kTaps, 25), hb = RandomImpulse(kTaps, 26);
  WDL_ImpulseBuffer a, b;
  Load(a, ha, ha);
  Load(b, hb, hb);
  const int total = 30000, unread = 700;
  const SStereo x{RandomSignal(total, 27), RandomSignal(total, 28)};
  WDL_ConvolutionEngine_Div kept, installer, reference;
  installer.SetKeepSpectra(true);
  for (WDL_ConvolutionEngine_Div* engine : {&kept, &installer, &reference})
  {
    engine->SetImpulse(&a, 65536, 64);
    const double* in[2] = {x.mL.data(), x.mR.data()};
    engine->Add(in, 20000, 2);
    engine->Advance(20000 - unread);
  }
  ASSERT_TRUE(installer.PrepareImpulse(&b));
  ASSERT_TRUE(installer.InstallPrepared());
  reference.SetImpulse(&b, 65536, 64);
  SStereo before, out, refOut;
  for (int c = 0; c < 2; ++c)
    before[c].assign(kept.Get()[c], kept.Get()[c] + unread);
  const double* in[2] = {x.mL.data() + 20000, x.mR.data() + 20000};
  for (WDL_ConvolutionEngine_Div* engine : {&installer, &reference})
  {
    engine->Add(in, total - 20000, 2);
    ASSERT_EQ(engine->Avail(total), total - 20000 + unread);
  }
  for (int c = 0; c < 2; ++c)
  {
    out[c].assign(installer.Get()[c], installer.Get()[c] + total - 20000 + unread);
    refOut[c].assign(reference.Get()[c], reference.Get()[c] + total - 20000 + unread);
  }
  ExpectSameBits(out, refOut);
  SStereo head{Signal(out.mL.begin(), out.mL.begin() + unread), Signal(out.mR.begin(), out.mR.begin() + unread)};
  ExpectSameBits(head, before);
  SStereo whole;
  for (int c = 0; c < 2; ++c)
  {
    whole[c].assign(static_cast<size_t>(20000 - unread), 0.0);
    whole[c].insert(whole[c].end(), out[c].begin(), out[c].end());
  }
  ExpectFilterOnWholeHistory(whole, x, hb, 20000, total, false);
}

// What a refused or dropped preparation leaves: the filter in force, exactly.
TEST(PreparedInstall, RefusalsChangeNothing)
{
  const Signal h = RandomImpulse(kTaps, 30), shortH = RandomImpulse(1000, 31);
  WDL_ImpulseBuffer delay, filter, shorter, fourChannels;
  Load(delay, Delay(kTaps, 16383, 1.0), Delay(kTaps, 16383, 1.0));
  Load(filter, h, h);
  Load(shorter, shortH, shortH);
  fourChannels.SetNumChannels(4);
  fourChannels.SetLength(kTaps);

  // The dry engine: a delay line without kept spectra.
  WDL_ConvolutionEngine_Div dry, untouched;
  dry.SetImpulse(&delay, 65536, 64);
  untouched.SetImpulse(&delay, 65536, 64);
  EXPECT_FALSE(dry.InstallPrepared());
  for (const WDL_ImpulseBuffer* refused : {&filter, &shorter, &fourChannels})
  {
    EXPECT_FALSE(dry.PrepareImpulse(refused));
    EXPECT_FALSE(dry.HasPrepared());
    EXPECT_FALSE(dry.InstallPrepared());
  }
  // A prepared set survives a refused preparation.
  WDL_ImpulseBuffer halfDelay;
  Load(halfDelay, Delay(kTaps, 16383, 0.5), Delay(kTaps, 16383, 0.5));
  ASSERT_TRUE(dry.PrepareImpulse(&halfDelay));
  EXPECT_FALSE(dry.PrepareImpulse(&filter));
  EXPECT_TRUE(dry.HasPrepared());

  const int total = 40000;
  const SStereo x{RandomSignal(total, 32), RandomSignal(total, 33)};
  SStereo out, refOut;
  for (int at = 0; at < 20000; at += 500)
  {
    RunBlock(dry, x, at, 500, out);
    RunBlock(untouched, x, at, 500, refOut);
  }
  ExpectSameBits(out, refOut);
  ASSERT_TRUE(dry.InstallPrepared());
  out = SStereo{};
  for (int at = 20000; at < total; at += 500)
    RunBlock(dry, x, at, 500, out);
  for (int c = 0; c < 2; ++c)
    for (int t = 20000; t < total; ++t)
      ASSERT_EQ(out[c][static_cast<size_t>(t - 20000)], 0.5 * x[c][static_cast<size_t>(t - 16383)]);

  // SetImpulse drops what was prepared.
  ASSERT_TRUE(dry.PrepareImpulse(&delay));
  dry.SetImpulse(&halfDelay, 65536, 64);
  EXPECT_FALSE(dry.HasPrepared());
  EXPECT_FALSE(dry.InstallPrepared());
}

// An engine that keeps its spectra can take any filter of its kind, yet an
// impulse of another length is still refused, whether a filter or a delay
// line is in force: the filter in force keeps running, bit for bit.
TEST(PreparedInstall, KeptSpectraStillRefuseAnotherLength)
{
  const Signal h = RandomImpulse(kTaps, 34);
  WDL_ImpulseBuffer filter, delay, shorter, oneShorter, longer;
  Load(filter, h, h);
  Load(delay, Delay(kTaps, 16383, 1.0), Delay(kTaps, 16383, 1.0));
  Load(shorter, RandomImpulse(1000, 35), RandomImpulse(1000, 35));
  Load(oneShorter, RandomImpulse(kTaps - 1, 36), RandomImpulse(kTaps - 1, 36));
  Load(longer, RandomImpulse(kTaps + 1, 37), RandomImpulse(kTaps + 1, 37));

  const int total = 20000;
  const SStereo x{RandomSignal(total, 38), RandomSignal(total, 39)};
  for (const WDL_ImpulseBuffer* inForce : {&filter, &delay})
  {
    SCOPED_TRACE(inForce == &filter ? "filter in force" : "delay line in force");
    WDL_ConvolutionEngine_Div wet, untouched;
    wet.SetKeepSpectra(true);
    untouched.SetKeepSpectra(true);
    wet.SetImpulse(inForce, 65536, 64);
    untouched.SetImpulse(inForce, 65536, 64);
    ASSERT_TRUE(wet.PrepareImpulse(&filter)); // its own kind is taken
    ASSERT_TRUE(wet.PrepareImpulse(inForce));
    ASSERT_TRUE(wet.InstallPrepared());
    SStereo out, refOut;
    int at = 0;
    for (const WDL_ImpulseBuffer* refused : {&shorter, &oneShorter, &longer})
    {
      EXPECT_FALSE(wet.PrepareImpulse(refused)) << refused->GetLength() << " taps";
      EXPECT_FALSE(wet.HasPrepared());
      EXPECT_FALSE(wet.InstallPrepared());
      for (const int end = at + 5000; at < end; at += 500)
      {
        RunBlock(wet, x, at, 500, out);
        RunBlock(untouched, x, at, 500, refOut);
      }
    }
    ExpectSameBits(out, refOut);
  }
}

TEST(PreparedInstall, PrepareAndInstallAllocateNothing)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  WDL_ImpulseBuffer a, b, delay, dryDelay;
  Load(a, RandomImpulse(kTaps, 40), RandomImpulse(kTaps, 40));
  Load(b, RandomImpulse(kTaps, 41), RandomImpulse(kTaps, 41));
  Load(delay, Delay(kTaps, 16383, 1.0), Delay(kTaps, 16383, 1.0));
  Load(dryDelay, Delay(kTaps, 0, 1.0), Delay(kTaps, 0, 1.0));
  WDL_ConvolutionEngine_Div wet, dry;
  wet.SetKeepSpectra(true);
  wet.SetImpulse(&delay, 65536, 64);
  dry.SetImpulse(&delay, 65536, 64);
  const SStereo x{RandomSignal(441, 42), RandomSignal(441, 43)};
  const double* in[2] = {x.mL.data(), x.mR.data()};
  auto run = [&in](WDL_ConvolutionEngine_Div& engine) {
    for (int i = 0; i < 10; ++i)
    {
      engine.Add(in, 441, 2);
      engine.Get();
      engine.Advance(engine.Avail(441));
    }
  };
  run(wet);
  run(dry);

  const long before = AllocationCount();
  for (const WDL_ImpulseBuffer* next : {&a, &b, &delay, &a})
  {
    {
      AllocationWatch watch;
      ASSERT_TRUE(wet.PrepareImpulse(next));
      ASSERT_TRUE(dry.PrepareImpulse(next == &a ? &dryDelay : &delay));
      EXPECT_EQ(watch.Count(), 0);
    }
    run(wet);
    ASSERT_TRUE(wet.InstallPrepared());
    ASSERT_TRUE(dry.InstallPrepared());
    run(wet);
    run(dry);
  }
  EXPECT_EQ(AllocationCount(), before);
}

// The owner's hand-over: a worker prepares, publishes `ready`; the audio
// thread installs at a block boundary and clears it. Replaying the same
// installs with SetImpulse afterwards gives the same output bit for bit.
TEST(PreparedInstall, WorkerPreparesWhileTheAudioThreadRuns)
{
  std::vector<WDL_ImpulseBuffer> impulses(4);
  Load(impulses[0], Delay(kTaps, 16383, 1.0), Delay(kTaps, 16383, 1.0));
  Load(impulses[1], RandomImpulse(kTaps, 50), RandomImpulse(kTaps, 50));
  Load(impulses[2], RandomImpulse(kTaps, 51), RandomImpulse(kTaps, 51));
  Load(impulses[3], Delay(kTaps, 0, -1.0), Delay(kTaps, 0, -1.0));

  const std::vector<int> blocks = RandomBlocks(60000, 256, 52);
  int total = 0;
  for (int n : blocks)
    total += n;
  const SStereo x{RandomSignal(total, 53), RandomSignal(total, 54)};

  WDL_ConvolutionEngine_Div engine;
  engine.SetKeepSpectra(true);
  engine.SetImpulse(&impulses[0], 65536, 64);
  std::atomic<bool> ready{false}, done{false}, refused{false};
  std::atomic<int> preparing{0};
  std::vector<std::pair<size_t, int>> installs; // block index, filter
  SStereo out;

  std::thread worker([&] {
    for (int round = 1; !done.load(std::memory_order_acquire); ++round)
    {
      if (ready.load(std::memory_order_acquire))
      {
        std::this_thread::yield();
        continue;
      }
      const int filter = round % 4;
      if (!engine.PrepareImpulse(&impulses[static_cast<size_t>(filter)]))
      {
        refused.store(true, std::memory_order_release);
        return;
      }
      preparing.store(filter, std::memory_order_relaxed);
      ready.store(true, std::memory_order_release);
    }
  });
  int at = 0;
  for (size_t i = 0; i < blocks.size(); ++i)
  {
    // Now and then the test waits for a filter, so that installs happen
    // however the threads are scheduled; between those waits the worker
    // prepares while blocks run.
    while (i % 25 == 24 && !ready.load(std::memory_order_acquire) && !refused.load(std::memory_order_acquire))
      std::this_thread::yield();
    if (ready.load(std::memory_order_acquire))
    {
      ASSERT_TRUE(engine.InstallPrepared());
      installs.emplace_back(i, preparing.load(std::memory_order_relaxed));
      ready.store(false, std::memory_order_release);
    }
    RunBlock(engine, x, at, blocks[i], out);
    at += blocks[i];
  }
  done.store(true, std::memory_order_release);
  worker.join();
  ASSERT_FALSE(refused.load());
  ASSERT_GE(installs.size(), 10u);

  for (const Signal& channel : {out.mL, out.mR})
    for (double y : channel)
      ASSERT_TRUE(std::isfinite(y));
  WDL_ConvolutionEngine_Div reference;
  reference.SetImpulse(&impulses[0], 65536, 64);
  SStereo refOut;
  at = 0;
  size_t next = 0;
  for (size_t i = 0; i < blocks.size(); ++i)
  {
    if (next < installs.size() && installs[next].first == i)
      reference.SetImpulse(&impulses[static_cast<size_t>(installs[next++].second)], 65536, 64);
    RunBlock(reference, x, at, blocks[i], refOut);
    at += blocks[i];
  }
  ExpectSameBits(out, refOut);
}
} // namespace
