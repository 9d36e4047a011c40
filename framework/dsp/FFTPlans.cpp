#include "framework/dsp/FFTPlans.h"

#include "framework/dsp/FFTWisdom.h"
#include "framework/dsp/PowerOfTwo.h"

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>

namespace
{
enum EPlanKind
{
  kPlanFloatForward,
  kPlanFloatInverse,
  kPlanFloatRealForward,
  kPlanFloatRealInverse,
  kPlanComplexForward,
  kPlanComplexInverse,
  kPlanRealForward,
  kPlanRealInverse,
  kNumPlanKinds
};

constexpr int kMaxLog2 = 30;

// Plans live for the whole process; FFTW frees them at exit through nothing of
// ours, which is fine for a handful of small objects.
std::atomic<void*> gPlans[kNumPlanKinds][kMaxLog2 + 1];

std::mutex& PlannerLock()
{
  static std::mutex lock;
  return lock;
}

bool IsFloatKind(EPlanKind kind)
{
  return kind == kPlanFloatForward || kind == kPlanFloatInverse || kind == kPlanFloatRealForward ||
         kind == kPlanFloatRealInverse;
}

void* MakePlan(EPlanKind kind, int n, unsigned flags)
{
  if (kind == kPlanComplexForward || kind == kPlanComplexInverse)
  {
    fftw_complex* data = fftw_alloc_complex(static_cast<size_t>(n));
    if (!data)
      return nullptr;
    fftw_plan plan = fftw_plan_dft_1d(n, data, data, kind == kPlanComplexForward ? FFTW_FORWARD : FFTW_BACKWARD,
                                      flags | FFTW_UNALIGNED);
    fftw_free(data);
    return plan;
  }
  if (kind == kPlanRealForward || kind == kPlanRealInverse)
  {
    double* real = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* bins = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = nullptr;
    if (real && bins)
      plan = kind == kPlanRealForward ? fftw_plan_dft_r2c_1d(n, real, bins, flags)
                                      : fftw_plan_dft_c2r_1d(n, bins, real, flags);
    fftw_free(real);
    fftw_free(bins);
    return plan;
  }

  fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_plan plan = nullptr;
  if (in && out)
  {
    float* real = reinterpret_cast<float*>(in);
    switch (kind)
    {
    case kPlanFloatForward:
      plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, flags);
      break;
    case kPlanFloatInverse:
      plan = fftwf_plan_dft_1d(n, in, out, FFTW_BACKWARD, flags);
      break;
    case kPlanFloatRealForward:
      plan = fftwf_plan_dft_r2c_1d(n, real, out, flags);
      break;
    case kPlanFloatRealInverse:
      plan = fftwf_plan_dft_c2r_1d(n, out, real, flags);
      break;
    default:
      break;
    }
  }
  fftwf_free(in);
  fftwf_free(out);
  return plan;
}

// What this process has done to FFTW's shared planners; guarded by the
// planner lock.
struct SPlannerSetUp
{
  bool mThreadSafe = false;
  bool mWisdomTried = false;
  bool mWisdomAccepted = false;
};

SPlannerSetUp& PlannerSetUp()
{
  static SPlannerSetUp setUp;
  return setUp;
}

// Called with the planner lock held.
//
// FFTW keeps one planner per precision for the whole process: every plug-in
// in the host that links the same FFTW plans on it, and our lock does not
// serialise them. FFTW's switch makes every planner call and plan destruction
// in the process, theirs included, take FFTW's own lock; it is process-wide
// and may be made any number of times, by us or by them. A foreign planner
// call already running when the switch is made releases that lock on return
// without having taken it, which leaves it open to two planners for the rest
// of the process; so the switch is made when the module loads, before any
// instance exists (gPlannerSetAtLoad).
// Remaining risk: the switch does not guard the wisdom store, so a foreign
// plug-in that imports or forgets wisdom while anyone plans, or that plans
// while our module loads and imports ours, still races with us (another copy
// of this code, such as this plug-in in a second format, counts as foreign:
// its lock is not ours). A foreign plug-in that plans without the switch while
// our module loads can moreover leave FFTW's lock open for good.
void MakePlannerThreadSafe()
{
  SPlannerSetUp& setUp = PlannerSetUp();
  if (setUp.mThreadSafe)
    return;
  fftw_make_planner_thread_safe();
  fftwf_make_planner_thread_safe();
  setUp.mThreadSafe = true;
}

// Called with the planner lock held; returns whether FFTW took the built-in
// wisdom. The import writes FFTW's process-wide wisdom store outside FFTW's
// lock, so it is made once, when the module loads: before any plan of ours,
// and before our instances' set-ups, which run while the host sets up other
// plug-ins that plan. It takes about a millisecond.
bool PreparePlanner()
{
  MakePlannerThreadSafe();
  SPlannerSetUp& setUp = PlannerSetUp();
  if (!setUp.mWisdomTried)
  {
    setUp.mWisdomAccepted = fftwf_import_wisdom_from_string(kConvolutionWisdom) != 0;
    setUp.mWisdomTried = true;
  }
  return setUp.mWisdomAccepted;
}

// Runs while the module loads (static initialisation; kConvolutionWisdom is
// constant-initialised, so it is there already).
struct SPlannerSetAtLoad
{
  SPlannerSetAtLoad()
  {
    std::lock_guard<std::mutex> guard(PlannerLock());
    PreparePlanner();
  }
} gPlannerSetAtLoad;

void* GetPlan(EPlanKind kind, int n)
{
  const int log2 = Log2OfPowerOfTwo(n);
  if (log2 < 0)
    return nullptr;
  std::atomic<void*>& slot = gPlans[kind][log2];
  if (void* plan = slot.load(std::memory_order_acquire))
    return plan;
  std::lock_guard<std::mutex> guard(PlannerLock());
  void* plan = slot.load(std::memory_order_relaxed);
  if (!plan)
  {
    const bool wisdom = PreparePlanner();
    // The convolution's transforms come from the built-in wisdom when this
    // FFTW accepts it; estimate-mode plans are much slower from 8192 points up.
    if (IsFloatKind(kind) && wisdom)
      plan = MakePlan(kind, n, kWisdomRigour | FFTW_WISDOM_ONLY);
    if (!plan)
      plan = MakePlan(kind, n, FFTW_ESTIMATE);
    slot.store(plan, std::memory_order_release);
  }
  return plan;
}
} // namespace

bool BuiltInWisdomAccepted()
{
  std::lock_guard<std::mutex> guard(PlannerLock());
  return PreparePlanner();
}

bool FloatPlanFromWisdom(int n, bool inverse, bool real)
{
  if (Log2OfPowerOfTwo(n) < 0)
    return false;
  std::lock_guard<std::mutex> guard(PlannerLock());
  if (!PreparePlanner())
    return false;
  const EPlanKind kind = real ? (inverse ? kPlanFloatRealInverse : kPlanFloatRealForward)
                              : (inverse ? kPlanFloatInverse : kPlanFloatForward);
  void* plan = MakePlan(kind, n, kWisdomRigour | FFTW_WISDOM_ONLY);
  if (!plan)
    return false;
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
  return true;
}

std::string MeasureConvolutionWisdom(int minSize, int maxSize)
{
  std::lock_guard<std::mutex> guard(PlannerLock());
  // No import: the measurement starts from whatever the caller left in the
  // store (the generator forgets it all first).
  MakePlannerThreadSafe();
  for (int n = minSize; n <= maxSize; n *= 2)
  {
    for (EPlanKind kind : {kPlanFloatForward, kPlanFloatInverse, kPlanFloatRealForward, kPlanFloatRealInverse})
    {
      if (void* plan = MakePlan(kind, n, kWisdomRigour))
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    }
  }
  std::string text;
  if (char* wisdom = fftwf_export_wisdom_to_string())
  {
    text = wisdom;
    std::free(wisdom);
  }
  return text;
}

fftwf_plan GetFloatComplexPlan(int n, bool inverse)
{
  return static_cast<fftwf_plan>(GetPlan(inverse ? kPlanFloatInverse : kPlanFloatForward, n));
}

fftwf_plan GetFloatRealForwardPlan(int n)
{
  return static_cast<fftwf_plan>(GetPlan(kPlanFloatRealForward, n));
}

fftwf_plan GetFloatRealInversePlan(int n)
{
  return static_cast<fftwf_plan>(GetPlan(kPlanFloatRealInverse, n));
}

fftw_plan GetComplexPlan(int n, bool inverse)
{
  return static_cast<fftw_plan>(GetPlan(inverse ? kPlanComplexInverse : kPlanComplexForward, n));
}

fftw_plan GetRealForwardPlan(int n)
{
  return static_cast<fftw_plan>(GetPlan(kPlanRealForward, n));
}

fftw_plan GetRealInversePlan(int n)
{
  return static_cast<fftw_plan>(GetPlan(kPlanRealInverse, n));
}
