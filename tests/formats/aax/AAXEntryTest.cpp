/*
 * Exercises IPlugAAX::Create and the parameter object it returns, end to end. The tests cover the
 * wrapped plug-in's API and per-format data folder, the parameters made by EffectInit, state
 * transfer through chunks, and creation blocking on the global creation lock. Each test makes a
 * TempDataFolder first, so the format folder is created under a temporary path.
 */
#include "framework/aax/IPlugAAX.h"
#include "framework/core/CreationLock.h"
#include "plugin/Velmora3.h"
#include "TempDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using TempDataFolder = CTempDataFolder;

TEST(AAXEntry, CreateMakesOneAAXInstanceOfThePlugIn)
{
  TempDataFolder folder;
  std::unique_ptr<AAX_CIPlugParameters> params(IPlugAAX::Create());
  ASSERT_NE(params, nullptr);
  auto* aax = dynamic_cast<IPlugAAX*>(params.get());
  ASSERT_NE(aax, nullptr);
  auto* plug = dynamic_cast<Velmora3*>(&aax->Plug());
  ASSERT_NE(plug, nullptr);
  EXPECT_EQ(plug->GetAPI(), kAPIAAX);
  EXPECT_STREQ(plug->GetAPIString(), "AAX");
  // The format folder is the data folder plus the plug-in name and AAX, and it must already exist
  // when Create returns.
  EXPECT_EQ(plug->mFormatFolder, folder.Path() + "/Velmora3/AAX");
  EXPECT_TRUE(std::filesystem::is_directory(plug->mFormatFolder));
}

TEST(AAXEntry, EffectInitMakesTheHostProToolsWithTenNumberedParametersAndBypass)
{
  TempDataFolder folder;
  std::unique_ptr<AAX_CIPlugParameters> params(IPlugAAX::Create());
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->EffectInit(), AAX_SUCCESS);
  auto& plug = dynamic_cast<IPlugAAX&>(*params).Plug();
  EXPECT_EQ(plug.GetHost(), 2); // Pro Tools
  ASSERT_EQ(params->GetNumberOfParameters(), 11);
  // Parameter IDs are the one-based index as decimal text, so index 0 has ID 1 and index 5 has ID
  // 6.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(std::string(params->GetParameterID(i)), std::to_string(i + 1));
  EXPECT_STREQ(params->GetParameterID(10), "Master Bypass");
}

TEST(AAXEntry, StateRoundTripsThroughTheProductIDChunk)
{
  TempDataFolder folder;
  std::unique_ptr<AAX_CIPlugParameters> a(IPlugAAX::Create());
  std::unique_ptr<AAX_CIPlugParameters> b(IPlugAAX::Create());
  ASSERT_TRUE(a && b);
  a->EffectInit();
  b->EffectInit();
  ASSERT_EQ(a->SetParameterNormalizedValue("6", 0.8), AAX_SUCCESS); // gain
  const AAX_CTypeID id = AAXFourCC("NX60");
  uint32_t size = 0;
  // The size is queried first, and a buffer of exactly that size is passed to GetChunk.
  ASSERT_EQ(a->GetChunkSize(id, &size), AAX_SUCCESS);
  std::vector<uint8_t> bytes(size);
  SAAXChunk chunk{size, bytes.data()};
  ASSERT_EQ(a->GetChunk(id, &chunk), AAX_SUCCESS);

  // No header of the wrapper: the chunk is the plug-in's own state.
  IByteChunk own;
  ASSERT_TRUE(dynamic_cast<IPlugAAX&>(*a).Plug().SerializeState(own));
  EXPECT_EQ(std::vector<uint8_t>(own.GetData(), own.GetData() + own.Size()), bytes);

  ASSERT_EQ(b->SetChunk(id, &chunk), AAX_SUCCESS);
  double value = 0;
  ASSERT_EQ(b->GetParameterNormalizedValue("6", &value), AAX_SUCCESS);
  EXPECT_NEAR(value, 0.8, 1e-9);
  // Any chunk ID other than the one the state was written under is refused.
  EXPECT_EQ(b->SetChunk(AAXFourCC("NX61"), &chunk), AAX_ERROR_INVALID_CHUNK_ID);
}

TEST(AAXEntry, CreationWaitsForTheCreationLock)
{
  TempDataFolder folder;
  std::unique_lock lock(GetPlugCreationLock());
  std::atomic<bool> done{false};
  std::unique_ptr<AAX_CIPlugParameters> made;
  std::thread creator([&] {
    made.reset(IPlugAAX::Create());
    done = true;
  });
  // The sleep only gives the thread time to reach the lock; done still being false shows that
  // Create waits while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  lock.unlock();
  creator.join();
  EXPECT_TRUE(done);
  EXPECT_NE(made, nullptr);
}
