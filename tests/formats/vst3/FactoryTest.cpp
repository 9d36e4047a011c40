/*
 * Exercises the plug-in's VST3 factory entry point and the CPluginFactory behind it.
 * GetVelmora3Factory should hand out one shared factory while it is alive, adding a reference per
 * call, and build a new one after the last release, also when several threads call it first at
 * once. The remaining tests read the factory and class descriptions through IPluginFactory2 and
 * IPluginFactory3, create the component by its class id, and register throwing create functions to
 * see exceptions turned into kOutOfMemory. Each test releases every reference it takes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "formats/vst3/VST3Entry.h"
#include "framework/vst3/CPluginFactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace velmora::vst3 {
namespace {

using namespace Steinberg;

TEST(Factory, SameFactoryWithOneMoreReferencePerCall)
{
  IPluginFactory* first = GetVelmora3Factory();
  ASSERT_NE(first, nullptr);
  IPluginFactory* second = GetVelmora3Factory();
  EXPECT_EQ(first, second);
  // Two references are out: a third would leave the count at 3.
  EXPECT_EQ(first->addRef(), 3u);
  EXPECT_EQ(first->release(), 2u);
  EXPECT_EQ(second->release(), 1u);
  // The last release brings the count to zero and frees the factory.
  EXPECT_EQ(first->release(), 0u);
}

TEST(Factory, FreedFactoryIsNotHandedOutAgain)
{
  IPluginFactory* factory = GetVelmora3Factory();
  ASSERT_NE(factory, nullptr);
  // Releasing the only reference frees this factory; its pointer is not touched again.
  ASSERT_EQ(factory->release(), 0u);
  // The freed one must not come back; the next call builds a working one.
  IPluginFactory* fresh = GetVelmora3Factory();
  ASSERT_NE(fresh, nullptr);
  // The new factory still lists its one class and starts with a single reference, so addRef
  // returns 2.
  EXPECT_EQ(fresh->countClasses(), 1);
  EXPECT_EQ(fresh->addRef(), 2u);
  fresh->release();
  EXPECT_EQ(fresh->release(), 0u);
}

TEST(Factory, ConcurrentFirstCallsShareOneFactory)
{
  // Eight threads race on the first call; all must get the same pointer, and the count must then
  // be 8 plus the test's own addRef.
  constexpr int kThreads = 8;
  std::vector<IPluginFactory*> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&got, i] { got[static_cast<size_t>(i)] = GetVelmora3Factory(); });
  for (auto& thread : threads)
    thread.join();
  for (IPluginFactory* factory : got)
    EXPECT_EQ(factory, got[0]);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->addRef(), static_cast<uint32>(kThreads + 1));
  // Releases the kThreads references from the calls plus the one from addRef, nine in all.
  for (int i = 0; i <= kThreads; ++i)
    got[0]->release();
}

TEST(Factory, FactoryAndClassInformation)
{
  IPluginFactory* factory = GetVelmora3Factory();
  ASSERT_NE(factory, nullptr);
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Norvexa");
  // The factory's address has no trailing '/'; the configuration's has one.
  EXPECT_STREQ(info.url, "https://www.norvexa.com");
  EXPECT_STREQ(kMfrURL, "https://www.norvexa.com/");
  EXPECT_STREQ(info.email, "mailto:support@norvexa.com");
  // Only the Unicode flag is expected, which is 16 among the SDK's PFactoryInfo flags.
  EXPECT_EQ(info.flags, 16);
  // The last byte of the fixed-size vendor field must be zero, so the string stays terminated.
  EXPECT_EQ(info.vendor[sizeof(info.vendor) - 1], 0);

  ASSERT_EQ(factory->countClasses(), 1);
  IPluginFactory2* factory2 = nullptr;
  // queryInterface adds a reference, which is dropped again through factory2 below.
  ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)), kResultOk);
  PClassInfo2 c;
  ASSERT_EQ(factory2->getClassInfo2(0, &c), kResultOk);
  // The class id must match these sixteen bytes exactly; memcmp is used because a TUID is a plain
  // char array.
  const unsigned char expectedId[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                        'N', 'X', 'Q', 'D', 'N', 'X', '6', '0'};
  EXPECT_EQ(std::memcmp(c.cid, expectedId, 16), 0);
  // Equals the SDK's kManyInstances, meaning no limit on the number of instances.
  EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(c.category, "Audio Module Class");
  EXPECT_STREQ(c.name, "Velmora3");
  EXPECT_EQ(c.classFlags, 2u);
  EXPECT_STREQ(c.subCategories, "Fx|EQ");
  EXPECT_STREQ(c.vendor, "");
  EXPECT_STREQ(c.version, "3.0.19");
  EXPECT_STREQ(c.sdkVersion, "VST 3.6.13");
  factory2->release();

  IPluginFactory3* factory3 = nullptr;
  ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&factory3)), kResultOk);
  PClassInfoW w;
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &w), kResultOk);
  // The Unicode copy has 16-bit fields, so it is checked by single characters; index 5 is the last
  // digit of "3.0.19".
  EXPECT_EQ(w.name[0], 'V');
  EXPECT_EQ(w.version[5], '9');
  factory3->release();

  PClassInfo plain;
  // Index 1 is past the single class, so even the plain lookup must refuse it.
  EXPECT_EQ(factory->getClassInfo(1, &plain), kInvalidArgument);
  factory->release();
}

TEST(Factory, CreatesInstancesOfItsClassOnly)
{
  IPluginFactory* factory = GetVelmora3Factory();
  void* obj = nullptr;
  // kVST3ProcessorUID is passed as the FIDString the factory expects; the returned component must
  // also answer IAudioProcessor.
  ASSERT_EQ(factory->createInstance(reinterpret_cast<FIDString>(kVST3ProcessorUID), Vst::IComponent::iid, &obj),
            kResultOk);
  ASSERT_NE(obj, nullptr);
  auto* component = static_cast<Vst::IComponent*>(obj);
  Vst::IAudioProcessor* processor = nullptr;
  EXPECT_EQ(component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
  processor->release();
  // With the processor interface released, the component's own release must be the last one,
  // freeing it.
  EXPECT_EQ(component->release(), 0u);

  TUID other = {};
  // A non-null marker, so the test can see that a refused creation clears the out pointer.
  obj = reinterpret_cast<void*>(1);
  EXPECT_NE(factory->createInstance(reinterpret_cast<FIDString>(other), Vst::IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  factory->release();
}

// Create function that throws a general exception instead of returning an object.
FUnknown* ThrowingCreate(void*)
{
  throw std::runtime_error("construction failed");
}

// Create function that throws bad_alloc, covering the allocation-failure case.
FUnknown* ThrowingBadAlloc(void*)
{
  throw std::bad_alloc();
}

TEST(Factory, ExceptionsInCreationBecomeFailures)
{
  for (auto create : {&ThrowingCreate, &ThrowingBadAlloc})
  {
    // Built directly rather than through the entry point, so it starts with one reference that the
    // loop releases.
    auto* factory = new CPluginFactory(PFactoryInfo("v", "u", "e", PFactoryInfo::kUnicode));
    PClassInfo2 c{};
    std::memcpy(c.cid, kVST3ProcessorUID, sizeof(TUID));
    ASSERT_TRUE(factory->registerClass(c, create));
    void* obj = reinterpret_cast<void*>(1);
    // Both kinds of exception must come back as kOutOfMemory, with obj cleared from its marker.
    EXPECT_EQ(factory->createInstance(reinterpret_cast<FIDString>(c.cid), Vst::IComponent::iid, &obj),
              kOutOfMemory);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->release(), 0u);
  }
}

} // namespace
} // namespace velmora::vst3
