#include "framework/dsp/ComplexMac.h"
#include "framework/dsp/Intrinsics.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace
{
typedef float V8 __attribute__((vector_size(32), aligned(32), may_alias));

// Sixteen bins at a time stay in registers across all the terms, so the
// accumulator is read and written once per call, not once per term.
#if VELMORA_X86_SIMD && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer) && \
    !defined(__SANITIZE_THREAD__) && !__has_feature(thread_sanitizer)
#define VELMORA_MAC_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VELMORA_MAC_CLONES
#endif
} // namespace

VELMORA_MAC_CLONES
void ComplexMac(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                 const float* const* xRe, const float* const* xIm, const float* const* hRe,
                 const float* const* hIm, int terms, int bins) noexcept
{
  for (int k = 0; k < bins; k += 16)
  {
    V8 r0, r1, i0, i1;
    if (baseRe)
    {
      r0 = *reinterpret_cast<const V8*>(baseRe + k);
      r1 = *reinterpret_cast<const V8*>(baseRe + k + 8);
      i0 = *reinterpret_cast<const V8*>(baseIm + k);
      i1 = *reinterpret_cast<const V8*>(baseIm + k + 8);
    }
    else
    {
      r0 = r1 = i0 = i1 = V8{};
    }
    for (int t = 0; t < terms; ++t)
    {
      const V8 xr0 = *reinterpret_cast<const V8*>(xRe[t] + k);
      const V8 xr1 = *reinterpret_cast<const V8*>(xRe[t] + k + 8);
      const V8 xi0 = *reinterpret_cast<const V8*>(xIm[t] + k);
      const V8 xi1 = *reinterpret_cast<const V8*>(xIm[t] + k + 8);
      const V8 hr0 = *reinterpret_cast<const V8*>(hRe[t] + k);
      const V8 hr1 = *reinterpret_cast<const V8*>(hRe[t] + k + 8);
      const V8 hi0 = *reinterpret_cast<const V8*>(hIm[t] + k);
      const V8 hi1 = *reinterpret_cast<const V8*>(hIm[t] + k + 8);
      r0 += xr0 * hr0 - xi0 * hi0;
      r1 += xr1 * hr1 - xi1 * hi1;
      i0 += xr0 * hi0 + xi0 * hr0;
      i1 += xr1 * hi1 + xi1 * hr1;
    }
    *reinterpret_cast<V8*>(accRe + k) = r0;
    *reinterpret_cast<V8*>(accRe + k + 8) = r1;
    *reinterpret_cast<V8*>(accIm + k) = i0;
    *reinterpret_cast<V8*>(accIm + k + 8) = i1;
  }
}

VELMORA_MAC_CLONES
void ComplexMacPacked(float* accRe, float* accIm, const float* baseRe, const float* baseIm,
                       const float* const* xRe, const float* const* xIm, const float* const* hRe,
                       const float* const* hIm, int terms, int half) noexcept
{
  // One load of h serves bin k and bin N - k.
  for (int k = 0; k < half; k += 8)
  {
    V8 lr, li, ur, ui;
    if (baseRe)
    {
      lr = *reinterpret_cast<const V8*>(baseRe + k);
      li = *reinterpret_cast<const V8*>(baseIm + k);
      ur = *reinterpret_cast<const V8*>(baseRe + half + k);
      ui = *reinterpret_cast<const V8*>(baseIm + half + k);
    }
    else
    {
      lr = li = ur = ui = V8{};
    }
    for (int t = 0; t < terms; ++t)
    {
      const V8 hr = *reinterpret_cast<const V8*>(hRe[t] + k);
      const V8 hi = *reinterpret_cast<const V8*>(hIm[t] + k);
      const V8 xlr = *reinterpret_cast<const V8*>(xRe[t] + k);
      const V8 xli = *reinterpret_cast<const V8*>(xIm[t] + k);
      const V8 xur = *reinterpret_cast<const V8*>(xRe[t] + half + k);
      const V8 xui = *reinterpret_cast<const V8*>(xIm[t] + half + k);
      lr += xlr * hr - xli * hi;
      li += xlr * hi + xli * hr;
      ur += xur * hr + xui * hi;
      ui += xui * hr - xur * hi;
    }
    *reinterpret_cast<V8*>(accRe + k) = lr;
    *reinterpret_cast<V8*>(accIm + k) = li;
    *reinterpret_cast<V8*>(accRe + half + k) = ur;
    *reinterpret_cast<V8*>(accIm + half + k) = ui;
  }
}
