#pragma once
// Entry code of the VST3 deliverable: the factory with its one class, the
// creation of instances and the module's load and unload hooks.

#include <string_view>

#include "plugin/Velmora3Config.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace velmora::vst3 {

// The class ID, byte for byte as on every platform: 0D E7 AE F2 DE 00 4E 4F,
// then the manufacturer ID 'NXQD' and the unique ID 'NX60' as characters.
extern const Steinberg::TUID kVST3ProcessorUID;

inline constexpr const char* kFactoryVendor = "Norvexa";
// The maker's web site as the factory reports it: without the trailing '/'.
inline constexpr std::string_view kFactoryURL =
  std::string_view(kMfrURL).substr(0, std::string_view(kMfrURL).size() - 1);
static_assert(std::string_view(kMfrURL).ends_with('/'));
inline constexpr const char* kFactoryEmail = "mailto:support@norvexa.com";
inline constexpr const char* kClassName = "Velmora3";
inline constexpr const char* kClassCategory = "Audio Module Class";
inline constexpr const char* kClassSubCategories = "Fx|EQ";
inline constexpr const char* kClassVersion = "3.0.19";
inline constexpr const char* kClassSDKVersion = "VST 3.6.13";

// The process-wide factory: made on the first call, and again after the last
// reference to it was released; every call hands out one more reference.
// Null when it cannot be made. Any thread.
Steinberg::IPluginFactory* GetVelmora3Factory() noexcept;

// The class's create function: a new instance's IAudioProcessor with one
// reference. Instances are built one at a time under the creation lock.
Steinberg::FUnknown* CreateVelmora3Instance(void* context);

// The module's load and unload hooks; the handle is the host's handle of the
// loaded library, kept for code that loads the module's own resources.
bool EnterModule(void* libraryHandle) noexcept;
bool ExitModule() noexcept;
void* GetModuleLibraryHandle() noexcept;

} // namespace velmora::vst3
