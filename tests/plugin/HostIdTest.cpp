#include "plugin/HostId.h"
#include "support/TestLocales.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <set>
#include <string>

namespace
{
// Names that hosts report, with the id and display name each must give. Every
// known id has at least one row. The ids are written as numbers, not as the
// named constants, so that a constant with a wrong value shows here too.
struct SHost
{
  const char* mName;
  int mId;
  const char* mDisplay;
};

constexpr SHost kHosts[] = {
  {"REAPER64", 1, "Reaper"},
  {"REAPER", 1, "Reaper"},
  {"ProTools", 2, "Protools"},
  {"Cubase 13", 3, "Cubase"},
  {"Nuendo 13", 4, "Nuendo"},
  {"Cakewalk by BandLab", 5, "Cakewalk"},
  {"VEGAS Pro 21", 6, "Vegas"},
  {"Fruity Wrapper", 7, "FL Studio"},
  {"Samplitude Pro X8 Suite", 8, "Samplitude"},
  {"Ableton Live 11 Suite", 9, "Ableton Live"},
  {"Tracktion T7", 10, "Tracktion"},
  {"nTracks Studio 10", 11, "n-Track Studio"},
  {"Melodyne 5", 12, "Melodyne"},
  {"VstManLib", 13, "Vst-Scanner"},
  {"AULab 2", 14, "Aulab"},
  {"Forte 4 Home", 15, "Forte"},
  {"Chainer 1.1", 16, "Chainer"},
  {"Adobe Audition CC", 17, "Audition"},
  {"Orion Platinum", 18, "Orion"},
  {"BIAS Peak", 19, "Bias"},
  {"SAWStudio64", 20, "Sawstudio"},
  {"Logic Pro X", 21, "Logic Pro"},
  {"GarageBand", 22, "Garageband"},
  {"MOTU Digital Performer 11", 23, "Digital Performer"},
  {"Standalone", 24, "Standalone"},
  {"AudioMulch 2.2", 25, "Audiomulch"},
  {"PreSonus Studio One 6", 26, "Studio One"},
  {"VST3PluginTestHost", 27, "Vst3 Test Host"},
  {"Ardour", 28, "Ardour"},
  {"Renoise 3.4", 29, "Renoise"},
  {"OpenMPT 1.31", 30, "OpenMPT"},
  {"WaveLab Pro 12", 31, "Wavelab"},
  {"WaveLab Elements 12", 32, "Wavelab Elements"},
  {"TwistedWave", 33, "TwistedWave"},
  {"Bitwig Studio 5", 34, "Bitwig Studio"},
  {"WWW", 35, "WWW"},
  {"Reason 12", 36, "Reason"},
  {"GoldWave gwvst", 37, "GoldWave"},
  {"Waveform 12", 38, "Waveform"},
  {"Audacity 3.4", 39, "Audacity"},
  {"Acoustica 7", 40, "Acoustica"},
  {"PluginDoctor", 41, "Plugindoctor"},
  {"iZotope RX 10", 42, "Izotope RX"},
  {"SAVIHost", 43, "Savihost"},
  {"Blue Cat's VST Host", 44, "Blue Cat's Vst Host"},
  {"SADiE 6", 45, "Sadie"},
  {"SpectraLayers Pro 10", 46, "SpectraLayers"},
  {"VSTHost", 47, "VSTHost"},
  {"VST Plugin Analyser", 48, "VST Plugin Analyser"},
  {"Wavosaur", 49, "Wavosaur"},
  {"Mixbus32C", 50, "Mixbus32C"},
  {"Kushview Element", 51, "Kushview Element"},
  {"Element", 51, "Kushview Element"},
  {"KV_ElementFX", 51, "Kushview Element"},
  {"JUCE VST Host", 52, "Juce VST Host"},
  {"Komplete Kontrol", 53, "NI Komplete Kontrol"},
  {"VST3Shell", 54, "VST3Shell"},
  {"com.uaudio.luna", 55, "Luna"},
  {"AudioGridderServer", 56, "AudioGridderServer"},
  {"VST Live 2", 57, "VST Live"},
  {"Equalizer APO", 58, "Equalizer APO"},
  {"Architect", 59, "Architect"},
  {"iZotope VST3 Host", 60, "Izotope VST3 Host"},
  {"Cantabile 3", 61, "Cantabile 3"},
};

TEST(LookUpHost, RealHostNames)
{
  std::set<int> covered;
  for (const SHost& host : kHosts)
  {
    EXPECT_EQ(LookUpHost(host.mName), host.mId) << host.mName;
    std::string text;
    GetHostDisplayName(host.mId, text);
    EXPECT_EQ(text, host.mDisplay) << host.mName;
    covered.insert(host.mId);
  }
  EXPECT_EQ(covered.size(), 61u) << "a known id without a host name above";
}

// Names that carry more than one host's text: the order of the tests decides,
// and these are the choices that order must make.
TEST(LookUpHost, OrderDecidesBetweenTwoHostsTexts)
{
  struct
  {
    const char* mName;
    int mId;
    const char* mWhy;
  } cases[] = {
    {"VST Live 2", 57, "\"vst live\" before \"live\""},
    {"WaveLab Elements 12", 32, "\"wavelab elements\" before \"wavelab\" and \"element\""},
    {"Reaper Standalone", 1, "\"standalone\" last but one"},
    {"www.reaper.fm", 1, "\"www\" last"},
    {"Standalone www", 24, "\"standalone\" before \"www\""},
    {"Tracktion Waveform", 10, "\"tracktion\" before \"waveform\""},
    {"Nuendo Live", 4, "the ids 1 to 23 in ascending order"},
    {"Digital Audio Workstation", 23, "\"digital\" anywhere in the name"},
    {"Bitwig", 0, "the text is \"bitwig studio\""},
    {"Studio One", 0, "the text is \"presonus\""},
    {"Cantabile 4", 0, "the text is \"cantabile 3\""},
    {"", 0, "an empty name"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookUpHost(c.mName), c.mId) << c.mName << ": " << c.mWhy;
}

// The catch-all texts come last: a host name that also carries "standalone"
// or "www" keeps its own id.
TEST(LookUpHost, CatchAllNamesComeLast)
{
  for (const SHost& host : kHosts)
  {
    if (host.mId == 24 || host.mId == 35) // "standalone", "www"
      continue;
    const std::string name = std::string("www ") + host.mName + " Standalone";
    EXPECT_EQ(LookUpHost(name.c_str()), host.mId) << name;
  }
}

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

TEST(GetHostDisplayName, AppendsAndKnowsNothingOutsideTheTable)
{
  struct
  {
    int mId;
    const char* mText;
  } cases[] = {{kHostUnknown, "Unknown"}, {kHostUninit, "Unknown"}, {62, "Unknown"}, {1000, "Unknown"},
               {-1000, "Unknown"}, {2, "Protools"}};
  for (const auto& c : cases)
  {
    std::string text = "Host: ";
    GetHostDisplayName(c.mId, text);
    EXPECT_EQ(text, std::string("Host: ") + c.mText) << c.mId;
  }
}
} // namespace
