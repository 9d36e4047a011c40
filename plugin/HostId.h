#pragma once
// Host identification: the host's name becomes a small integer that a few
// behaviours key on (when latency is reported, the VST3 bus set-up, the about
// box). Plain functions without state; any thread.

#include "framework/core/IPlugConstants.h"

#include <string>

// The host ids of known hosts. The framework's kHostUninit (-1) stands for a
// host not yet identified and kHostUnknown (0) for a name that matches no
// entry.
enum EHost
{
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostCakewalk = 5,
  kHostVegas = 6,
  kHostFL = 7,
  kHostSamplitude = 8,
  kHostAbletonLive = 9,
  kHostTracktion = 10,
  kHostNTracks = 11,
  kHostMelodyne = 12,
  kHostVSTScanner = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostBias = 19,
  kHostSAWStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
  kHostWaveLab = 31,
  kHostWaveLabElements = 32,
  kHostTwistedWave = 33,
  kHostBitwig = 34,
  kHostWWW = 35,
  kHostReason = 36,
  kHostGoldWave = 37,
  kHostWaveform = 38,
  kHostAudacity = 39,
  kHostAcoustica = 40,
  kHostPluginDoctor = 41,
  kHostIZotopeRX = 42,
  kHostSAVIHost = 43,
  kHostBlueCat = 44,
  kHostSadie = 45,
  kHostSpectraLayers = 46,
  kHostVSTHost = 47,
  kHostVSTPluginAnalyser = 48,
  kHostWavosaur = 49,
  kHostMixbus32C = 50,
  kHostElement = 51,
  kHostJuceVSTHost = 52,
  kHostKompleteKontrol = 53,
  kHostVST3Shell = 54,
  kHostLuna = 55,
  kHostAudioGridderServer = 56,
  kHostVSTLive = 57,
  kHostEqualizerAPO = 58,
  kHostArchitect = 59,
  kHostIZotopeVST3Host = 60,
  kHostCantabile3 = 61,

  kNumHosts = 62
};

// The host id for a host name: the first known substring found in the name,
// matched without regard to ASCII letter case. Only the first 255 bytes are
// examined; a null or empty name gives kHostUnknown.
int LookUpHost(const char* hostName) noexcept;

// Appends the display name of a host id to text; "Unknown" for 0, -1 and
// every id outside the table.
void GetHostDisplayName(int hostId, std::string& text);
