#pragma once
// Flushes denormal floats to zero for the lifetime of the object and restores
// the caller's mode afterwards. Audio thread; no allocation. Where the
// processor's mode cannot be set (kFlushes false) it does nothing.

#include "framework/dsp/Intrinsics.h"

#include <cstdint>

#if VELMORA_X86_SIMD
#include <xmmintrin.h>

class CScopedFlushDenormals
{
public:
  static constexpr bool kFlushes = true;

  CScopedFlushDenormals() noexcept : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
  ~CScopedFlushDenormals() { _mm_setcsr(mSaved); }
  CScopedFlushDenormals(const CScopedFlushDenormals&) = delete;
  CScopedFlushDenormals& operator=(const CScopedFlushDenormals&) = delete;

  // The floating-point control mode of the calling thread, without the
  // sticky exception flags (for tests that check the mode is restored).
  static uint64_t ControlMode() noexcept { return _mm_getcsr() & ~kExceptionFlags; }

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kExceptionFlags = 0x003F;
  unsigned mSaved;
};
#elif defined(__aarch64__)
class CScopedFlushDenormals
{
public:
  static constexpr bool kFlushes = true;

  CScopedFlushDenormals() noexcept : mSaved(ControlMode()) { SetControlMode(mSaved | kFlushToZero); }
  ~CScopedFlushDenormals() { SetControlMode(mSaved); }
  CScopedFlushDenormals(const CScopedFlushDenormals&) = delete;
  CScopedFlushDenormals& operator=(const CScopedFlushDenormals&) = delete;

  // FPCR holds only control bits; the exception flags live in FPSR.
  static uint64_t ControlMode() noexcept
  {
    uint64_t mode;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(mode));
    return mode;
  }

private:
  static void SetControlMode(uint64_t mode) noexcept { __asm__ __volatile__("msr fpcr, %0" : : "r"(mode)); }

  static constexpr uint64_t kFlushToZero = uint64_t{1} << 24;
  uint64_t mSaved;
};
#else
class CScopedFlushDenormals
{
public:
  static constexpr bool kFlushes = false;

  CScopedFlushDenormals() noexcept {}
  CScopedFlushDenormals(const CScopedFlushDenormals&) = delete;
  CScopedFlushDenormals& operator=(const CScopedFlushDenormals&) = delete;

  static uint64_t ControlMode() noexcept { return 0; }
};
#endif
