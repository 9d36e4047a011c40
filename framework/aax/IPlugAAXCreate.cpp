// Kept apart from the wrapper: it needs MakePlug, which only the deliverable
// defines, so code that links the wrapper without a deliverable (tests) does
// not pull it in.
#include "framework/aax/IPlugAAX.h"

AAX_CIPlugParameters* IPlugAAX::Create()
{
  std::unique_ptr<IPlugAPIBase> plug(MakePlug(SAAXInstanceInfo{}));
  if (!plug)
    return nullptr;
  return new IPlugAAX(std::move(plug));
}
