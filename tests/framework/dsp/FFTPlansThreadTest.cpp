#include "framework/dsp/ConvolutionEngine.h"
#include "framework/dsp/FFTPlans.h"
#include "framework/dsp/FFTWisdom.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// Transform sizes another plug-in might plan: some of ours, some not.
constexpr int kForeignSizes[] = {64, 100, 256, 441, 1024, 1536, 4096, 6000, 16384, 32768};
constexpr int kForeignMaxSize = 32768;

// How a child process ends.
enum EChildExit
{
  kChildOk = 0,
  kForeignPlanWrong = 10,
  kNoOverlap,
  kOurPlanMissing,
  kOurTransformWrong,
  kConvolutionWrong
};

// Someone else's plug-in in the same host process: plain FFTW calls on the
// process's shared planners, in both precisions, in a loop, knowing nothing of
// our lock. Each real plan is checked on a unit impulse at sample 1, whose
// transform is e^(-2 pi i k / n).
class CForeignPlanner
{
public:
  CForeignPlanner() : mThread([this] { Run(); }) {}
  ~CForeignPlanner() { Stop(); }

  long Plans() const { return mPlans.load(std::memory_order_acquire); }

  // Joins the thread; whether every plan it made was right.
  bool Stop()
  {
    mStop.store(true, std::memory_order_relaxed);
    if (mThread.joinable())
      mThread.join();
    return mAllRight;
  }

private:
  void Run()
  {
    fftw_complex* complexData = fftw_alloc_complex(kForeignMaxSize);
    float* real = fftwf_alloc_real(kForeignMaxSize);
    fftwf_complex* bins = fftwf_alloc_complex(kForeignMaxSize / 2 + 1);
    for (size_t i = 0; !mStop.load(std::memory_order_relaxed); ++i)
    {
      const int n = kForeignSizes[i % std::size(kForeignSizes)];
      fftw_plan complexPlan = fftw_plan_dft_1d(n, complexData, complexData, FFTW_FORWARD, FFTW_ESTIMATE);
      fftwf_plan realPlan = fftwf_plan_dft_r2c_1d(n, real, bins, FFTW_ESTIMATE);
      if (!complexPlan || !realPlan)
        mAllRight = false;
      else
      {
        std::fill(real, real + n, 0.0f);
        real[1] = 1.0f;
        fftwf_execute(realPlan);
        for (int k = 0; k <= n / 2; k += 7)
        {
          const double angle = -2.0 * std::numbers::pi * k / n;
          if (std::abs(bins[k][0] - std::cos(angle)) > 1e-5 || std::abs(bins[k][1] - std::sin(angle)) > 1e-5)
            mAllRight = false;
        }
      }
      fftw_destroy_plan(complexPlan);
      fftwf_destroy_plan(realPlan);
      mPlans.fetch_add(1, std::memory_order_release);
    }
    fftw_free(complexData);
    fftwf_free(real);
    fftwf_free(bins);
  }

  std::atomic<bool> mStop{false};
  std::atomic<long> mPlans{0};
  bool mAllRight = true;
  std::thread mThread;
};

std::vector<double> RandomSignal(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> s(static_cast<size_t>(n));
  for (double& v : s)
    v = dist(rng);
  return s;
}

// Every kind of plan the cache makes, over the sizes the engines and the filter
// design use and more: each one planned while the foreign thread plans.
bool MakeEveryPlan()
{
  bool all = true;
  for (int n = 2; n <= 65536; n *= 2)
    for (bool inverse : {false, true})
    {
      all = all && GetFloatComplexPlan(n, inverse) && GetComplexPlan(n, inverse);
      all = all && (inverse ? GetFloatRealInversePlan(n) != nullptr : GetFloatRealForwardPlan(n) != nullptr);
      all = all && (inverse ? GetRealInversePlan(n) != nullptr : GetRealForwardPlan(n) != nullptr);
    }
  return all;
}

// Our double complex and single real forward plans against a naive DFT.
bool OurTransformsRight()
{
  constexpr int n = 512;
  const std::vector<double> x = RandomSignal(2 * n, 7);
  std::vector<std::complex<double>> data(n);
  for (int t = 0; t < n; ++t)
    data[static_cast<size_t>(t)] = {x[static_cast<size_t>(2 * t)], x[static_cast<size_t>(2 * t + 1)]};
  const auto naive = [n](auto signal, int k) {
    std::complex<double> sum;
    for (int t = 0; t < n; ++t)
      sum += signal(t) * std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
    return sum;
  };
  const std::vector<std::complex<double>> input = data;
  auto* inPlace = reinterpret_cast<fftw_complex*>(data.data());
  fftw_execute_dft(GetComplexPlan(n, false), inPlace, inPlace);
  bool right = true;
  for (int k = 0; k < n; ++k)
    right = right && std::abs(data[static_cast<size_t>(k)] -
                              naive([&](int t) { return input[static_cast<size_t>(t)]; }, k)) < 1e-9;

  float* real = fftwf_alloc_real(n);
  fftwf_complex* bins = fftwf_alloc_complex(n / 2 + 1);
  for (int t = 0; t < n; ++t)
    real[t] = static_cast<float>(x[static_cast<size_t>(t)]);
  fftwf_execute_dft_r2c(GetFloatRealForwardPlan(n), real, bins);
  for (int k = 0; k <= n / 2; ++k)
    right = right && std::abs(std::complex<double>(bins[k][0], bins[k][1]) -
                              naive([&](int t) { return std::complex<double>(real[t]); }, k)) < 1e-3;
  fftwf_free(real);
  fftwf_free(bins);
  return right;
}

// Output of an engine loaded while the foreign thread planned, against direct
// convolution: largest error of either channel within 1e-5 of the output's
// RMS (single-precision arithmetic).
bool ConvolutionRight(WDL_ConvolutionEngine_Div& engine, const std::vector<double>& taps)
{
  constexpr int kSamples = 1024;
  const std::vector<double> input = RandomSignal(kSamples, 3);
  const double* in[2] = {input.data(), input.data()};
  engine.Add(in, kSamples, 2);
  if (engine.Avail(kSamples) != kSamples)
    return false;
  const double* const* out = engine.Get();
  double worst = 0.0, power = 0.0;
  for (int t = 0; t < kSamples; ++t)
  {
    double direct = 0.0;
    for (int i = 0; i <= t && i < static_cast<int>(taps.size()); ++i)
      direct += taps[static_cast<size_t>(i)] * input[static_cast<size_t>(t - i)];
    power += direct * direct;
    worst = std::max({worst, std::abs(out[0][t] - direct), std::abs(out[1][t] - direct)});
  }
  return worst < 1e-5 * std::sqrt(power / kSamples);
}

// One instance of ours being set up: an engine's set-up plans its
// single-precision transforms from the built-in wisdom; the filter design
// plans in double precision; and every other kind of plan the cache makes.
struct SOurInstance
{
  explicit SOurInstance(unsigned seed) : mTaps(RandomSignal(4000, seed)) {}

  void SetUp(int blockHint)
  {
    WDL_ImpulseBuffer impulse;
    impulse.SetNumChannels(1);
    impulse.SetLength(static_cast<int>(mTaps.size()));
    std::copy(mTaps.begin(), mTaps.end(), impulse.GetChannel(0));
    mLoaded = mEngine.SetImpulse(&impulse, 65536, blockHint) == static_cast<int>(mTaps.size());
    mPlanned = GetRealForwardPlan(32768) && GetRealInversePlan(32768) && MakeEveryPlan();
  }

  std::vector<double> mTaps;
  WDL_ConvolutionEngine_Div mEngine;
  bool mLoaded = false;
  bool mPlanned = false;
};

// Runs in a fresh process, so that every first plan of ours is made while
// the foreign planner runs (a process that has made them only looks them up).
// The foreign planner starts before we plan anything, as it would in a host;
// only our module's loading precedes it. Two instances of ours set up at once,
// as hosts do. Ends the process with an EChildExit.
[[noreturn]] void LoadWhileForeignPlans()
{
  // A corrupted planner may loop for ever: end the child instead.
  alarm(120);
  CForeignPlanner foreign;
  while (foreign.Plans() < 2)
    std::this_thread::yield();
  const long foreignBefore = foreign.Plans();

  SOurInstance first(11), second(12);
  std::thread secondSetUp([&second] { second.SetUp(256); });
  first.SetUp(64);
  secondSetUp.join();

  const long foreignDuring = foreign.Plans() - foreignBefore;
  const bool foreignRight = foreign.Stop();
  int exitCode = kChildOk;
  if (!foreignRight)
    exitCode = kForeignPlanWrong;
  else if (foreignDuring < 1)
    exitCode = kNoOverlap;
  else if (!first.mLoaded || !first.mPlanned || !second.mLoaded || !second.mPlanned)
    exitCode = kOurPlanMissing;
  else if (!OurTransformsRight())
    exitCode = kOurTransformWrong;
  else if (!ConvolutionRight(first.mEngine, first.mTaps) || !ConvolutionRight(second.mEngine, second.mTaps))
    exitCode = kConvolutionWrong;
  std::exit(exitCode);
}

// Without FFTW's process-wide switch, or with the switch made only when we
// first plan, the two planners corrupt each other's state: a crash, a hang or
// a wrong plan in nearly every run. Each run is a fresh process (a re-executed
// death-test child); a ThreadSanitizer report ends it with a failing exit code
// too.
TEST(FFTPlansThread, ForeignPlannerRunsWhileOursLoads)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kRuns = 8;
  for (int run = 0; run < kRuns; ++run)
    EXPECT_EXIT(LoadWhileForeignPlans(), ::testing::ExitedWithCode(kChildOk), "") << "run " << run;
}

// The import writes FFTW's wisdom store outside FFTW's lock, so it is done
// when the module loads, not at the first set-up, when other plug-ins may be
// planning: in a fresh process, before anything of ours runs, a plain
// wisdom-only plan of a size the wisdom covers already exists.
[[noreturn]] void PlanFromWisdomWithoutUs()
{
  constexpr int n = 4096;
  fftwf_complex* in = fftwf_alloc_complex(n);
  fftwf_complex* out = fftwf_alloc_complex(n);
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, kWisdomRigour | FFTW_WISDOM_ONLY);
  const bool planned = plan != nullptr;
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  std::exit(planned ? 0 : 1);
}

TEST(FFTPlansThread, WisdomIsImportedWhenTheModuleLoads)
{
  if (!__builtin_cpu_supports("avx"))
    GTEST_SKIP() << "the built-in wisdom was measured with AVX transforms";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PlanFromWisdomWithoutUs(), ::testing::ExitedWithCode(0), "");
}
} // namespace
