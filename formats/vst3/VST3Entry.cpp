/*
 * Makes and hands out the module's single plug-in factory, creates instances of its one class and
 * counts the module's load and unload hooks. One mutex guards the factory pointer, the entry count
 * and the library handle. A lookup either adds a reference to the live factory or makes and
 * registers a new one. The factory's release clears that pointer under the same mutex, so a lookup
 * never gets a factory whose count has reached zero.
 */
#include "formats/vst3/VST3Entry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "formats/vst3/IPlugVST3ProcessorBase.h"
#include "framework/vst3/CPluginFactory.h"
#include "framework/core/CreationLock.h"
#include "framework/vst3/IPlugVST3.h"
#include "plugin/Velmora3.h"

namespace velmora::vst3 {

using namespace Steinberg;

const TUID kVST3ProcessorUID = {
  '\x0D', '\xE7', '\xAE', '\xF2', '\xDE', '\x00', '\x4E', '\x4F',
  'N', 'X', 'Q', 'D', 'N', 'X', '6', '0'};

namespace {


// Constant-initialised, so usable from the first call in any thread.
std::mutex gFactoryMutex;

std::mutex& FactoryMutex()
{
  return gFactoryMutex;
}

class Velmora3Factory;
Velmora3Factory* gFactory = nullptr; // guarded by FactoryMutex()

// Forgets the process-wide pointer together with the last reference, so a
// freed factory is never handed out again.
class Velmora3Factory : public CPluginFactory
{
public:
  using CPluginFactory::CPluginFactory;

  uint32 PLUGIN_API release() override
  {
    // The reference is dropped under the mutex so a concurrent lookup cannot add one between the
    // drop and the clearing; the deletion itself runs after the lock is released.
    uint32 left = 0;
    {
      std::lock_guard<std::mutex> lock(FactoryMutex());
      left = DropReference();
      if (left == 0 && gFactory == this)
        gFactory = nullptr;
    }
    if (left == 0)
      delete this;
    return left;
  }
};

// Zero-fills the field and copies at most N - 1 bytes, so the text always ends in a zero: for N =
// 4, "abcdef" leaves "abc" and a terminator.
template <size_t N>
void CopyBounded(char8 (&field)[N], std::string_view text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

PFactoryInfo MakeFactoryInfo()
{
  PFactoryInfo info{};
  CopyBounded(info.vendor, kFactoryVendor);
  CopyBounded(info.url, kFactoryURL);
  CopyBounded(info.email, kFactoryEmail);
  info.flags = PFactoryInfo::kUnicode;
  return info;
}

PClassInfo2 MakeClassInfo()
{
  PClassInfo2 info{};
  std::memcpy(info.cid, kVST3ProcessorUID, sizeof(TUID));
  info.cardinality = PClassInfo::kManyInstances;
  CopyBounded(info.category, kClassCategory);
  CopyBounded(info.name, kClassName);
  info.classFlags = 2; // kSimpleModeSupported
  CopyBounded(info.subCategories, kClassSubCategories);
  CopyBounded(info.version, kClassVersion);
  CopyBounded(info.sdkVersion, kClassSDKVersion);
  return info;
}

std::unique_ptr<IPlugAPIBase> MakeVelmora3()
{
  return std::make_unique<Velmora3>(kAPIVST3);
}

int gModuleEntries = 0; // guarded by FactoryMutex()
void* gLibraryHandle = nullptr;

} // namespace

IPluginFactory* GetVelmora3Factory() noexcept
{
  try
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    if (gFactory)
    {
      gFactory->addRef();
      return gFactory;
    }
    // Built on the first call that makes a factory and reused for every later factory.
    static const PFactoryInfo factoryInfo = MakeFactoryInfo();
    static const PClassInfo2 classInfo = MakeClassInfo();
    auto factory = std::make_unique<Velmora3Factory>(factoryInfo);
    // On a failed registration the unique_ptr deletes the unregistered factory and gFactory stays
    // null.
    if (!factory->registerClass(classInfo, CreateVelmora3Instance))
      return nullptr;
    gFactory = factory.release();
    return gFactory;
  }
  catch (...)
  {
    return nullptr;
  }
}

FUnknown* CreateVelmora3Instance(void*)
{
  return CreateUnderLock([]() -> FUnknown* {
    std::unique_ptr<IPlugAPIBase> plug = MakeVelmora3();
    std::vector<IOConfig> configs;
    // Every configuration is copied out before the plug-in object is moved into the wrapper.
    for (int i = 0; i < plug->NIOConfigs(); ++i)
      configs.push_back(*plug->GetIOConfig(i));
    auto busSetup = std::make_unique<IPlugVST3ProcessorBase>(std::move(configs), plug->GetPluginType(),
                                                             plug->DoesMIDIIn(), plug->DoesMIDIOut());
    auto* wrapper = new IPlugVST3(std::move(plug), std::move(busSetup));
    return static_cast<Vst::IAudioProcessor*>(wrapper);
  });
}

bool EnterModule(void* libraryHandle) noexcept
{
  std::lock_guard<std::mutex> lock(FactoryMutex());
  // With nested entries only the first one records the handle.
  if (gModuleEntries++ == 0)
    gLibraryHandle = libraryHandle;
  return true;
}

bool ExitModule() noexcept
{
  std::lock_guard<std::mutex> lock(FactoryMutex());
  // Exits at a count of zero change nothing; the handle is forgotten only on the last exit.
  if (gModuleEntries > 0 && --gModuleEntries == 0)
    gLibraryHandle = nullptr;
  return true;
}

void* GetModuleLibraryHandle() noexcept
{
  std::lock_guard<std::mutex> lock(FactoryMutex());
  return gLibraryHandle;
}

} // namespace velmora::vst3
