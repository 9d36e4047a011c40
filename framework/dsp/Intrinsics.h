#pragma once
// Whether this build uses x86 vector intrinsics (SSE2 and, chosen at run time,
// AVX2/FMA/AVX-512). Every use in the engine and the framework's DSP sits
// behind VELMORA_X86_SIMD and has a portable fallback that gives the same
// results, so the code also builds for other processors (aarch64 Linux).
// Defining VELMORA_NO_INTRINSICS (CMake option VELMORA_PORTABLE_ENGINE) takes
// the fallbacks on x86 too; CI builds and tests the engine that way.

#if !defined(VELMORA_NO_INTRINSICS) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define VELMORA_X86_SIMD 1
#else
#define VELMORA_X86_SIMD 0
#endif
