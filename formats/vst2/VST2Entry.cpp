/*
 * Builds a VST2 effect by constructing the plug-in and its wrapper inside the creation lock, then
 * setting up presets and the program count outside it. An exception from any step becomes a null
 * result.
 */
#include "formats/vst2/VST2Entry.h"

#include <algorithm>

#include "framework/core/CreationLock.h"
#include "framework/vst2/IPlugVST2.h"
#include "plugin/Velmora3.h"

namespace velmora::vst2 {

AEffect* CreateEffect(audioMasterCallback host, const std::function<std::unique_ptr<IPlugAPIBase>()>& make) noexcept
{
  try
  {
    // A plug-in factory that returns none makes the lambda return null, and no wrapper is made.
    IPlugVST2* wrapper = CreateUnderLock([&]() -> IPlugVST2* {
      std::unique_ptr<IPlugAPIBase> plug = make();
      if (!plug)
        return nullptr;
      return new IPlugVST2(std::move(plug), host);
    });
    if (!wrapper)
      return nullptr;
    // After the lock: only this instance is touched.
    IPlugAPIBase& plug = wrapper->GetPlug();
    plug.MakeDefaultPreset("Empty", plug.NPresets());
    AEffect* effect = wrapper->GetAEffect();
    // numPrograms is raised only after the preset is added.
    effect->numPrograms = std::max(effect->numPrograms, 1);
    return effect;
  }
  catch (...)
  {
    return nullptr;
  }
}

AEffect* CreateVelmora3Effect(audioMasterCallback host) noexcept
{
  return CreateEffect(host, [] { return std::make_unique<Velmora3>(kAPIVST2); });
}

} // namespace velmora::vst2
