// The three symbols the module exports; the linker script hides the rest.
#include "formats/vst3/VST3Entry.h"

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
  return velmora::vst3::GetVelmora3Factory();
}

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* libraryHandle)
{
  return velmora::vst3::EnterModule(libraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
  return velmora::vst3::ExitModule();
}

} // extern "C"
