// Instance creation of the AAX deliverable.
#include "framework/aax/IPlugAAX.h"
#include "framework/core/CreationLock.h"
#include "plugin/Velmora3.h"

#include <new>

// Allocation and construction happen one after another under the process-wide
// creation lock. A constructor that throws frees the memory and leaves the
// lock before the exception passes on; no memory gives null.
IPlugAPIBase* MakePlug(const SAAXInstanceInfo& /*info*/)
{
  return CreateUnderLock([]() -> IPlugAPIBase* { return new (std::nothrow) Velmora3(kAPIAAX); });
}
