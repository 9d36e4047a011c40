#pragma once
// Flushes denormal floats to zero for the lifetime of the object and restores
// the caller's mode afterwards. Audio thread; no allocation.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

class CScopedFlushDenormals
{
public:
  CScopedFlushDenormals() noexcept : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
  ~CScopedFlushDenormals() { _mm_setcsr(mSaved); }
  CScopedFlushDenormals(const CScopedFlushDenormals&) = delete;
  CScopedFlushDenormals& operator=(const CScopedFlushDenormals&) = delete;

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned mSaved;
};
#else
class CScopedFlushDenormals
{
};
#endif
