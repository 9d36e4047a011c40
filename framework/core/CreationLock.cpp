/*
 * Hands out one process-wide recursive mutex, built on first use.
 */
#include "framework/core/CreationLock.h"

std::recursive_mutex& GetPlugCreationLock()
{
  static std::recursive_mutex lock;
  return lock;
}
