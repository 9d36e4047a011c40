#include "plugin/HostId.h"
#include "support/TestLocales.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <ostream>
#include <string>
#include <vector>

namespace
{
struct SHostCase
{
  const char* mName;
  int mExpected;
};

void PrintTo(const SHostCase& c, std::ostream* os)
{
  *os << '"' << c.mName << "\" -> " << c.mExpected;
}

class LookUpHostTest : public testing::TestWithParam<SHostCase>
{
};

TEST_P(LookUpHostTest, NameGivesId)
{
  EXPECT_EQ(LookUpHost(GetParam().mName), GetParam().mExpected) << GetParam().mName;
}

INSTANTIATE_TEST_SUITE_P(
  Names, LookUpHostTest,
  testing::Values(SHostCase{"REAPER64", kHostReaper}, SHostCase{"Ableton Live 11 Suite", kHostAbletonLive},
                  SHostCase{"VST Live 2", kHostVSTLive}, SHostCase{"WaveLab Elements 12", kHostWaveLabElements},
                  SHostCase{"WaveLab Pro 12", kHostWaveLab}, SHostCase{"Kushview Element", kHostElement},
                  SHostCase{"Element", kHostElement}, SHostCase{"KV_ElementFX", kHostElement},
                  SHostCase{"MOTU Digital Performer 11", kHostDigitalPerformer},
                  SHostCase{"Bitwig", kHostUnknown}, SHostCase{"Bitwig Studio", kHostBitwig},
                  SHostCase{"Studio One", kHostUnknown}, SHostCase{"PreSonus Studio One", kHostStudioOne},
                  SHostCase{"Reaper Standalone", kHostReaper}, SHostCase{"My Standalone", kHostStandalone},
                  SHostCase{"WWW host", kHostWWW}, SHostCase{"", kHostUnknown},
                  SHostCase{"ProTools", kHostProTools}, SHostCase{"Fruity Wrapper", kHostFL},
                  SHostCase{"Ardour", kHostArdour}, SHostCase{"Mixbus32C", kHostMixbus32C},
                  SHostCase{"com.uaudio.luna", kHostLuna}, SHostCase{"Cantabile 3", kHostCantabile3},
                  SHostCase{"Logic Pro X", kHostLogic}, SHostCase{"Tracktion Waveform", kHostTracktion},
                  SHostCase{"Waveform 12", kHostWaveform}));

TEST(LookUpHost, NullNameIsUnknown)
{
  EXPECT_EQ(LookUpHost(nullptr), kHostUnknown);
}

// Only ASCII letters are folded: a byte such as 0xC5 must not be mapped onto
// another character by a locale, and a negative char must not reach tolower.
TEST(LookUpHost, FoldsAsciiOnly)
{
  EXPECT_EQ(LookUpHost("\xC3\x85 REAPER"), kHostReaper);
  // 0xD2 would be lower-cased to 0xF2 in Latin-1 locales; the result must not
  // depend on that, and non-ASCII never matches an ASCII pattern.
  EXPECT_EQ(LookUpHost("\xD2\xC9\xC1\xD0\xC5\xD2"), kHostUnknown);
}

// In a Turkish single-byte locale the C library lower-cases 'I' to a dotless
// i; host names must still match ("LIVE" is "live" whatever the locale).
TEST(LookUpHost, LocaleDoesNotChangeTheMatch)
{
  int live = 0;
  int vstLive = 0;
  {
    ScopedTurkishLocale turkish;
    if (!turkish.Active())
      GTEST_SKIP() << "no Turkish locale could be built";
    volatile int upperI = 'I';  // keeps the compiler from folding tolower in the C locale
    ASSERT_EQ(std::tolower(upperI), 0xFD) << "the locale does not fold I to a dotless i";
    live = LookUpHost("ABLETON LIVE");
    vstLive = LookUpHost("VST LIVE");
  }
  EXPECT_EQ(live, kHostAbletonLive);
  EXPECT_EQ(vstLive, kHostVSTLive);
}

// The name is examined in its first 255 bytes only.
TEST(LookUpHost, LongNameIsCutAt255Bytes)
{
  std::string name(300, 'x');
  name.replace(249, 6, "REAPER"); // bytes 249 .. 254: inside the window
  EXPECT_EQ(LookUpHost(name.c_str()), kHostReaper);

  name.assign(300, 'x');
  name.replace(250, 6, "REAPER"); // last byte at 255: cut off
  EXPECT_EQ(LookUpHost(name.c_str()), kHostUnknown);

  name.assign(300, 'x');
  name.replace(280, 6, "REAPER");
  EXPECT_EQ(LookUpHost(name.c_str()), kHostUnknown);
}

// Every display name must find its way back to its own id through a name that
// carries it in lower case, unless an earlier entry of the fixed order wins.
TEST(GetHostDisplayName, TableAndOutOfRange)
{
  struct
  {
    int mId;
    const char* mText;
  } cases[] = {{2, "Protools"},   {0, "Unknown"},     {-1, "Unknown"},     {62, "Unknown"},
               {1, "Reaper"},     {51, "Kushview Element"}, {44, "Blue Cat's Vst Host"},
               {61, "Cantabile 3"}, {24, "Standalone"}, {23, "Digital Performer"}, {1000, "Unknown"}};
  for (const auto& c : cases)
  {
    std::string text = "Host: ";
    GetHostDisplayName(c.mId, text);
    EXPECT_EQ(text, std::string("Host: ") + c.mText) << c.mId;
  }
}

TEST(GetHostDisplayName, EveryKnownIdHasAName)
{
  for (int id = 1; id < kNumHosts; ++id)
  {
    std::string text;
    GetHostDisplayName(id, text);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "Unknown") << id;
  }
}
} // namespace

namespace
{
// The selecting substring of every id, as the host table gives it.
TEST(LookUpHost, EverySubstringSelectsItsId)
{
  const char* substrings[kNumHosts] = {
    nullptr,          "reaper",       "protools",        "cubase",         "nuendo",
    "cakewalk",       "vegas",        "fruity",          "samplitude",     "live",
    "tracktion",      "ntracks",      "melodyne",        "vstmanlib",      "aulab",
    "forte",          "chainer",      "audition",        "orion",          "bias",
    "sawstudio",      "logic",        "garageband",      "digital",        "standalone",
    "audiomulch",     "presonus",     "vst3plugintesthost", "ardour",      "renoise",
    "openmpt",        "wavelab",      "wavelab elements", "twistedwave",   "bitwig studio",
    "www",            "reason",       "gwvst",           "waveform",       "audacity",
    "acoustica",      "plugindoctor", "izotope rx",      "savihost",       "blue cat's vst host",
    "sadie",          "spectralayers", "vsthost",        "vst plugin analyser", "wavosaur",
    "mixbus32c",      "element",      "juce vst host",   "komplete kontrol", "vst3shell",
    "com.uaudio.luna", "audiogridderserver", "vst live", "equalizer apo",  "architect",
    "izotope vst3 host", "cantabile 3"};
  for (int id = 1; id < kNumHosts; ++id)
    EXPECT_EQ(LookUpHost(substrings[id]), id) << substrings[id];
}
} // namespace

namespace
{
// The whole host table: id, display name and the substrings that select it.
struct SHostRow
{
  int mId;
  const char* mDisplay;
  std::vector<const char*> mSubstrings;
};

const std::vector<SHostRow>& HostTable()
{
  static const std::vector<SHostRow> rows = {
    {1, "Reaper", {"reaper"}},
    {2, "Protools", {"protools"}},
    {3, "Cubase", {"cubase"}},
    {4, "Nuendo", {"nuendo"}},
    {5, "Cakewalk", {"cakewalk"}},
    {6, "Vegas", {"vegas"}},
    {7, "FL Studio", {"fruity"}},
    {8, "Samplitude", {"samplitude"}},
    {9, "Ableton Live", {"live"}},
    {10, "Tracktion", {"tracktion"}},
    {11, "n-Track Studio", {"ntracks"}},
    {12, "Melodyne", {"melodyne"}},
    {13, "Vst-Scanner", {"vstmanlib"}},
    {14, "Aulab", {"aulab"}},
    {15, "Forte", {"forte"}},
    {16, "Chainer", {"chainer"}},
    {17, "Audition", {"audition"}},
    {18, "Orion", {"orion"}},
    {19, "Bias", {"bias"}},
    {20, "Sawstudio", {"sawstudio"}},
    {21, "Logic Pro", {"logic"}},
    {22, "Garageband", {"garageband"}},
    {23, "Digital Performer", {"digital"}},
    {24, "Standalone", {"standalone"}},
    {25, "Audiomulch", {"audiomulch"}},
    {26, "Studio One", {"presonus"}},
    {27, "Vst3 Test Host", {"vst3plugintesthost"}},
    {28, "Ardour", {"ardour"}},
    {29, "Renoise", {"renoise"}},
    {30, "OpenMPT", {"openmpt"}},
    {31, "Wavelab", {"wavelab"}},
    {32, "Wavelab Elements", {"wavelab elements"}},
    {33, "TwistedWave", {"twistedwave"}},
    {34, "Bitwig Studio", {"bitwig studio"}},
    {35, "WWW", {"www"}},
    {36, "Reason", {"reason"}},
    {37, "GoldWave", {"gwvst"}},
    {38, "Waveform", {"waveform"}},
    {39, "Audacity", {"audacity"}},
    {40, "Acoustica", {"acoustica"}},
    {41, "Plugindoctor", {"plugindoctor"}},
    {42, "Izotope RX", {"izotope rx"}},
    {43, "Savihost", {"savihost"}},
    {44, "Blue Cat's Vst Host", {"blue cat's vst host"}},
    {45, "Sadie", {"sadie"}},
    {46, "SpectraLayers", {"spectralayers"}},
    {47, "VSTHost", {"vsthost"}},
    {48, "VST Plugin Analyser", {"vst plugin analyser"}},
    {49, "Wavosaur", {"wavosaur"}},
    {50, "Mixbus32C", {"mixbus32c"}},
    {51, "Kushview Element", {"kv_elementfx", "element"}},
    {52, "Juce VST Host", {"juce vst host"}},
    {53, "NI Komplete Kontrol", {"komplete kontrol"}},
    {54, "VST3Shell", {"vst3shell"}},
    {55, "Luna", {"com.uaudio.luna"}},
    {56, "AudioGridderServer", {"audiogridderserver"}},
    {57, "VST Live", {"vst live"}},
    {58, "Equalizer APO", {"equalizer apo"}},
    {59, "Architect", {"architect"}},
    {60, "Izotope VST3 Host", {"izotope vst3 host"}},
    {61, "Cantabile 3", {"cantabile 3"}},
  };
  return rows;
}

// The fixed order in which the substrings are tried.
std::vector<int> TestOrder()
{
  std::vector<int> order = {57};
  for (int id = 1; id <= 23; ++id)
    order.push_back(id);
  for (int id = 25; id <= 30; ++id)
    order.push_back(id);
  for (int id : {32, 31, 33, 34})
    order.push_back(id);
  for (int id = 36; id <= 56; ++id)
    order.push_back(id);
  for (int id = 58; id <= 61; ++id)
    order.push_back(id);
  order.push_back(24);
  order.push_back(35);
  return order;
}

// Plain oracle over the table: the first substring of the fixed order found
// in the lower-cased name.
int ExpectedHost(const std::string& lowerName)
{
  for (int id : TestOrder())
    for (const char* s : HostTable()[static_cast<size_t>(id - 1)].mSubstrings)
      if (lowerName.find(s) != std::string::npos)
        return id;
  return 0;
}

TEST(GetHostDisplayName, EveryRowOfTheTable)
{
  ASSERT_EQ(HostTable().size(), 61u);
  for (const SHostRow& row : HostTable())
  {
    std::string text;
    GetHostDisplayName(row.mId, text);
    EXPECT_EQ(text, row.mDisplay) << row.mId;
  }
}

// Names that carry two hosts' substrings, in either order and in upper case:
// the one tried first decides.
TEST(LookUpHost, FixedOrderDecidesBetweenTwoSubstrings)
{
  ASSERT_EQ(TestOrder().size(), 61u);
  for (const SHostRow& a : HostTable())
    for (const SHostRow& b : HostTable())
    {
      const std::string name = std::string(a.mSubstrings.back()) + " x " + b.mSubstrings.back();
      std::string upper = name;
      for (char& c : upper)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      ASSERT_EQ(LookUpHost(upper.c_str()), ExpectedHost(name)) << name;
    }
}
} // namespace
