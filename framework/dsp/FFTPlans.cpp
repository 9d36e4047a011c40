#include "framework/dsp/FFTPlans.h"

#include <atomic>
#include <mutex>

namespace
{
enum EPlanKind
{
  kPlanSplitComplex,
  kPlanSplitRealForward,
  kPlanSplitRealInverse,
  kPlanComplexForward,
  kPlanComplexInverse,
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

int Log2OfPowerOfTwo(int n)
{
  if (n < 2 || (n & (n - 1)) != 0)
    return -1;
  int log2 = 0;
  while ((1 << log2) < n)
    ++log2;
  return log2 <= kMaxLog2 ? log2 : -1;
}

void* MakePlan(EPlanKind kind, int n)
{
  const unsigned flags = FFTW_ESTIMATE;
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

  // Four planning arrays of n floats (two inputs, two outputs), each on a
  // 64-byte boundary like the arrays the plans will run on.
  const size_t stride = (static_cast<size_t>(n) + 16 + 15) & ~static_cast<size_t>(15);
  float* mem = fftwf_alloc_real(stride * 4);
  if (!mem)
    return nullptr;
  float* a = mem;
  float* b = mem + stride;
  float* c = mem + 2 * stride;
  float* d = mem + 3 * stride;
  fftwf_iodim dim{n, 1, 1};
  fftwf_plan plan = nullptr;
  switch (kind)
  {
  case kPlanSplitComplex:
    plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a, b, c, d, flags);
    break;
  case kPlanSplitRealForward:
    plan = fftwf_plan_guru_split_dft_r2c(1, &dim, 0, nullptr, a, c, d, flags);
    break;
  case kPlanSplitRealInverse:
    plan = fftwf_plan_guru_split_dft_c2r(1, &dim, 0, nullptr, c, d, a, flags);
    break;
  default:
    break;
  }
  fftwf_free(mem);
  return plan;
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
    plan = MakePlan(kind, n);
    slot.store(plan, std::memory_order_release);
  }
  return plan;
}
} // namespace

fftwf_plan GetSplitComplexPlan(int n)
{
  return static_cast<fftwf_plan>(GetPlan(kPlanSplitComplex, n));
}

fftwf_plan GetSplitRealForwardPlan(int n)
{
  return static_cast<fftwf_plan>(GetPlan(kPlanSplitRealForward, n));
}

fftwf_plan GetSplitRealInversePlan(int n)
{
  return static_cast<fftwf_plan>(GetPlan(kPlanSplitRealInverse, n));
}

fftw_plan GetComplexPlan(int n, bool inverse)
{
  return static_cast<fftw_plan>(GetPlan(inverse ? kPlanComplexInverse : kPlanComplexForward, n));
}
