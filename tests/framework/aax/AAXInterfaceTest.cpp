/*
 * Checks the basic AAX interface helpers: how four-character codes are packed, the fixed result
 * and selector constants, the stem format chosen for a channel count, the defaults of the plug-in
 * setup record, and how assertion reports are routed to whichever host services object is
 * installed at the time.
 */
#include "framework/aax/AAXInterface.h"

#include <gtest/gtest.h>

TEST(AAXInterface, FourCharacterCodesPutTheFirstLetterInTheTopByte)
{
  // Each character fills one byte in order, with the first character in the highest byte, so
  // "IEF1" packs as 0x49, 0x45, 0x46, 0x31.
  EXPECT_EQ(AAXFourCC("IEF1"), 0x49454631u);
  EXPECT_EQ(AAXFourCC("IEF2"), 0x49454632u);
  EXPECT_EQ(AAXFourCC("IEA1"), 0x49454131u);
  EXPECT_EQ(AAXFourCC("IEA2"), 0x49454132u);
}

TEST(AAXInterface, ResultCodes)
{
  EXPECT_EQ(AAX_SUCCESS, 0);
  EXPECT_EQ(AAX_ERROR_NULL_OBJECT, -20004);
  EXPECT_EQ(AAX_ERROR_INVALID_CHUNK_ID, -20007);
  EXPECT_EQ(AAX_ePlugInCategory_EQ, 1u);
  EXPECT_EQ(kAAX_ProcPtrID_Create_EffectParameters, 0);
  EXPECT_EQ(kAAX_ProcPtrID_Create_EffectGUI, 1);
}

TEST(AAXInterface, StemFormatByChannelCount)
{
  // For 1 to 8 channels the low 16 bits equal the channel count. Zero, negative counts, 9 and 64
  // all get one shared value, so every count outside that range gets the same answer.
  const struct
  {
    int channels;
    uint32_t format;
  } cases[] = {{1, 0x1},       {2, 0x10002},     {3, 0x20003},     {4, 0x40004},     {5, 0x50005},
               {6, 0x60006},   {7, 0x80007},     {8, 0xC0008},     {9, 0xFF9C0000}, {0, 0xFF9C0000},
               {-1, 0xFF9C0000}, {64, 0xFF9C0000}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(AAXStemFormatForChannels(c.channels)), c.format) << c.channels;
}

TEST(AAXInterface, SetUpRecordDefaults)
{
  const SAAXPlugSetupInfo s;
  EXPECT_FALSE(s.mNeedsGlobalMIDI);
  EXPECT_STREQ(s.mGlobalMIDINodeName, "GlobalMIDI");
  EXPECT_EQ(s.mGlobalMIDIEventMask, 0xFFFFu);
  EXPECT_FALSE(s.mNeedsInputMIDI);
  EXPECT_STREQ(s.mInputMIDINodeName, "InputMIDI");
  EXPECT_EQ(s.mInputMIDIChannelMask, 0xFFFFu);
  EXPECT_EQ(s.mNumAdditionalInputMIDINodes, 0);
  EXPECT_FALSE(s.mNeedsOutputMIDI);
  EXPECT_STREQ(s.mOutputMIDINodeName, "OutputMIDI");
  EXPECT_EQ(s.mOutputMIDIChannelMask, 0xFFFFu);
  EXPECT_FALSE(s.mNeedsTransport);
  EXPECT_EQ(s.mInputStemFormat, 1u);
  EXPECT_EQ(s.mOutputStemFormat, 1u);
  EXPECT_TRUE(s.mCanBypass);
  EXPECT_FALSE(s.mWantsSideChain);
  EXPECT_EQ(s.mManufacturerID, AAXFourCC("none"));
  EXPECT_EQ(s.mProductID, AAXFourCC("none"));
  EXPECT_EQ(s.mPluginID, AAXFourCC("none"));
  EXPECT_EQ(s.mAudiosuiteID, AAXFourCC("none"));
  EXPECT_EQ(s.mLatency, 0);
}

namespace
{
struct RecordingServices : AAX_IHostServices
{
  std::vector<std::string> mReports;
  void HandleAssertFailure(const char* condition) override { mReports.emplace_back(condition); }
};
} // namespace

TEST(AAXInterface, AssertionReportsReachTheInstalledServicesOnly)
{
  // No services object is installed yet, so this report must go nowhere.
  AAX_ReportAssertFailure("dropped");
  RecordingServices services;
  AAX_SetHostServices(&services);
  AAX_ReportAssertFailure("err == AAX_SUCCESS");
  // Uninstalling matters here: services lives on this stack frame, and a pointer left installed
  // would outlive it into later tests.
  AAX_SetHostServices(nullptr);
  AAX_ReportAssertFailure("dropped too");
  EXPECT_EQ(services.mReports, std::vector<std::string>{"err == AAX_SUCCESS"});
}
