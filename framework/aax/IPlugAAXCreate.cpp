// Compiled by the deliverable, not the framework library: it needs MakePlug,
// which only the deliverable defines.
#include "framework/aax/IPlugAAX.h"

AAX_CIPlugParameters* IPlugAAX::Create()
{
  std::unique_ptr<IPlugAPIBase> plug(MakePlug(SAAXInstanceInfo{}));
  if (!plug)
    return nullptr;
  return new IPlugAAX(std::move(plug));
}
