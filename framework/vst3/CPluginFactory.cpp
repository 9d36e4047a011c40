/*
 * Implements the SDK plug-in factory over a fixed list of registered classes. Each class has a
 * description, a creation function and a context. The class-info queries of all three factory
 * interfaces answer by index, and createInstance searches the list by class ID. The reference
 * count starts at 1, and the factory deletes itself when release brings it to 0.
 */
#include "framework/vst3/CPluginFactory.h"

#include <cstring>

namespace velmora::vst3 {

using namespace Steinberg;

CPluginFactory::CPluginFactory(const PFactoryInfo& info)
: mFactoryInfo(info)
{
}

CPluginFactory::~CPluginFactory() = default;

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction createFunc, void* context)
{
  // A class without a creation function is refused, so every stored entry has an mCreate that
  // createInstance can call.
  if (!createFunc)
    return false;
  mClasses.push_back({info, createFunc, context});
  return true;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
  QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
  QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
  QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
  return ++mRefCount;
}

uint32 PLUGIN_API CPluginFactory::release()
{
  // The count comes from an atomic decrement, so only the caller that sees 0 deletes the factory.
  const uint32 left = DropReference();
  if (left == 0)
    delete this;
  return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  *info = mFactoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
  return static_cast<int32>(mClasses.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  if (!info || index < 0 || index >= countClasses())
    return kInvalidArgument;
  const PClassInfo2& source = mClasses[static_cast<size_t>(index)].mInfo;
  *info = PClassInfo();
  std::memcpy(info->cid, source.cid, sizeof(TUID));
  info->cardinality = source.cardinality;
  std::memcpy(info->category, source.category, sizeof(info->category));
  std::memcpy(info->name, source.name, sizeof(info->name));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  if (!info || index < 0 || index >= countClasses())
    return kInvalidArgument;
  *info = mClasses[static_cast<size_t>(index)].mInfo;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  if (!info || index < 0 || index >= countClasses())
    return kInvalidArgument;
  *info = PClassInfoW();
  info->fromAscii(mClasses[static_cast<size_t>(index)].mInfo);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid)
    return kInvalidArgument;
  for (const SClassEntry& entry : mClasses)
  {
    if (std::memcmp(entry.mInfo.cid, cid, sizeof(TUID)) != 0)
      continue;
    FUnknown* instance = nullptr;
    try
    {
      // Any exception from the creation function becomes kOutOfMemory here rather than reaching
      // the host.
      instance = entry.mCreate(entry.mContext);
    }
    catch (...)
    {
      return kOutOfMemory;
    }
    if (!instance)
      return kOutOfMemory;
    const tresult result = instance->queryInterface(iid, obj);
    // The new object came with one reference and queryInterface added one for the caller. Dropping
    // the creation's reference leaves the caller as sole owner, or frees the object when the query
    // failed.
    instance->release();
    if (result != kResultOk)
      *obj = nullptr;
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  // No registered class has this cid.
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown*)
{
  return kNotImplemented;
}

} // namespace velmora::vst3
