#pragma once
// Entry of the VST2 deliverable: one Velmora3 instance per call, wrapped for
// the host that passed its callback.

#include "framework/vst2/VST2Interface.h"

#include <functional>
#include <memory>

class IPlugAPIBase;

namespace velmora::vst2 {

// Creates one instance under the process-wide creation lock, fills its empty
// preset slots with its current state under the name "Empty", raises
// numPrograms to at least 1 and returns its AEffect; null when no instance
// results (nothing escapes, the lock is left on every path). Any host thread.
AEffect* CreateVelmora3Effect(audioMasterCallback host) noexcept;

// The same with the plug-in made by `make` (tests: a failing or slow
// construction). A null plug-in yields null.
AEffect* CreateEffect(audioMasterCallback host, const std::function<std::unique_ptr<IPlugAPIBase>()>& make) noexcept;

} // namespace velmora::vst2
