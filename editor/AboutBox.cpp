/*
 * Builds the about box's text from an SAboutInfo and the maker's web addresses by appending fixed
 * parts to the given strings, capping each address at kMaxURL characters, and reports the compile
 * date and time of this translation unit.
 */
#include "editor/AboutBox.h"

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>

namespace
{
constexpr size_t kMaxURL = 1023;

// Keeps the first 1023 characters; a 1500-character address loses its last 477.
std::string Limit(std::string s)
{
  if (s.size() > kMaxURL)
    s.resize(kMaxURL);
  return s;
}

std::string Fixed(double value, int digits)
{
  std::ostringstream out;
  // The classic locale keeps '.' as the decimal point whatever the global locale is.
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(digits);
  out << value;
  return out.str();
}
} // namespace

std::string BuildAboutText(const SAboutInfo& info)
{
  std::string t;
  t += "Manufacturer: " + info.mMfrName + "\n";
  t += "Plugin name: " + info.mPluginName + "\n";
  t += "Version: " + info.mVersion + "\n";
  t += "Build date: " + info.mBuildDate + "\n";
  t += "Build time: " + info.mBuildTime + "\n";
  t += "\n";
  t += "Format: " + info.mFormat + " x64 " + kAboutBuildFlavour + "\n";
  t += "Host: " + info.mHostName + "\n";
  t += "Channels: " + std::to_string(info.mInputsConnected) + "-" + std::to_string(info.mOutputsConnected) + " (" +
       std::to_string(info.mInputs) + "-" + std::to_string(info.mOutputs) + ")\n";
  // A zero or negative rate gives 0.0 ms instead of dividing; 512 samples at 48000 Hz give
  // 10.666..., printed as 10.7 ms.
  const double ms = info.mSampleRate > 0.0 ? info.mLatency * 1000.0 / info.mSampleRate : 0.0;
  t += "Plugin delay: " + std::to_string(info.mLatency) + " smp (" + Fixed(ms, 1) + " ms)\n";
  t += "Sample Rate: " + Fixed(info.mSampleRate, 2) + " Hz\n";
  t += "Block Size: " + std::to_string(info.mBlockSize) + " smp\n";
  t += "\n";
  t += "Trademarks:\n";
  t += "VST/VST3: Steinberg Media Technologies GmbH\n";
  t += "AAX: Avid Technology Inc.\n";
  t += "AU: Apple Inc.\n";
  return t;
}

std::string MakeVersionCheckURL(const std::string& mfrURL, const std::string& product, const std::string& version)
{
  return Limit(mfrURL + "productversioncheck?product=" + product + "&version=" + version);
}

std::string MakeChangelogURL(const std::string& mfrURL, const std::string& slug)
{
  return Limit(mfrURL + "products/" + slug + "#Changelog");
}

const char* EditorBuildDate()
{
  // Expands to the date this translation unit was compiled, not when the editor runs.
  return __DATE__;
}

const char* EditorBuildTime()
{
  return __TIME__;
}
