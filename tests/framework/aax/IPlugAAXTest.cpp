/*
 * Drives IPlugAAX over a small plug-in whose state ends in a text of any length, and records what
 * the wrapper sends to a parameter host. The fixture builds the plug-in, hands it to the wrapper,
 * installs the recording host and then runs EffectInit, keeping a raw pointer so tests can change
 * the plug-in directly. The tests cover parameter registration under one-based string IDs plus a
 * bypass entry, the two-step chunk protocol (a size request, then a data request), state restore,
 * host writes and the plug-in's own notices back to the host.
 */
#include "framework/aax/IPlugAAX.h"
#include "framework/testing/TestEditorUI.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Four characters packed with the first in the highest byte. It serves as the plug-in's unique ID
// and as the chunk ID the tests use; the foreign ID "elst" is refused below.
constexpr int kUnique = ('T' << 24) | ('S' << 16) | ('T' << 8) | '1';

IPlugConfig MakeConfig()
{
  IPlugConfig config;
  config.nParams = 3;
  config.nPresets = 1;
  config.channelIOStr = "2-2";
  config.pluginName = "Velmora3";
  config.uniqueID = kUnique;
  config.plugDoesChunks = true;
  return config;
}

// A plug-in whose state is its parameters followed by a text of any length,
// so that a change between a size and a data request changes the size.
class TextStatePlug : public IPlugAPIBase
{
public:
  TextStatePlug()
    : IPlugAPIBase(MakeConfig(), kAPIAAX)
  {
    for (int i = 0; i < NParams(); ++i)
      GetParam(i)->InitDouble("p", 0.0, 0.0, 1.0, 0.01);
  }

  // Fails on demand through mFailSave. Otherwise it writes the parameters and then the text, so
  // the chunk grows and shrinks with mText.
  bool SerializeState(IByteChunk& chunk) const override
  {
    if (mFailSave)
      return false;
    return SerializeParams(chunk) && chunk.PutStr(mText) > 0;
  }

  // Returns the position after the text, or -1 on any short read. Because all values are staged
  // before any is applied, a truncated chunk leaves both parameters and text unchanged, which the
  // truncation test relies on.
  int UnserializeState(const IByteChunk& chunk, int startPos) override
  {
    // Everything is read before anything is applied.
    std::vector<double> values(static_cast<size_t>(NParams()));
    int pos = startPos;
    for (double& v : values)
      if ((pos = chunk.GetDouble(v, pos)) < 0)
        return -1;
    std::string text;
    const int end = chunk.GetStr(text, pos);
    if (end < 0)
      return -1;
    for (int i = 0; i < NParams(); ++i)
      GetParam(i)->Set(values[static_cast<size_t>(i)]);
    mText = text;
    return end;
  }

  // Records the text as it stands when the hook runs. A test can then see both that the hook ran
  // exactly once and that it ran after the text was restored.
  void OnRestoreState() override { mRestoreHookRuns.push_back(mText); }

  // Only the name "ProTools" yields 2. The first test expects 2 after EffectInit, so the lookup
  // must be reached with that name.
  int LookUpHostId(const char* hostName) const override { return std::string(hostName) == "ProTools" ? 2 : 0; }

  std::string mText = "short";
  bool mFailSave = false;
  std::vector<std::string> mRestoreHookRuns;
};

// Logs every host-facing call in order, prefixing gestures with "touch" or "release", so tests can
// compare whole sequences.
struct RecordingParamHost : IAAXParameterHost
{
  std::vector<std::pair<std::string, double>> mReports;
  std::vector<std::string> mGestures;
  std::vector<int> mLatencies;
  void ParameterValueReported(const char* id, double value) override { mReports.emplace_back(id, value); }
  void TouchParameter(const char* id) override { mGestures.push_back(std::string("touch ") + id); }
  void ReleaseParameter(const char* id) override { mGestures.push_back(std::string("release ") + id); }
  void SignalLatencyChanged(int samples) override { mLatencies.push_back(samples); }
};

struct Instance
{
  // plug keeps a raw pointer while the wrapper owns the object through the unique_ptr. The
  // recording host is installed before EffectInit runs.
  Instance()
    : plug(new TextStatePlug())
    , aax(std::unique_ptr<IPlugAPIBase>(plug))
  {
    aax.SetParameterHost(&host);
    aax.EffectInit();
  }

  // Follows the host's protocol: a size request, a buffer of exactly that size, then a data
  // request. The buffer is then cut to the size the data request reports.
  std::vector<uint8_t> Save()
  {
    uint32_t size = 0;
    EXPECT_EQ(aax.GetChunkSize(kUnique, &size), AAX_SUCCESS);
    std::vector<uint8_t> buffer(size);
    SAAXChunk chunk{size, buffer.data()};
    EXPECT_EQ(aax.GetChunk(kUnique, &chunk), AAX_SUCCESS);
    buffer.resize(chunk.mSize);
    return buffer;
  }

  TextStatePlug* plug;
  IPlugAAX aax;
  RecordingParamHost host;
};

// Serialises straight from the plug-in, bypassing the wrapper, to give the bytes a chunk should
// hold when it carries no header.
std::vector<uint8_t> SerializedNow(const TextStatePlug& plug)
{
  IByteChunk chunk;
  EXPECT_TRUE(plug.SerializeState(chunk));
  return {chunk.GetData(), chunk.GetData() + chunk.Size()};
}
} // namespace

TEST(IPlugAAX, EffectInitIdentifiesProToolsAndRegistersNumberedParametersAndBypass)
{
  Instance inst;
  EXPECT_EQ(inst.plug->GetHost(), 2);
  // Three plug-in parameters plus the bypass entry. Each ID is the one-based index as text, and
  // any index outside 0 to 3 gives null.
  ASSERT_EQ(inst.aax.GetNumberOfParameters(), 4);
  EXPECT_STREQ(inst.aax.GetParameterID(0), "1");
  EXPECT_STREQ(inst.aax.GetParameterID(1), "2");
  EXPECT_STREQ(inst.aax.GetParameterID(2), "3");
  EXPECT_STREQ(inst.aax.GetParameterID(3), "Master Bypass");
  EXPECT_EQ(inst.aax.GetParameterID(4), nullptr);
  EXPECT_EQ(inst.aax.GetParameterID(-1), nullptr);
  EXPECT_STREQ(inst.plug->GetAPIString(), "AAX");
}

TEST(IPlugAAX, AHostAlreadyIdentifiedIsKept)
{
  auto* plug = new TextStatePlug();
  // The host is set before wrapping, so EffectInit must keep 7 instead of replacing it.
  plug->SetHostId(7, 0);
  IPlugAAX aax{std::unique_ptr<IPlugAPIBase>(plug)};
  aax.EffectInit();
  EXPECT_EQ(plug->GetHost(), 7);
}

TEST(IPlugAAX, TheChunkIsTheStateWithNoHeader)
{
  Instance inst;
  EXPECT_EQ(inst.Save(), SerializedNow(*inst.plug));
}

TEST(IPlugAAX, DataMatchesTheSizeRequestEvenWhenTheStateChangesInBetween)
{
  Instance inst;
  // Measured before anything changes. The size request must snapshot these bytes, because the data
  // request below returns them after the state has changed.
  const std::vector<uint8_t> measured = SerializedNow(*inst.plug);
  uint32_t size = 0;
  ASSERT_EQ(inst.aax.GetChunkSize(kUnique, &size), AAX_SUCCESS);
  ASSERT_EQ(size, measured.size());

  // A parameter and the text change between the two requests; the host's
  // buffer is exactly the size it was told.
  inst.aax.SetParameterNormalizedValue("2", 0.75);
  inst.plug->mText = "a much longer text than before";
  // The 64 spare bytes filled with 0xEE show that the data request stops at the answered size
  // instead of using the whole buffer.
  std::vector<uint8_t> buffer(size + 64, 0xEE);
  SAAXChunk chunk{static_cast<uint32_t>(buffer.size()), buffer.data()};
  ASSERT_EQ(inst.aax.GetChunk(kUnique, &chunk), AAX_SUCCESS);
  ASSERT_EQ(chunk.mSize, size);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), measured);
  EXPECT_EQ(buffer[size], 0xEE);

  // The next data request without a size request serialises afresh, still
  // bounded by the size last answered.
  inst.plug->mText = "x";
  // The previous data request used up the snapshot, so this one serialises the shortened state,
  // which fits within the size last answered.
  std::vector<uint8_t> again(size + 64, 0xEE);
  SAAXChunk second{static_cast<uint32_t>(again.size()), again.data()};
  ASSERT_EQ(inst.aax.GetChunk(kUnique, &second), AAX_SUCCESS);
  const std::vector<uint8_t> fresh = SerializedNow(*inst.plug);
  ASSERT_EQ(second.mSize, fresh.size());
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + second.mSize), fresh);
}

// A state that grew since the size was answered does not fit what the host
// was told: the data request is refused and writes nothing, rather than
// handing out a cut state; after a new size request the whole state comes.
TEST(IPlugAAX, ADataRequestNeverWritesMoreThanTheSizeLastAnswered)
{
  Instance inst;
  uint32_t size = 0;
  ASSERT_EQ(inst.aax.GetChunkSize(kUnique, &size), AAX_SUCCESS);
  std::vector<uint8_t> first(size);
  SAAXChunk chunk{size, first.data()};
  ASSERT_EQ(inst.aax.GetChunk(kUnique, &chunk), AAX_SUCCESS);

  // A first data request has already consumed the snapshot. The 100 characters push the fresh
  // state past the answered size, so it cannot be handed out even into a larger buffer.
  inst.plug->mText = std::string(100, 'y');
  std::vector<uint8_t> buffer(size + 200, 0xEE);
  SAAXChunk big{static_cast<uint32_t>(buffer.size()), buffer.data()};
  EXPECT_EQ(inst.aax.GetChunk(kUnique, &big), AAX_ERROR_INVALID_CHUNK_ID);
  // On refusal, the reported size and every byte of the buffer stay as the host passed them.
  EXPECT_EQ(big.mSize, buffer.size());
  EXPECT_EQ(buffer, std::vector<uint8_t>(size + 200, 0xEE));

  // Save makes a new size request, after which the grown state comes back whole.
  EXPECT_EQ(inst.Save(), SerializedNow(*inst.plug));
}

// A host buffer smaller than the size answered gets an error and nothing
// written, not part of the state; the measured state is still handed out
// whole when the host asks again with a buffer of that size.
TEST(IPlugAAX, AHostBufferSmallerThanTheSizeAnsweredIsRefusedAndLeftUntouched)
{
  Instance inst;
  const std::vector<uint8_t> measured = SerializedNow(*inst.plug);
  uint32_t size = 0;
  ASSERT_EQ(inst.aax.GetChunkSize(kUnique, &size), AAX_SUCCESS);
  ASSERT_EQ(size, measured.size());
  // Every size here is below the answered size as long as the state is at least two bytes long,
  // down to zero.
  for (uint32_t given : {size - 1, size / 2, 1u, 0u})
  {
    std::vector<uint8_t> buffer(size, 0xEE);
    SAAXChunk chunk{given, buffer.data()};
    EXPECT_EQ(inst.aax.GetChunk(kUnique, &chunk), AAX_ERROR_INVALID_CHUNK_ID) << given;
    EXPECT_EQ(chunk.mSize, given);
    EXPECT_EQ(buffer, std::vector<uint8_t>(size, 0xEE)) << given;
  }
  // The snapshot survives the refusals, so this text change goes unseen and the bytes measured
  // before the loop come back.
  inst.plug->mText = "changed after the size request";
  std::vector<uint8_t> buffer(size);
  SAAXChunk chunk{size, buffer.data()};
  ASSERT_EQ(inst.aax.GetChunk(kUnique, &chunk), AAX_SUCCESS);
  EXPECT_EQ(chunk.mSize, size);
  EXPECT_EQ(buffer, measured);
}

TEST(IPlugAAX, ForeignChunkIDsAndUnserialisableStatesAreRefused)
{
  Instance inst;
  uint32_t size = 123;
  // A refused size request leaves the output at 123.
  EXPECT_EQ(inst.aax.GetChunkSize(AAXFourCC("elst"), &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 123u);
  uint8_t byte = 0;
  SAAXChunk chunk{1, &byte};
  EXPECT_EQ(inst.aax.GetChunk(AAXFourCC("elst"), &chunk), AAX_ERROR_INVALID_CHUNK_ID);
  const std::vector<uint8_t> state = inst.Save();
  SAAXChunk in{static_cast<uint32_t>(state.size()), const_cast<uint8_t*>(state.data())};
  EXPECT_EQ(inst.aax.SetChunk(AAXFourCC("elst"), &in), AAX_ERROR_INVALID_CHUNK_ID);

  // Once serialising fails, both the size request and the data request are refused.
  inst.plug->mFailSave = true;
  EXPECT_EQ(inst.aax.GetChunkSize(kUnique, &size), AAX_ERROR_INVALID_CHUNK_ID);
  std::vector<uint8_t> buffer(64);
  SAAXChunk out{64, buffer.data()};
  EXPECT_EQ(inst.aax.GetChunk(kUnique, &out), AAX_ERROR_INVALID_CHUNK_ID);
}

TEST(IPlugAAX, RoundTripIntoAFreshInstanceRunsTheRestoreHookAndReportsEveryParameter)
{
  Instance a;
  a.aax.SetParameterNormalizedValue("1", 0.25);
  a.aax.SetParameterNormalizedValue("3", 0.5);
  a.plug->mText = "saved text";
  const std::vector<uint8_t> state = a.Save();

  Instance b;
  SAAXChunk in{static_cast<uint32_t>(state.size()), const_cast<uint8_t*>(state.data())};
  ASSERT_EQ(b.aax.SetChunk(kUnique, &in), AAX_SUCCESS);
  EXPECT_EQ(b.plug->mRestoreHookRuns, std::vector<std::string>{"saved text"});
  // Every plug-in parameter is reported in index order, including "2", which never changed and
  // comes back at 0.0. Bypass is not reported.
  const std::vector<std::pair<std::string, double>> expected = {{"1", 0.25}, {"2", 0.0}, {"3", 0.5}};
  EXPECT_EQ(b.host.mReports, expected);
  EXPECT_EQ(b.Save(), state);
}

TEST(IPlugAAX, TruncatedChunksAreRefusedAndLeaveTheStateAsItWas)
{
  Instance a;
  a.aax.SetParameterNormalizedValue("1", 0.5);
  a.plug->mText = "text";
  const std::vector<uint8_t> state = a.Save();

  Instance b;
  const std::vector<uint8_t> before = b.Save();
  // Covers every prefix, from empty up to one byte short of the whole state; the empty prefix
  // passes null data.
  for (size_t n = 0; n < state.size(); ++n)
  {
    std::vector<uint8_t> cut(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(n));
    SAAXChunk in{static_cast<uint32_t>(n), cut.empty() ? nullptr : cut.data()};
    EXPECT_NE(b.aax.SetChunk(kUnique, &in), AAX_SUCCESS) << n;
    // Compared against the saved bytes, so a partly applied restore of either the parameters or
    // the text would show up.
    EXPECT_EQ(b.Save(), before) << n;
  }
  // No prefix may run the restore hook or report parameters to the host.
  EXPECT_TRUE(b.plug->mRestoreHookRuns.empty());
  EXPECT_TRUE(b.host.mReports.empty());
}

TEST(IPlugAAX, HostParameterWritesAndBypass)
{
  Instance inst;
  double value = -1;
  EXPECT_EQ(inst.aax.SetParameterNormalizedValue("2", 0.4), AAX_SUCCESS);
  EXPECT_EQ(inst.aax.GetParameterNormalizedValue("2", &value), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(value, 0.4);
  EXPECT_EQ(inst.aax.SetParameterNormalizedValue("Master Bypass", 1.0), AAX_SUCCESS);
  EXPECT_TRUE(inst.plug->GetBypassed());
  EXPECT_EQ(inst.aax.GetParameterNormalizedValue("Master Bypass", &value), AAX_SUCCESS);
  EXPECT_EQ(value, 1.0);
  // IDs run from "1" to "3", so neither "4" nor "0" names a parameter, and neither does a null ID.
  EXPECT_EQ(inst.aax.SetParameterNormalizedValue("4", 0.4), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(inst.aax.SetParameterNormalizedValue("0", 0.4), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(inst.aax.GetParameterNormalizedValue(nullptr, &value), AAX_ERROR_NULL_OBJECT);
}

// The host's writes reach the open editor's controls: at once on the UI
// thread, by the next idle tick from another thread.
TEST(IPlugAAX, HostWritesReachTheOpenEditor)
{
  Instance inst;
  TestEditorUI editor;
  inst.plug->SetHasUI(true);
  inst.plug->mMakeGraphicsFunc = [&] { return editor.MakeView(); };
  ASSERT_TRUE(inst.plug->OpenUI());
  // Cleared so that only the host write below is counted.
  editor.mDelegateValues.clear();
  EXPECT_EQ(inst.aax.SetParameterNormalizedValue("2", 0.4), AAX_SUCCESS);
  EXPECT_EQ(editor.mDelegateValues, (std::vector<std::pair<int, double>>{{1, 0.4}}));

  editor.mDelegateValues.clear();
  // A write from another thread does not reach the editor at once. It waits until the next OnTimer
  // tick on this thread delivers it.
  std::thread([&] { inst.aax.SetParameterNormalizedValue("3", 0.7); }).join();
  EXPECT_TRUE(editor.mDelegateValues.empty());
  inst.plug->OnTimer();
  EXPECT_EQ(editor.mDelegateValues, (std::vector<std::pair<int, double>>{{2, 0.7}}));
  inst.plug->CloseUI();
}

TEST(IPlugAAX, PlugInNoticesReachTheHostUnderTheParameterIDs)
{
  Instance inst;
  // Index 1 is reported under ID "2", with the gesture's begin and end becoming touch and release.
  inst.plug->BeginInformHostOfParamChange(1);
  inst.plug->InformHostOfParamChange(1, 0.3);
  inst.plug->EndInformHostOfParamChange(1);
  inst.plug->SetLatency(512);
  EXPECT_EQ(inst.host.mGestures, (std::vector<std::string>{"touch 2", "release 2"}));
  EXPECT_EQ(inst.host.mReports, (std::vector<std::pair<std::string, double>>{{"2", 0.3}}));
  EXPECT_EQ(inst.host.mLatencies, std::vector<int>{512});
}

TEST(AAXCIPlugParameters, StaticDescribeWithoutADescriptorIsANullObject)
{
  // A null descriptor is refused with the null-object code, whatever the setup record holds.
  EXPECT_EQ(AAX_CIPlugParameters::StaticDescribe(nullptr, SAAXPlugSetupInfo{}), AAX_ERROR_NULL_OBJECT);
}
