#pragma once
// Counts operator new, to show that a code path allocates nothing. It replaces
// the global allocation functions, so include it in exactly one source file of
// a test executable.
//
// AllocationCount() counts allocations on every thread; an AllocationWatch
// counts those made on the thread that holds it, while it lives, and the
// largest of them.
// ThreadSanitizer brings its own operator new: there the replacement is left
// out, VELMORA_NO_NEW_COUNT is defined and tests that need the count skip.

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_NO_NEW_COUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(VELMORA_NO_NEW_COUNT)
#define VELMORA_NO_NEW_COUNT 1
#endif

// For the first line of a test that needs the count.
#ifdef VELMORA_NO_NEW_COUNT
#define VELMORA_SKIP_UNLESS_NEW_IS_COUNTED() GTEST_SKIP() << "operator new belongs to the sanitizer"
#else
#define VELMORA_SKIP_UNLESS_NEW_IS_COUNTED() static_cast<void>(0)
#endif

namespace
{
std::atomic<long> gAllocations{0};
thread_local bool tWatching = false;
thread_local long tWatched = 0;
thread_local std::size_t tLargest = 0;

// Not inlined: GCC would read the size-0 case below as a 1-byte buffer in
// every caller and warn about the copies into it.
[[maybe_unused]] __attribute__((noinline)) void* CountedAllocate(std::size_t size)
{
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (tWatching)
  {
    ++tWatched;
    if (size > tLargest)
      tLargest = size;
  }
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

class AllocationWatch
{
public:
  AllocationWatch()
  {
    tWatched = 0;
    tLargest = 0;
    tWatching = true;
  }
  ~AllocationWatch() { tWatching = false; }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  long Count() const { return tWatched; }
  std::size_t Largest() const { return tLargest; }
};
} // namespace

inline long AllocationCount() { return gAllocations.load(); }

#ifndef VELMORA_NO_NEW_COUNT
void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  try
  {
    return CountedAllocate(size);
  }
  catch (const std::bad_alloc&)
  {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
