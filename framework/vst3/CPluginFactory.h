#pragma once
// A VST3 plug-in factory: the factory information and the classes registered
// with it, each with the function that creates its instances. Reference
// counted like every SDK object; the owner of the last reference frees it.
//
// Threads: any; the class list is fixed before the factory is handed out.

#include <atomic>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace velmora::vst3 {

class CPluginFactory : public Steinberg::IPluginFactory3
{
public:
  // Returns the new object's interface with one reference, or null. May throw;
  // the factory turns that into a failure for the host.
  using CreateFunction = Steinberg::FUnknown* (*)(void* context);

  explicit CPluginFactory(const Steinberg::PFactoryInfo& info);
  virtual ~CPluginFactory();

  bool registerClass(const Steinberg::PClassInfo2& info, CreateFunction createFunc, void* context = nullptr);

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginFactory, IPluginFactory2, IPluginFactory3
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                               void** obj) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

protected:
  // Drops one reference and answers the count left; release() frees the
  // factory when it reaches 0. Overrides may do their bookkeeping around it.
  Steinberg::uint32 DropReference() { return --mRefCount; }

private:
  struct SClassEntry
  {
    Steinberg::PClassInfo2 mInfo;
    CreateFunction mCreate;
    void* mContext;
  };

  std::atomic<Steinberg::uint32> mRefCount{1};
  Steinberg::PFactoryInfo mFactoryInfo;
  std::vector<SClassEntry> mClasses;
};

} // namespace velmora::vst3
