/*
 * Turns a host's name into one of the EHost ids and an id back into a display name. LookUpHost
 * lower-cases a bounded copy of the name and scans an ordered substring table, where the first hit
 * decides. GetHostDisplayName indexes a name table laid out in id order, and index 0 serves every
 * id out of range. Both tables are constant, and nothing is shared between calls.
 */
#include "plugin/HostId.h"

#include <array>
#include <cstring>
#include <iterator>

namespace
{
// One row of the lookup table: a lower-case substring and the host id it selects. Several rows may
// give the same id; "kv_elementfx" and "element" both give kHostElement.
struct SHostPattern
{
  const char* mSubstring;
  int mHost;
};

// Tested in this order; the first substring found decides. "vst live" must
// come before "live", "wavelab elements" before "wavelab", and the generic
// "standalone" and "www" come last so that a more specific name wins.
constexpr SHostPattern kHostPatterns[] = {
  {"vst live", kHostVSTLive},
  {"reaper", kHostReaper},
  {"protools", kHostProTools},
  {"cubase", kHostCubase},
  {"nuendo", kHostNuendo},
  {"cakewalk", kHostCakewalk},
  {"vegas", kHostVegas},
  {"fruity", kHostFL},
  {"samplitude", kHostSamplitude},
  {"live", kHostAbletonLive},
  {"tracktion", kHostTracktion},
  {"ntracks", kHostNTracks},
  {"melodyne", kHostMelodyne},
  {"vstmanlib", kHostVSTScanner},
  {"aulab", kHostAULab},
  {"forte", kHostForte},
  {"chainer", kHostChainer},
  {"audition", kHostAudition},
  {"orion", kHostOrion},
  {"bias", kHostBias},
  {"sawstudio", kHostSAWStudio},
  {"logic", kHostLogic},
  {"garageband", kHostGarageBand},
  {"digital", kHostDigitalPerformer},
  {"audiomulch", kHostAudioMulch},
  {"presonus", kHostStudioOne},
  {"vst3plugintesthost", kHostVST3TestHost},
  {"ardour", kHostArdour},
  {"renoise", kHostRenoise},
  {"openmpt", kHostOpenMPT},
  {"wavelab elements", kHostWaveLabElements},
  {"wavelab", kHostWaveLab},
  {"twistedwave", kHostTwistedWave},
  {"bitwig studio", kHostBitwig},
  {"reason", kHostReason},
  {"gwvst", kHostGoldWave},
  {"waveform", kHostWaveform},
  {"audacity", kHostAudacity},
  {"acoustica", kHostAcoustica},
  {"plugindoctor", kHostPluginDoctor},
  {"izotope rx", kHostIZotopeRX},
  {"savihost", kHostSAVIHost},
  {"blue cat's vst host", kHostBlueCat},
  {"sadie", kHostSadie},
  {"spectralayers", kHostSpectraLayers},
  {"vsthost", kHostVSTHost},
  {"vst plugin analyser", kHostVSTPluginAnalyser},
  {"wavosaur", kHostWavosaur},
  {"mixbus32c", kHostMixbus32C},
  {"kv_elementfx", kHostElement},
  {"element", kHostElement},
  {"juce vst host", kHostJuceVSTHost},
  {"komplete kontrol", kHostKompleteKontrol},
  {"vst3shell", kHostVST3Shell},
  {"com.uaudio.luna", kHostLuna},
  {"audiogridderserver", kHostAudioGridderServer},
  {"equalizer apo", kHostEqualizerAPO},
  {"architect", kHostArchitect},
  {"izotope vst3 host", kHostIZotopeVST3Host},
  {"cantabile 3", kHostCantabile3},
  {"standalone", kHostStandalone},
  {"www", kHostWWW},
};

// Indexed by host id, so entry i is the name of EHost value i and its order must follow the enum,
// not the pattern table. For example, "Standalone" sits at 24 and "WWW" at 35 although their
// patterns come last. kNumHosts fixes its size at 62.
constexpr std::array<const char*, kNumHosts> kHostDisplayNames = {
  "Unknown",           "Reaper",           "Protools",           "Cubase",
  "Nuendo",            "Cakewalk",         "Vegas",              "FL Studio",
  "Samplitude",        "Ableton Live",     "Tracktion",          "n-Track Studio",
  "Melodyne",          "Vst-Scanner",      "Aulab",              "Forte",
  "Chainer",           "Audition",         "Orion",              "Bias",
  "Sawstudio",         "Logic Pro",        "Garageband",         "Digital Performer",
  "Standalone",        "Audiomulch",       "Studio One",         "Vst3 Test Host",
  "Ardour",            "Renoise",          "OpenMPT",            "Wavelab",
  "Wavelab Elements",  "TwistedWave",      "Bitwig Studio",      "WWW",
  "Reason",            "GoldWave",         "Waveform",           "Audacity",
  "Acoustica",         "Plugindoctor",     "Izotope RX",         "Savihost",
  "Blue Cat's Vst Host", "Sadie",          "SpectraLayers",      "VSTHost",
  "VST Plugin Analyser", "Wavosaur",       "Mixbus32C",          "Kushview Element",
  "Juce VST Host",     "NI Komplete Kontrol", "VST3Shell",       "Luna",
  "AudioGridderServer", "VST Live",        "Equalizer APO",      "Architect",
  "Izotope VST3 Host", "Cantabile 3",
};

// Lower-cases ASCII letters only: bytes of UTF-8 sequences and of other code
// pages pass unchanged whatever the locale or the signedness of char.
char LowerAscii(char c) noexcept
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

int LookUpHost(const char* hostName) noexcept
{
  if (!hostName)
    return kHostUnknown;

  // Names longer than 255 bytes are cut there, so a substring lying past that point is never
  // found. The stack buffer keeps the lookup free of allocation.
  constexpr size_t kMaxNameChars = 255;
  char name[kMaxNameChars + 1];
  size_t len = 0;
  for (; len < kMaxNameChars && hostName[len] != '\0'; ++len)
    name[len] = LowerAscii(hostName[len]);
  name[len] = '\0';

  // Example: "Steinberg VST Live" becomes "steinberg vst live", which matches "vst live" and gives
  // 57 before the plain "live" row is reached. An empty name matches no row, since every pattern
  // has text.
  for (const SHostPattern& pattern : kHostPatterns)
  {
    if (std::strstr(name, pattern.mSubstring))
      return pattern.mHost;
  }
  return kHostUnknown;
}

void GetHostDisplayName(int hostId, std::string& text)
{
  // Ids 0, -1 and anything at 62 or above all take index 0, "Unknown". The name is appended, so a
  // caller that wants only the name clears text first.
  const bool known = hostId > kHostUnknown && hostId < kNumHosts;
  text += kHostDisplayNames[known ? static_cast<size_t>(hostId) : 0];
}
