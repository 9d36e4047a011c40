#pragma once
// The process-wide creation lock: format entries construct plug-in instances
// one after another under it (construction creates folders and reads
// settings). Created on first use, thread-safely; recursive, so a constructor
// that creates a helper instance does not deadlock.

#include <mutex>

std::recursive_mutex& GetPlugCreationLock();

// Runs `create` under the creation lock and returns its result; the lock is
// released on every path, also when `create` throws. Any thread but the audio
// thread.
template <class Create>
auto CreateUnderLock(Create&& create)
{
  std::lock_guard<std::recursive_mutex> lock(GetPlugCreationLock());
  return create();
}
