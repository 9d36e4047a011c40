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

// Called with the planner lock held.
bool ImportBuiltInWisdom()
{
  static const bool imported = fftwf_import_wisdom_from_string(kConvolutionWisdom) != 0;
  return imported;
}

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
    // The convolution's transforms come from the built-in wisdom when this
    // FFTW accepts it; estimate-mode plans are much slower from 8192 points up.
    if (IsFloatKind(kind) && ImportBuiltInWisdom())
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
  return ImportBuiltInWisdom();
}

bool FloatPlanFromWisdom(int n, bool inverse, bool real)
{
  if (Log2OfPowerOfTwo(n) < 0)
    return false;
  std::lock_guard<std::mutex> guard(PlannerLock());
  if (!ImportBuiltInWisdom())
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
