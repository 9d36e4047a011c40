#pragma once
// The about box's text and the addresses of the maker's web pages. Plain
// functions of their inputs; any thread.

#include <string>

struct SAboutInfo
{
  std::string mMfrName;
  std::string mPluginName;
  std::string mVersion;
  std::string mBuildDate; // the compiler's form: "Oct  6 2024"
  std::string mBuildTime; // "19:43:44"
  std::string mFormat;    // "VST3", "VST2", "AAX"
  std::string mHostName;
  int mInputsConnected = 0;
  int mOutputsConnected = 0;
  int mInputs = 0;
  int mOutputs = 0;
  int mLatency = 0; // samples
  double mSampleRate = 0.0;
  int mBlockSize = 0;
};

// The drawing back end and window system named in the format line.
inline constexpr const char* kAboutBuildFlavour = "(INTEL, CAIRO, X11)";

// Seventeen lines, each ending in "\n". Numbers in the C locale.
std::string BuildAboutText(const SAboutInfo& info);

// The version-check page: `mfrURL` (with its trailing '/') followed by
// "productversioncheck?product=<product>&version=<version>", inserted as
// they are; at most 1023 characters.
std::string MakeVersionCheckURL(const std::string& mfrURL, const std::string& product, const std::string& version);

// The changelog page: `mfrURL` followed by "products/<slug>#Changelog"; at
// most 1023 characters.
std::string MakeChangelogURL(const std::string& mfrURL, const std::string& slug);

// The compiler's date and time of this file's build ("Oct  6 2024",
// "19:43:44").
const char* EditorBuildDate();
const char* EditorBuildTime();
