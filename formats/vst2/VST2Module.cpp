// The two names the library exports; the linker script hides the rest.
// "main" cannot be a C++ function of this signature, so the second name is an
// assembler label on a function of another name.
#include "formats/vst2/VST2Entry.h"

using velmora::vst2::AEffect;
using velmora::vst2::audioMasterCallback;

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
  return velmora::vst2::CreateVelmora3Effect(host);
}

__attribute__((visibility("default"))) AEffect* VSTPluginMainSecondName(audioMasterCallback host) __asm__("main");

AEffect* VSTPluginMainSecondName(audioMasterCallback host)
{
  return VSTPluginMain(host);
}

} // extern "C"
