/*
 * Runs GetEffectDescriptions and DescribeEffect against fake AAX collection and descriptor objects
 * that log each call as text into one shared Recorder. The tests compare the exact call sequence,
 * the setup structures passed in and the returned result. Fixture installs the Recorder as host
 * services for each test, so assertion failures inside the description appear in the same log as
 * "assert ..." entries. A step named in Recorder::mFail makes that fake call return the mapped
 * code. This shows which failures are collected into the result and which are ignored.
 */
#include "formats/aax/AAXDescription.h"

#include "framework/aax/AAXEffectGUI.h"
#include "framework/aax/IPlugAAX.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using velmora::aax::DescribeEffect;

namespace
{
// Writes eight uppercase hex digits, zero-padded, so logged formats and versions compare as fixed
// text; for example, 0x10002 becomes 00010002.
std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", v);
  return text;
}

// Records every call of the description, in order, as text; a step named in
// mFail answers with its code.
struct Recorder : AAX_IHostServices
{
  std::vector<std::string> mCalls;
  // Keys for procedure pointers carry their ID appended, as in AddProcPtr0, so the two pointer
  // calls can fail separately.
  std::map<std::string, AAX_Result> mFail;
  std::vector<SAAXPlugSetupInfo> mSetups;
  std::vector<AAX_ProcPtr> mProcs;

  // Logs the call before looking up the step; any step not in mFail answers AAX_SUCCESS, so one
  // map entry fails exactly one kind of call.
  AAX_Result Answer(const std::string& step, std::string call)
  {
    mCalls.push_back(std::move(call));
    const auto it = mFail.find(step);
    return it == mFail.end() ? AAX_SUCCESS : it->second;
  }
  // Logging assertions inline lets the failure tests see exactly where the description checked a
  // result.
  void HandleAssertFailure(const char* condition) override { mCalls.push_back(std::string("assert ") + condition); }
};

struct FakeDescriptor : AAX_IEffectDescriptor
{
  explicit FakeDescriptor(Recorder& r)
    : mR(r)
  {
  }
  AAX_Result AddName(const char* name) override { return mR.Answer("AddName", std::string("AddName ") + name); }
  AAX_Result AddCategory(uint32_t category) override
  {
    return mR.Answer("AddCategory", "AddCategory " + std::to_string(category));
  }
  AAX_Result AddProcPtr(AAX_ProcPtr proc, AAX_EProcPtrID id) override
  {
    // Recorded before answering, so the pointer is kept even when this step is made to fail.
    mR.mProcs.push_back(proc);
    return mR.Answer("AddProcPtr" + std::to_string(id), "AddProcPtr " + std::to_string(id));
  }
  AAX_Result AddProcessingSetup(const SAAXPlugSetupInfo& setup) override
  {
    // Like the pointers, the setup is stored whether or not the step fails, and the log names both
    // stem formats.
    mR.mSetups.push_back(setup);
    return mR.Answer("Setup", "Setup in " + Hex(setup.mInputStemFormat) + " out " + Hex(setup.mOutputStemFormat));
  }
  Recorder& mR;
};

struct FakeCollection : AAX_ICollection
{
  explicit FakeCollection(Recorder& r)
    : mR(r)
    , mDescriptor(r)
  {
  }
  AAX_IEffectDescriptor* NewDescriptor() override
  {
    mR.mCalls.push_back("NewDescriptor");
    return mGiveDescriptor ? &mDescriptor : nullptr;
  }
  AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* d) override
  {
    // The effect must be added with the same descriptor that NewDescriptor handed out.
    EXPECT_EQ(d, &mDescriptor);
    return mR.Answer("AddEffect", std::string("AddEffect ") + id);
  }
  AAX_Result AddPackageName(const char* name) override
  {
    return mR.Answer("AddPackageName", std::string("AddPackageName ") + name);
  }
  AAX_Result SetManufacturerName(const char* name) override
  {
    return mR.Answer("SetManufacturerName", std::string("SetManufacturerName ") + name);
  }
  AAX_Result SetPackageVersion(uint32_t version) override
  {
    return mR.Answer("SetPackageVersion", "SetPackageVersion " + Hex(version));
  }
  Recorder& mR;
  FakeDescriptor mDescriptor;
  // Cleared by a test to make NewDescriptor return null.
  bool mGiveDescriptor = true;
};

struct Fixture : ::testing::Test
{
  // Host services are set before any description runs and reset to null on teardown, so nothing
  // later logs into a destroyed Recorder.
  Fixture() { AAX_SetHostServices(&mRec); }
  ~Fixture() override { AAX_SetHostServices(nullptr); }
  Recorder mRec;
  FakeCollection mCollection{mRec};
};

// The full log when nothing fails: one descriptor, name and package name, category, one processing
// setup, two procedure pointers, then the effect, manufacturer and version calls.
const std::vector<std::string> kAllSucceed = {
  "NewDescriptor",
  "AddName Velmora3",
  "AddPackageName Velmora3",
  "AddCategory 1",
  "Setup in 00010002 out 00010002",
  "AddProcPtr 0",
  "AddProcPtr 1",
  "AddEffect com.Norvexa.aax.Velmora3",
  "SetManufacturerName Norvexa",
  "SetPackageVersion 00030013",
};
} // namespace

using AAXDescription = Fixture;

TEST_F(AAXDescription, EveryStepSucceedingGivesTheExactCallSequence)
{
  EXPECT_EQ(GetEffectDescriptions(&mCollection), AAX_SUCCESS);
  EXPECT_EQ(mRec.mCalls, kAllSucceed);

  ASSERT_EQ(mRec.mSetups.size(), 1u);
  const SAAXPlugSetupInfo& s = mRec.mSetups[0];
  EXPECT_FALSE(s.mNeedsGlobalMIDI);
  EXPECT_STREQ(s.mGlobalMIDINodeName, "GlobalMIDI");
  EXPECT_EQ(s.mGlobalMIDIEventMask, 0xFFFFu);
  EXPECT_FALSE(s.mNeedsInputMIDI);
  EXPECT_STREQ(s.mInputMIDINodeName, "Velmora3 Midi");
  EXPECT_EQ(s.mInputMIDIChannelMask, 1u);
  EXPECT_EQ(s.mNumAdditionalInputMIDINodes, 0);
  EXPECT_FALSE(s.mNeedsOutputMIDI);
  EXPECT_STREQ(s.mOutputMIDINodeName, "Velmora3 Midi");
  EXPECT_EQ(s.mOutputMIDIChannelMask, 1u);
  EXPECT_TRUE(s.mNeedsTransport);
  EXPECT_STREQ(s.mTransportNodeName, "Transport");
  EXPECT_EQ(s.mInputStemFormat, 0x10002u);
  EXPECT_EQ(s.mOutputStemFormat, 0x10002u);
  EXPECT_TRUE(s.mCanBypass);
  EXPECT_FALSE(s.mWantsSideChain);
  EXPECT_EQ(s.mManufacturerID, 0x4E585144u);                    // 'NXQD'
  EXPECT_EQ(s.mProductID, 0x4E583630u);                    // 'NX60'
  EXPECT_EQ(s.mPluginID, 0x49454631u);                     // 'IEF1'
  EXPECT_EQ(s.mAudiosuiteID, 0x49454131u);                 // 'IEA1'
  EXPECT_EQ(s.mLatency, 0);
  EXPECT_EQ(s.mNumAuxOutputStems, 0);

  ASSERT_EQ(mRec.mProcs.size(), 2u);
  // ID 0 carries the parameter-object factory and ID 1 the GUI factory, matching the order of the
  // two AddProcPtr calls.
  EXPECT_EQ(mRec.mProcs[0], reinterpret_cast<AAX_ProcPtr>(&IPlugAAX::Create));
  EXPECT_EQ(mRec.mProcs[1], reinterpret_cast<AAX_ProcPtr>(&AAX_CEffectGUI_IPLUG::Create));
}

TEST_F(AAXDescription, NoDescriptorAnswersNullObjectAndCallsNothingElse)
{
  mCollection.mGiveDescriptor = false;
  // Without a descriptor, nothing else is called, and a null collection answers the same code.
  EXPECT_EQ(GetEffectDescriptions(&mCollection), -20004);
  EXPECT_EQ(mRec.mCalls, std::vector<std::string>{"NewDescriptor"});
  EXPECT_EQ(GetEffectDescriptions(nullptr), -20004);
}

TEST_F(AAXDescription, EachFailingStepIsReportedAndStopsOnlyTheEffect)
{
  // A failed name, category or setup step is asserted right after the setup and again after the
  // pointers, and AddEffect is then skipped. A failed pointer is asserted once after both
  // pointers, also skipping AddEffect. A failed AddEffect is asserted after itself. In every case
  // the manufacturer and version calls still run.
  const struct
  {
    const char* step;
    AAX_Result code;
    AAX_Result expected;
    std::vector<std::string> calls;
  } cases[] = {
    {"AddName", 0x10, 0x10,
     {"NewDescriptor", "AddName Velmora3", "AddPackageName Velmora3", "AddCategory 1",
      "Setup in 00010002 out 00010002", "assert err == AAX_SUCCESS", "AddProcPtr 0", "AddProcPtr 1",
      "assert err == AAX_SUCCESS", "SetManufacturerName Norvexa", "SetPackageVersion 00030013"}},
    {"AddCategory", 0x20, 0x20,
     {"NewDescriptor", "AddName Velmora3", "AddPackageName Velmora3", "AddCategory 1",
      "Setup in 00010002 out 00010002", "assert err == AAX_SUCCESS", "AddProcPtr 0", "AddProcPtr 1",
      "assert err == AAX_SUCCESS", "SetManufacturerName Norvexa", "SetPackageVersion 00030013"}},
    {"Setup", 0x40, 0x40,
     {"NewDescriptor", "AddName Velmora3", "AddPackageName Velmora3", "AddCategory 1",
      "Setup in 00010002 out 00010002", "assert err == AAX_SUCCESS", "AddProcPtr 0", "AddProcPtr 1",
      "assert err == AAX_SUCCESS", "SetManufacturerName Norvexa", "SetPackageVersion 00030013"}},
    {"AddProcPtr0", 0x80, 0x80,
     {"NewDescriptor", "AddName Velmora3", "AddPackageName Velmora3", "AddCategory 1",
      "Setup in 00010002 out 00010002", "AddProcPtr 0", "AddProcPtr 1", "assert err == AAX_SUCCESS",
      "SetManufacturerName Norvexa", "SetPackageVersion 00030013"}},
    {"AddProcPtr1", 0x100, 0x100,
     {"NewDescriptor", "AddName Velmora3", "AddPackageName Velmora3", "AddCategory 1",
      "Setup in 00010002 out 00010002", "AddProcPtr 0", "AddProcPtr 1", "assert err == AAX_SUCCESS",
      "SetManufacturerName Norvexa", "SetPackageVersion 00030013"}},
    {"AddEffect", -20001, -20001,
     {"NewDescriptor", "AddName Velmora3", "AddPackageName Velmora3", "AddCategory 1",
      "Setup in 00010002 out 00010002", "AddProcPtr 0", "AddProcPtr 1", "AddEffect com.Norvexa.aax.Velmora3",
      "assert err == AAX_SUCCESS", "SetManufacturerName Norvexa", "SetPackageVersion 00030013"}},
    // Results that are not collected change nothing.
    {"AddPackageName", 0x200, AAX_SUCCESS, kAllSucceed},
    {"SetManufacturerName", 0x200, AAX_SUCCESS, kAllSucceed},
    {"SetPackageVersion", 0x200, AAX_SUCCESS, kAllSucceed},
  };
  // mCalls is cleared for each case, but mSetups and mProcs keep growing, so only the log and the
  // result are compared here.
  for (const auto& c : cases)
  {
    mRec.mCalls.clear();
    // Assigning replaces the whole map, so each case fails exactly one step.
    mRec.mFail = {{c.step, c.code}};
    EXPECT_EQ(GetEffectDescriptions(&mCollection), c.expected) << c.step;
    EXPECT_EQ(mRec.mCalls, c.calls) << c.step;
  }
}

TEST_F(AAXDescription, FailingResultsAreCombinedByBitwiseOr)
{
  mRec.mFail = {{"AddName", 0x1}, {"AddCategory", 0x2}, {"AddProcPtr1", 0x8}};
  // 0x1 | 0x2 | 0x8 = 0xB: every failing step's code is OR-ed into the result, not only the first
  // one.
  EXPECT_EQ(GetEffectDescriptions(&mCollection), 0xB);
}

TEST_F(AAXDescription, NameSegments)
{
  const struct
  {
    const char* name;
    std::vector<std::string> names;
  } cases[] = {
    {"Velmora3", {"AddName Velmora3", "AddPackageName Velmora3"}},
    {"Vel\nmora", {"AddName Vel", "AddPackageName Vel", "AddName mora", "AddPackageName mora"}},
    {"Vel\nmora\n", {"AddName Vel", "AddPackageName Vel", "AddName mora", "AddPackageName mora"}},
    {"\nVelmora3", {}},
    {"", {}},
    {"Vel\n\nmora", {"AddName Vel", "AddPackageName Vel"}},
  };
  // The name is split at newlines, and each segment gives an AddName and AddPackageName pair. A
  // trailing newline adds nothing. A leading newline or an empty name gives no names, and an empty
  // segment ends the split, so Vel\n\nmora yields only Vel. All cases still return AAX_SUCCESS.
  for (const auto& c : cases)
  {
    mRec.mCalls.clear();
    EXPECT_EQ(DescribeEffect(&mCollection, c.name, "2-2"), AAX_SUCCESS);
    std::vector<std::string> names;
    // rfind with position 0 is a prefix test, keeping only the name calls.
    for (const std::string& call : mRec.mCalls)
      if (call.rfind("AddName", 0) == 0 || call.rfind("AddPackageName", 0) == 0)
        names.push_back(call);
    EXPECT_EQ(names, c.names) << c.name;
  }
}

TEST_F(AAXDescription, StemFormatsFollowBusZeroOfEachConfiguration)
{
  // Configurations are separated by spaces, and each becomes one setup whose stem formats follow
  // bus zero on each side. The last character of the plug-in and AudioSuite IDs advances by one
  // per setup.
  EXPECT_EQ(DescribeEffect(&mCollection, "Velmora3", "9-1 1-8"), AAX_SUCCESS);
  ASSERT_EQ(mRec.mSetups.size(), 2u);
  EXPECT_EQ(mRec.mSetups[0].mInputStemFormat, 0xFF9C0000u);
  EXPECT_EQ(mRec.mSetups[0].mOutputStemFormat, 0x1u);
  EXPECT_EQ(mRec.mSetups[0].mPluginID, AAXFourCC("IEF1"));
  EXPECT_EQ(mRec.mSetups[1].mInputStemFormat, 0x1u);
  EXPECT_EQ(mRec.mSetups[1].mOutputStemFormat, 0xC0008u);
  EXPECT_EQ(mRec.mSetups[1].mPluginID, AAXFourCC("IEF2"));
  EXPECT_EQ(mRec.mSetups[1].mAudiosuiteID, AAXFourCC("IEA2"));
}

TEST_F(AAXDescription, SideChainConfigurationsAreTheOnesWithTwoInputBuses)
{
  // The three configurations yield a single setup, which wants a side chain, takes IEF1 and has
  // the same input format as a plain 2-2.
  EXPECT_EQ(DescribeEffect(&mCollection, "Velmora3", "2-2 2.1-2 2.2.2-2"), AAX_SUCCESS);
  ASSERT_EQ(mRec.mSetups.size(), 1u);
  EXPECT_TRUE(mRec.mSetups[0].mWantsSideChain);
  EXPECT_EQ(mRec.mSetups[0].mPluginID, AAXFourCC("IEF1"));
  EXPECT_EQ(mRec.mSetups[0].mInputStemFormat, 0x10002u);
}
