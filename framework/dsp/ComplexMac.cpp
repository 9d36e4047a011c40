/*
 * Computes acc = base + the sum over terms of x[t]·h[t], as complex products per frequency bin
 * held in separate real and imaginary arrays. It does this through one of three interchangeable
 * paths: a portable blocked loop, SSE, or AVX2 with FMA. The packed form covers lower bins [0,
 * bins) and their partners at half + k, multiplying each partner by the conjugate of the lower
 * bin's h. CurrentPath picks the widest path the build and CPU offer on first use and caches it in
 * an atomic pointer; SetComplexMacPath can force any available path. Each vector path hands its
 * leftover bins to the portable block routine.
 */
#include "framework/dsp/ComplexMac.h"
#include "framework/dsp/Intrinsics.h"

#include <algorithm>
#include <atomic>

// The vector paths are plain functions with a function-level target, chosen
// at run time: no whole-file flags and no compiler-made dispatch, so every
// build, the sanitized ones included, compiles and runs the code that ships.
#if VELMORA_X86_SIMD && defined(__x86_64__)
#define VELMORA_MAC_X86 1
#include <immintrin.h>
#else
// Without the x86 flag, or on another architecture, only the portable path is compiled.
#define VELMORA_MAC_X86 0
#endif

namespace
{
using FMac = void (*)(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
                      const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms,
                      int bins) noexcept;
using FMacPacked = void (*)(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                            const float* const* xRe, const float* const* xIm, const float* const* hRe,
                            const float* const* hIm, int terms, int half, int bins) noexcept;

// Bins per block of the portable path, and the most a vector path leaves to it.
constexpr int kBlock = 16;

// ComplexMac over bins [k, k + count), count <= kBlock. The block's sums stay
// in locals across all the terms, so the accumulator is read and written once
// per call, not once per term.
inline void MacBlock(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
                     const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms, int k,
                     int count) noexcept
{
  // The locals are sized for the largest block, so count must not exceed kBlock.
  float re[kBlock], im[kBlock];
  for (int j = 0; j < count; ++j)
  {
    // A null baseRe starts the sums at zero, so acc is overwritten rather than added to. Each
    // block reads its base bins before storing them, so acc may be the same array as base.
    re[j] = baseRe ? baseRe[k + j] : 0.0f;
    im[j] = baseRe ? baseIm[k + j] : 0.0f;
  }
  for (int t = 0; t < terms; ++t)
  {
    // Each term's arrays are offset to the block start, so every x and h array needs at least bins
    // entries.
    const float* xr = xRe[t] + k;
    const float* xi = xIm[t] + k;
    const float* hr = hRe[t] + k;
    const float* hi = hIm[t] + k;
    for (int j = 0; j < count; ++j)
    {
      // (xr + i·xi)(hr + i·hi) = (xr·hr − xi·hi) + i·(xr·hi + xi·hr).
      re[j] += xr[j] * hr[j] - xi[j] * hi[j];
      im[j] += xr[j] * hi[j] + xi[j] * hr[j];
    }
  }
  for (int j = 0; j < count; ++j)
  {
    accRe[k + j] = re[j];
    accIm[k + j] = im[j];
  }
}

// ComplexMacPacked over lower bins [k, k + count) and their upper partners,
// count <= kBlock.
inline void MacPackedBlock(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                           const float* const* xRe, const float* const* xIm, const float* const* hRe,
                           const float* const* hIm, int terms, int half, int k, int count) noexcept
{
  float lr[kBlock], li[kBlock], ur[kBlock], ui[kBlock];
  for (int j = 0; j < count; ++j)
  {
    lr[j] = baseRe ? baseRe[k + j] : 0.0f;
    li[j] = baseRe ? baseIm[k + j] : 0.0f;
    ur[j] = baseRe ? baseRe[half + k + j] : 0.0f;
    ui[j] = baseRe ? baseIm[half + k + j] : 0.0f;
  }
  for (int t = 0; t < terms; ++t)
  {
    // h is indexed by lower bin only, while x is read at both k and half + k, so x arrays need
    // half + bins entries.
    const float* hr = hRe[t] + k;
    const float* hi = hIm[t] + k;
    const float* xlr = xRe[t] + k;
    const float* xli = xIm[t] + k;
    const float* xur = xRe[t] + half + k;
    const float* xui = xIm[t] + half + k;
    for (int j = 0; j < count; ++j)
    {
      lr[j] += xlr[j] * hr[j] - xli[j] * hi[j];
      li[j] += xlr[j] * hi[j] + xli[j] * hr[j];
      // The upper partner is multiplied by the conjugate of h: (xur + i·xui)(hr − i·hi) gives real
      // xur·hr + xui·hi and imaginary xui·hr − xur·hi.
      ur[j] += xur[j] * hr[j] + xui[j] * hi[j];
      ui[j] += xui[j] * hr[j] - xur[j] * hi[j];
    }
  }
  for (int j = 0; j < count; ++j)
  {
    accRe[k + j] = lr[j];
    accIm[k + j] = li[j];
    accRe[half + k + j] = ur[j];
    accIm[half + k + j] = ui[j];
  }
}

void ScalarMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
               const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms,
               int bins) noexcept
{
  int k = 0;
  // Example: 40 bins run full blocks at 0 and 16, then an 8-bin block at 32.
  for (; k + kBlock <= bins; k += kBlock)
    MacBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, k, kBlock);
  // A remainder of 1 to 15 bins goes through one shorter block.
  if (k < bins)
    MacBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, k, bins - k);
}

void ScalarMacPacked(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
                     const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms,
                     int half, int bins) noexcept
{
  int k = 0;
  for (; k + kBlock <= bins; k += kBlock)
    MacPackedBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, half, k, kBlock);
  if (k < bins)
    MacPackedBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, half, k, bins - k);
}

#if VELMORA_MAC_X86
// Eight bins at a time (four lower bins and their upper partners for the
// packed form). Unaligned loads: the upper half of a packed spectrum starts wherever `half`
// puts it, and on aligned data they cost the same.
void SSEMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
            const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms, int bins) noexcept
{
  int k = 0;
  // Two four-wide registers per array give eight bins per step and two independent sums per
  // component.
  for (; k + 8 <= bins; k += 8)
  {
    __m128 r0 = _mm_setzero_ps(), r1 = r0, i0 = r0, i1 = r0;
    if (baseRe)
    {
      r0 = _mm_loadu_ps(baseRe + k);
      r1 = _mm_loadu_ps(baseRe + k + 4);
      i0 = _mm_loadu_ps(baseIm + k);
      i1 = _mm_loadu_ps(baseIm + k + 4);
    }
    for (int t = 0; t < terms; ++t)
    {
      const __m128 xr0 = _mm_loadu_ps(xRe[t] + k), xr1 = _mm_loadu_ps(xRe[t] + k + 4);
      const __m128 xi0 = _mm_loadu_ps(xIm[t] + k), xi1 = _mm_loadu_ps(xIm[t] + k + 4);
      const __m128 hr0 = _mm_loadu_ps(hRe[t] + k), hr1 = _mm_loadu_ps(hRe[t] + k + 4);
      const __m128 hi0 = _mm_loadu_ps(hIm[t] + k), hi1 = _mm_loadu_ps(hIm[t] + k + 4);
      r0 = _mm_add_ps(r0, _mm_sub_ps(_mm_mul_ps(xr0, hr0), _mm_mul_ps(xi0, hi0)));
      r1 = _mm_add_ps(r1, _mm_sub_ps(_mm_mul_ps(xr1, hr1), _mm_mul_ps(xi1, hi1)));
      i0 = _mm_add_ps(i0, _mm_add_ps(_mm_mul_ps(xr0, hi0), _mm_mul_ps(xi0, hr0)));
      i1 = _mm_add_ps(i1, _mm_add_ps(_mm_mul_ps(xr1, hi1), _mm_mul_ps(xi1, hr1)));
    }
    _mm_storeu_ps(accRe + k, r0);
    _mm_storeu_ps(accRe + k + 4, r1);
    _mm_storeu_ps(accIm + k, i0);
    _mm_storeu_ps(accIm + k + 4, i1);
  }
  // Fewer than eight bins remain (for 19 bins, steps at 0 and 8 leave 3 at 16), and the portable
  // block finishes them.
  if (k < bins)
    MacBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, k, bins - k);
}

void SSEMacPacked(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
                  const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms,
                  int half, int bins) noexcept
{
  int k = 0;
  // Four lower bins per step, together with their four upper partners at half + k.
  for (; k + 4 <= bins; k += 4)
  {
    __m128 lr = _mm_setzero_ps(), li = lr, ur = lr, ui = lr;
    if (baseRe)
    {
      lr = _mm_loadu_ps(baseRe + k);
      li = _mm_loadu_ps(baseIm + k);
      ur = _mm_loadu_ps(baseRe + half + k);
      ui = _mm_loadu_ps(baseIm + half + k);
    }
    for (int t = 0; t < terms; ++t)
    {
      const __m128 hr = _mm_loadu_ps(hRe[t] + k), hi = _mm_loadu_ps(hIm[t] + k);
      const __m128 xlr = _mm_loadu_ps(xRe[t] + k), xli = _mm_loadu_ps(xIm[t] + k);
      const __m128 xur = _mm_loadu_ps(xRe[t] + half + k), xui = _mm_loadu_ps(xIm[t] + half + k);
      lr = _mm_add_ps(lr, _mm_sub_ps(_mm_mul_ps(xlr, hr), _mm_mul_ps(xli, hi)));
      li = _mm_add_ps(li, _mm_add_ps(_mm_mul_ps(xlr, hi), _mm_mul_ps(xli, hr)));
      ur = _mm_add_ps(ur, _mm_add_ps(_mm_mul_ps(xur, hr), _mm_mul_ps(xui, hi)));
      ui = _mm_add_ps(ui, _mm_sub_ps(_mm_mul_ps(xui, hr), _mm_mul_ps(xur, hi)));
    }
    _mm_storeu_ps(accRe + k, lr);
    _mm_storeu_ps(accIm + k, li);
    _mm_storeu_ps(accRe + half + k, ur);
    _mm_storeu_ps(accIm + half + k, ui);
  }
  if (k < bins)
    MacPackedBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, half, k, bins - k);
}

// Sixteen bins at a time (eight lower bins and their upper partners for the
// packed form). Each product pair is fused once and added to the sum, so a sum's
// dependency chain grows by one addition per term.
__attribute__((target("avx2,fma"))) void AVX2Mac(float* accRe, float* accIm, const float* baseRe,
                                                 const float* baseIm, const float* const* xRe,
                                                 const float* const* xIm, const float* const* hRe,
                                                 const float* const* hIm, int terms, int bins) noexcept
{
  int k = 0;
  // Example: 40 bins run steps at 0 and 16, leaving 8 bins at 32 for MacBlock.
  for (; k + 16 <= bins; k += 16)
  {
    __m256 r0 = _mm256_setzero_ps(), r1 = r0, i0 = r0, i1 = r0;
    if (baseRe)
    {
      r0 = _mm256_loadu_ps(baseRe + k);
      r1 = _mm256_loadu_ps(baseRe + k + 8);
      i0 = _mm256_loadu_ps(baseIm + k);
      i1 = _mm256_loadu_ps(baseIm + k + 8);
    }
    for (int t = 0; t < terms; ++t)
    {
      const __m256 xr0 = _mm256_loadu_ps(xRe[t] + k), xr1 = _mm256_loadu_ps(xRe[t] + k + 8);
      const __m256 xi0 = _mm256_loadu_ps(xIm[t] + k), xi1 = _mm256_loadu_ps(xIm[t] + k + 8);
      const __m256 hr0 = _mm256_loadu_ps(hRe[t] + k), hr1 = _mm256_loadu_ps(hRe[t] + k + 8);
      const __m256 hi0 = _mm256_loadu_ps(hIm[t] + k), hi1 = _mm256_loadu_ps(hIm[t] + k + 8);
      // fmsub rounds xr·hr − xi·hi once instead of after each product, so results may differ in
      // the last bits from the SSE and portable paths.
      r0 = _mm256_add_ps(r0, _mm256_fmsub_ps(xr0, hr0, _mm256_mul_ps(xi0, hi0)));
      r1 = _mm256_add_ps(r1, _mm256_fmsub_ps(xr1, hr1, _mm256_mul_ps(xi1, hi1)));
      i0 = _mm256_add_ps(i0, _mm256_fmadd_ps(xr0, hi0, _mm256_mul_ps(xi0, hr0)));
      i1 = _mm256_add_ps(i1, _mm256_fmadd_ps(xr1, hi1, _mm256_mul_ps(xi1, hr1)));
    }
    _mm256_storeu_ps(accRe + k, r0);
    _mm256_storeu_ps(accRe + k + 8, r1);
    _mm256_storeu_ps(accIm + k, i0);
    _mm256_storeu_ps(accIm + k + 8, i1);
  }
  if (k < bins)
    MacBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, k, bins - k);
}

__attribute__((target("avx2,fma"))) void AVX2MacPacked(float* accRe, float* accIm, const float* baseRe,
                                                       const float* baseIm, const float* const* xRe,
                                                       const float* const* xIm, const float* const* hRe,
                                                       const float* const* hIm, int terms, int half,
                                                       int bins) noexcept
{
  int k = 0;
  // Eight lower bins per step, plus their eight upper partners.
  for (; k + 8 <= bins; k += 8)
  {
    __m256 lr = _mm256_setzero_ps(), li = lr, ur = lr, ui = lr;
    if (baseRe)
    {
      lr = _mm256_loadu_ps(baseRe + k);
      li = _mm256_loadu_ps(baseIm + k);
      ur = _mm256_loadu_ps(baseRe + half + k);
      ui = _mm256_loadu_ps(baseIm + half + k);
    }
    for (int t = 0; t < terms; ++t)
    {
      const __m256 hr = _mm256_loadu_ps(hRe[t] + k), hi = _mm256_loadu_ps(hIm[t] + k);
      const __m256 xlr = _mm256_loadu_ps(xRe[t] + k), xli = _mm256_loadu_ps(xIm[t] + k);
      const __m256 xur = _mm256_loadu_ps(xRe[t] + half + k), xui = _mm256_loadu_ps(xIm[t] + half + k);
      lr = _mm256_add_ps(lr, _mm256_fmsub_ps(xlr, hr, _mm256_mul_ps(xli, hi)));
      li = _mm256_add_ps(li, _mm256_fmadd_ps(xlr, hi, _mm256_mul_ps(xli, hr)));
      ur = _mm256_add_ps(ur, _mm256_fmadd_ps(xur, hr, _mm256_mul_ps(xui, hi)));
      ui = _mm256_add_ps(ui, _mm256_fmsub_ps(xui, hr, _mm256_mul_ps(xur, hi)));
    }
    _mm256_storeu_ps(accRe + k, lr);
    _mm256_storeu_ps(accIm + k, li);
    _mm256_storeu_ps(accRe + half + k, ur);
    _mm256_storeu_ps(accIm + half + k, ui);
  }
  if (k < bins)
    MacPackedBlock(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, half, k, bins - k);
}

bool CpuHasAVX2() noexcept
{
  // Initialises the CPU model data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  // Both features are required, because the AVX2 functions are compiled for avx2 and fma together.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

// Ties an enumerator to its two routines, so forcing a path switches both forms together and
// GetComplexMacPath reports the path in use.
struct SMacPath
{
  EComplexMacPath mPath;
  FMac mMac;
  FMacPacked mMacPacked;
};

// These are constexpr objects, so the entries exist before any call and their addresses stay fixed
// for the atomic pointer to hold.
constexpr SMacPath kScalarPath{EComplexMacPath::kScalar, ScalarMac, ScalarMacPacked};
#if VELMORA_MAC_X86
constexpr SMacPath kSSEPath{EComplexMacPath::kSSE, SSEMac, SSEMacPacked};
constexpr SMacPath kAVX2Path{EComplexMacPath::kAVX2, AVX2Mac, AVX2MacPacked};
#endif

// nullptr when this build or CPU lacks the path.
const SMacPath* Available(EComplexMacPath path) noexcept
{
  switch (path)
  {
  case EComplexMacPath::kScalar:
    return &kScalarPath;
#if VELMORA_MAC_X86
  case EComplexMacPath::kSSE:
    return &kSSEPath;
  case EComplexMacPath::kAVX2:
    // SSE is not checked at run time on x86_64 builds; only AVX2 and FMA are.
    return CpuHasAVX2() ? &kAVX2Path : nullptr;
#endif
  // kSSE and kAVX2 reach this case when the x86 paths are not built.
  default:
    return nullptr;
  }
}

// Set once at first use, or when a test forces a path; one atomic load per
// call, so a call never mixes paths.
std::atomic<const SMacPath*> gPath{nullptr};

const SMacPath& CurrentPath() noexcept
{
  // After the first call, this acquire load is the only cost.
  if (const SMacPath* path = gPath.load(std::memory_order_acquire)) [[likely]]
    return *path;
  // First use (CPU feature bits only: no lock, no allocation, fine on the audio
  // thread). Racing first uses pick the same; a path forced meanwhile wins.
  const SMacPath* best = Available(EComplexMacPath::kAVX2);
  if (!best)
    best = Available(EComplexMacPath::kSSE);
  if (!best)
    best = &kScalarPath;
  // compare_exchange stores only into an empty pointer, so a path forced by SetComplexMacPath
  // between the load above and here is kept. On failure, expected holds that stored path.
  const SMacPath* expected = nullptr;
  if (!gPath.compare_exchange_strong(expected, best, std::memory_order_acq_rel, std::memory_order_acquire))
    return *expected;
  return *best;
}
} // namespace

void ComplexMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
                const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms,
                int bins) noexcept
{
  // The path is read once per call, so a path change takes effect only for calls that start later.
  CurrentPath().mMac(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, bins);
}

void ComplexMacPacked(float* accRe, float* accIm, const float* baseRe, const float* baseIm, const float* const* xRe,
                      const float* const* xIm, const float* const* hRe, const float* const* hIm, int terms,
                      int half, int bins) noexcept
{
  // bins is clamped to half so the upper partners stay in [half, 2·half); a negative value means
  // all half lower bins. Example: half 512 with bins 600 gives 512.
  CurrentPath().mMacPacked(accRe, accIm, baseRe, baseIm, xRe, xIm, hRe, hIm, terms, half,
                           bins < 0 ? half : std::min(bins, half));
}

// An unavailable path returns false and leaves the current choice unchanged. An available one
// replaces even a path already chosen.
bool SetComplexMacPath(EComplexMacPath path) noexcept
{
  const SMacPath* available = Available(path);
  if (!available)
    return false;
  gPath.store(available, std::memory_order_release);
  return true;
}

EComplexMacPath GetComplexMacPath() noexcept
{
  // If no path has been chosen yet, this call makes the first-use choice.
  return CurrentPath().mPath;
}
