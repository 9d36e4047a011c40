#include "Velmora3Fixture.h"

#include "ChunkBytes.h"
#include "plugin/StateChunkLayout.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int kBands = 67;

std::vector<uint8_t> Bytes(const IByteChunk& c)
{
  return std::vector<uint8_t>(c.GetData(), c.GetData() + c.Size());
}

IByteChunk ToChunk(const std::vector<uint8_t>& bytes)
{
  IByteChunk c;
  c.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

std::vector<uint8_t> Save(Velmora3& plug)
{
  IByteChunk c;
  EXPECT_TRUE(plug.SerializeState(c));
  return Bytes(c);
}

// The parameter XML text the plug-in writes for its current values.
std::string ParamXML(Velmora3& plug)
{
  IByteChunk c;
  IXMLParameters::SerializeParams2XMLString(plug, c);
  std::string text;
  c.GetStr(text, 0);
  return text;
}

std::vector<double> Ramp(int n, double base, double step)
{
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = base + step * i;
  return v;
}

// A state with a fingerprint and a custom reference, built by hand.
SStateContents FullContents(Velmora3& plug, const std::string& name)
{
  SStateContents s;
  s.mXML = ParamXML(plug);
  s.mCaptureMag = Ramp(kBands, 0.01, 0.0005);
  s.mCaptureFreq = VA::Capture(plug).mFreq; // what the writer writes back
  s.mRefName = name;
  s.mRefMag = Ramp(kBands, 0.05, -0.0005);
  s.mRefFreq = VA::Reference(plug).mFreq;
  return s;
}

TEST(Velmora3State, EmptySectionsRestoreParametersOnly)
{
  SPlug writer;
  writer.FromUI(kParamGain, -3.5);
  const std::vector<uint8_t> saved = Save(*writer);
  const std::string xml = ParamXML(*writer);
  const size_t paramSection = (8 + xml.size() + 1) & ~size_t{1};
  ASSERT_EQ(saved.size(), 8 + 16 + paramSection + 16 + 16);
  const size_t p = 24 + paramSection;
  EXPECT_EQ(ReadInt32LE(saved.data() + p + 4), 8);  // "NPE0": version and count 0
  EXPECT_EQ(ReadInt32LE(saved.data() + p + 12), 0);
  EXPECT_EQ(ReadInt32LE(saved.data() + p + 20), 8); // "NPE1"
  EXPECT_EQ(std::string(saved.begin() + 32, saved.begin() + 32 + static_cast<ptrdiff_t>(xml.size())), xml);

  SPlug reader;
  EXPECT_EQ(reader->UnserializeState(ToChunk(saved), 0), static_cast<int>(saved.size()));
  EXPECT_EQ(reader->GetParam(kParamGain)->Value(), -3.5);
  EXPECT_EQ(VA::GainDB(*reader), -3.5);
  EXPECT_FALSE(VA::CaptureValid(*reader));
  EXPECT_FALSE(VA::CustomRefValid(*reader));
}

// A golden chunk with an odd reference name: read into a fresh instance it
// gives both curves, and writing it back reproduces the bytes exactly.
TEST(Velmora3State, GoldenChunkWithOddNameRoundTrips)
{
  SPlug plug;
  const CChunkBytes golden = BuildState(FullContents(*plug, "odd.ref"));
  ASSERT_EQ(golden.Size() % 2, 0u);
  EXPECT_EQ(plug->UnserializeState(ToChunk(golden.mBytes), 0), static_cast<int>(golden.Size()));
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_TRUE(VA::CustomRefValid(*plug));
  EXPECT_EQ(VA::ReferenceName(*plug), "odd.ref");
  EXPECT_EQ(VA::Capture(*plug).mMag, Ramp(kBands, 0.01, 0.0005));
  EXPECT_EQ(VA::Reference(*plug).mMag, Ramp(kBands, 0.05, -0.0005));
  EXPECT_NE(VA::Correction(*plug).mMag[30], 0.0); // the correction was designed
  EXPECT_EQ(Save(*plug), golden.mBytes);
}

TEST(Velmora3State, OtherBandCountRestoresParametersOnly)
{
  SPlug writer;
  writer.FromUI(kParamMix, 40.0);
  SStateContents contents = FullContents(*writer, "r");
  contents.mCaptureMag = Ramp(34, 0.1, 0.0);
  contents.mCaptureFreq = Ramp(34, 10.0, 10.0);
  contents.mRefMag = Ramp(34, 0.1, 0.0);
  contents.mRefFreq = Ramp(34, 10.0, 10.0);
  const CChunkBytes chunk = BuildState(contents);

  SPlug reader;
  EXPECT_EQ(reader->UnserializeState(ToChunk(chunk.mBytes), 0), static_cast<int>(chunk.Size()));
  EXPECT_EQ(VA::GainDB(*reader), 0.0);
  EXPECT_EQ(reader->GetParam(kParamMix)->Value(), 40.0);
  EXPECT_FALSE(VA::CaptureValid(*reader));
  EXPECT_FALSE(VA::CustomRefValid(*reader));
  EXPECT_EQ(VA::ReferenceName(*reader), "(None)");
}

// A well-formed capture section of one band more than the analyser's is no
// fingerprint of ours: the fingerprint held stays, and so does every other
// part of the state.
TEST(Velmora3State, CaptureOfMoreBandsThanTheAnalyserChangesNothing)
{
  SPlug plug;
  const CChunkBytes held = BuildState(FullContents(*plug, "held.ref"));
  ASSERT_EQ(plug->UnserializeState(ToChunk(held.mBytes), 0), static_cast<int>(held.Size()));
  const std::vector<uint8_t> before = Save(*plug);
  ASSERT_EQ(before, held.mBytes);

  SStateContents foreign;
  foreign.mXML = ParamXML(*plug);
  foreign.mCaptureMag = Ramp(kBands + 1, 0.2, 0.001);
  foreign.mCaptureFreq = Ramp(kBands + 1, 10.0, 300.0);
  const CChunkBytes chunk = BuildState(foreign);
  EXPECT_EQ(plug->UnserializeState(ToChunk(chunk.mBytes), 0), static_cast<int>(chunk.Size()));
  EXPECT_EQ(VA::Capture(*plug).mMag, Ramp(kBands, 0.01, 0.0005));
  EXPECT_EQ(Save(*plug), before);
}

// A custom reference whose name has length 0 (hosts and older files may hold
// one) is restored, with its empty name, and written back the same.
TEST(Velmora3State, EmptyReferenceNameKeepsTheCustomReference)
{
  SPlug plug;
  const CChunkBytes golden = BuildState(FullContents(*plug, ""));
  EXPECT_EQ(plug->UnserializeState(ToChunk(golden.mBytes), 0), static_cast<int>(golden.Size()));
  EXPECT_TRUE(VA::CustomRefValid(*plug));
  EXPECT_EQ(VA::ReferenceName(*plug), "");
  EXPECT_EQ(VA::Reference(*plug).mMag, Ramp(kBands, 0.05, -0.0005));
  EXPECT_EQ(Save(*plug), golden.mBytes);
}

// A state with a capture and a custom reference, saved and read into a fresh
// instance, gives the same state back.
TEST(Velmora3State, RoundTripIntoFreshInstance)
{
  SPlug writer;
  writer.Prepare(48000.0, 512);
  const std::vector<double> noise = Noise(2 * 16384, 0.5, 41);
  writer.FromHost(kParamActivityState, kActivityCapture);
  Process(*writer, SStereo(noise, noise), 512);
  writer.FromHost(kParamActivityState, kActivityProcessing);
  ASSERT_EQ(writer->UnserializeState(ToChunk(BuildState(FullContents(*writer, "custom.wav")).mBytes), 0) > 0, true);
  writer.FromUI(kParamReferenceMode, 4);
  writer.FromUI(kParamADMode, kADModeDigital);
  writer.FromUI(kParamGain, -2.5);
  const std::vector<uint8_t> saved = Save(*writer);

  SPlug reader;
  reader.Prepare(48000.0, 512);
  EXPECT_EQ(reader->UnserializeState(ToChunk(saved), 0), static_cast<int>(saved.size()));
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(reader->GetParam(i)->Value(), writer->GetParam(i)->Value()) << i;
  EXPECT_EQ(VA::ADMode(*reader), kADModeDigital);
  EXPECT_EQ(VA::ReferenceMode(*reader), 4);
  EXPECT_EQ(VA::Capture(*reader).mMag, VA::Capture(*writer).mMag);
  EXPECT_EQ(VA::Correction(*reader).mMag, VA::Correction(*writer).mMag);
  EXPECT_EQ(VA::WetFIR(*reader), VA::WetFIR(*writer));
  EXPECT_EQ(Save(*reader), saved);
}

// Hosts restore state before they first prepare processing: the rebuild
// keeps the fingerprint and the custom reference with their flags and
// recomputes the correction for the new rate.
TEST(Velmora3State, PrepareAfterRestoreKeepsTheCurves)
{
  SPlug plug;
  const CChunkBytes golden = BuildState(FullContents(*plug, "kept.ref"));
  plug->UnserializeState(ToChunk(golden.mBytes), 0);
  plug.FromUI(kParamReferenceMode, 4);
  const std::vector<double> correction44 = VA::Correction(*plug).mMag;
  const std::vector<uint8_t> saved = Save(*plug);

  plug.Prepare(48000.0, 512);
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_TRUE(VA::CustomRefValid(*plug));
  EXPECT_EQ(VA::ReferenceName(*plug), "kept.ref");
  EXPECT_EQ(VA::Capture(*plug).mMag, Ramp(kBands, 0.01, 0.0005));
  EXPECT_EQ(VA::Reference(*plug).mMag, Ramp(kBands, 0.05, -0.0005));
  EXPECT_EQ(VA::Correction(*plug).mMag, correction44); // same bands below 22 kHz at both rates
  EXPECT_EQ(Save(*plug), saved);

  plug.Prepare(32000.0, 512); // half the rate is 16 kHz: the top bands change
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_NE(VA::Correction(*plug).mMag, correction44);
}

// A preset chunk (parameter section only) restores the parameters and
// returns the position just after that section.
TEST(Velmora3State, PresetChunkRestoresParameters)
{
  SPlug plug;
  const IByteChunk preset = plug->GetPreset(0)->mChunk;
  plug.FromUI(kParamMix, 10.0);
  EXPECT_EQ(plug->UnserializeState(preset, 0), preset.Size());
  EXPECT_EQ(plug->GetParam(kParamMix)->Value(), 100.0);
  EXPECT_TRUE(plug->RestorePreset(0));
}

// A state whose parameter XML is rejected still restores the curves.
TEST(Velmora3State, ForeignXMLStillRestoresCurves)
{
  SPlug plug;
  SStateContents contents = FullContents(*plug, "x");
  const size_t at = contents.mXML.find("Velmora3");
  ASSERT_NE(at, std::string::npos);
  contents.mXML.replace(at, 8, "Other999");
  plug.FromUI(kParamMix, 10.0);
  const CChunkBytes chunk = BuildState(contents);
  EXPECT_EQ(plug->UnserializeState(ToChunk(chunk.mBytes), 0), static_cast<int>(chunk.Size()));
  EXPECT_EQ(plug->GetParam(kParamMix)->Value(), 10.0);
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_TRUE(VA::CustomRefValid(*plug));
}

// With the framework's framing around it: the position after the state is
// where the VST3 bypass flag follows.
TEST(Velmora3State, ReturnsThePositionAfterTheContainer)
{
  SPlug plug;
  std::vector<uint8_t> framed = Save(*plug);
  const size_t stateSize = framed.size();
  framed.insert(framed.end(), {1, 0, 0, 0});
  EXPECT_EQ(plug->UnserializeState(ToChunk(framed), 0), static_cast<int>(stateSize));

  std::vector<uint8_t> vst2 = {'t', 'f', 'f', 'p', 0, 0, 1, 0};
  const std::vector<uint8_t> state = Save(*plug);
  vst2.insert(vst2.end(), state.begin(), state.end());
  EXPECT_EQ(plug->UnserializeState(ToChunk(vst2), 8), static_cast<int>(vst2.size()));
  EXPECT_EQ(plug->UnserializeState(ToChunk(vst2), 0), 0); // no "RIFF" there
  EXPECT_EQ(plug->UnserializeState(IByteChunk{}, 0), 0);
}

// Malformed chunks: a rejected chunk changes nothing, sections with bad
// contents count as absent.
TEST(Velmora3State, MalformedChunksChangeNothing)
{
  SPlug source;
  source.FromUI(kParamGain, 7.0);
  const std::vector<uint8_t> good = BuildState(FullContents(*source, "name.ref")).mBytes;

  SPlug plug;
  plug.FromUI(kParamMix, 55.0);
  const std::vector<uint8_t> before = Save(*plug);

  // Cut at every length: never a whole container, never applied.
  for (size_t len = 0; len < good.size(); ++len)
  {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(len));
    const int next = plug->UnserializeState(ToChunk(cut), 0);
    ASSERT_EQ(next, len < 4 ? 0 : -1) << len;
  }
  EXPECT_EQ(Save(*plug), before);

  std::vector<uint8_t> huge = good;
  const int32_t big = 0x7ffffff0;
  std::memcpy(huge.data() + 4, &big, 4);
  EXPECT_EQ(plug->UnserializeState(ToChunk(huge), 0), -1);
  EXPECT_EQ(Save(*plug), before);

  // A non-finite magnitude makes the capture absent; the reference still
  // comes.
  SStateContents contents = FullContents(*source, "name.ref");
  contents.mCaptureMag[3] = std::numeric_limits<double>::quiet_NaN();
  const CChunkBytes nan = BuildState(contents);
  EXPECT_EQ(plug->UnserializeState(ToChunk(nan.mBytes), 0), static_cast<int>(nan.Size()));
  EXPECT_FALSE(VA::CaptureValid(*plug));
  EXPECT_TRUE(VA::CustomRefValid(*plug));
  for (double c : VA::Correction(*plug).mMag)
    EXPECT_TRUE(std::isfinite(c));
}
} // namespace

// MeasureState finds where UnserializeState would stop, without applying: a
// bank reader checks every slot with it before it applies any.
TEST(Velmora3State, MeasureStateAgreesWithTheReaderAndAppliesNothing)
{
  SPlug source;
  source.FromUI(kParamGain, 7.0);
  const std::vector<uint8_t> good = BuildState(FullContents(*source, "name.ref")).mBytes;
  std::vector<uint8_t> framed = {'t', 'f', 'f', 'p', 0, 0, 1, 0};
  framed.insert(framed.end(), good.begin(), good.end());
  framed.push_back(0); // a following slot's first byte

  SPlug plug;
  plug.FromUI(kParamMix, 55.0);
  const std::vector<uint8_t> before = Save(*plug);
  struct SCase
  {
    std::vector<uint8_t> mBytes;
    int mStart;
  };
  const SCase cases[] = {
    {good, 0},
    {framed, 8},
    {framed, 0},
    {std::vector<uint8_t>(good.begin(), good.end() - 1), 0},
    {std::vector<uint8_t>(good.begin(), good.begin() + 3), 0},
    {{}, 0},
  };
  std::vector<int> measured;
  for (const SCase& c : cases)
    measured.push_back(plug->MeasureState(ToChunk(c.mBytes), c.mStart));
  EXPECT_EQ(Save(*plug), before);
  EXPECT_EQ(measured[0], static_cast<int>(good.size()));
  EXPECT_EQ(measured[1], static_cast<int>(8 + good.size()));
  for (size_t i = 0; i < std::size(cases); ++i)
  {
    SPlug reader;
    EXPECT_EQ(measured[i], reader->UnserializeState(ToChunk(cases[i].mBytes), cases[i].mStart)) << i;
  }
}
