/*
 * The plug-in logs each serialize, unserialize, reset and restore call to mCalls in call order, so
 * a test can compare the whole sequence that a preset load makes. Its state holds only the current
 * parameter values: AssemblePresetChunk writes them and the XML parameter reader reads them back.
 * TemporaryProfile points XDG_DATA_HOME at a new folder for each instance and restores the old
 * value, or its absence, on destruction. The free functions read and write whole files as raw
 * bytes for tests that tamper with saved data.
 */
#pragma once
// A headless plug-in with the ten host parameters of the product, a state
// made of the parameter section only (a PresetChunk), and a log of the
// framework calls that preset loading makes; and a temporary user profile.

#include "framework/core/IPlugAPIBase.h"
#include "framework/testing/TestHost.h"
#include "parameters/IParam.h"
#include "persistence/ICMessageBox.h"
#include "persistence/IXMLParameters.h"
#include "tests/support/DefaultPresetDocument.h" // also built into the fuzzers

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

inline IPlugConfig ProductConfig()
{
  IPlugConfig config;
  // Must match the ten GetParam(0..9) initialisations below, because SerializeState and Values
  // loop over NParams().
  config.nParams = 10;
  config.nPresets = 1;
  config.channelIOStr = "2-2";
  config.pluginName = "Velmora3";
  config.productName = "Velmora3";
  config.mfrName = "Norvexa";
  config.vendorVersion = 0x00030013;
  config.uniqueID = MakeFourCC("NX60");
  config.mfrID = MakeFourCC("NXQD");
  config.plugDoesChunks = true;
  config.plugHasUI = true;
  return config;
}

class PersistencePlug : public IPlugAPIBase, public ICMessageBox
{
public:
  explicit PersistencePlug(EAPI api = kAPITest) : IPlugAPIBase(ProductConfig(), api)
  {
    // Parameters are set by index rather than in order: 9 is initialised with the other GUI
    // parameters, before 2.
    GetParam(0)->InitDouble("GUI scale", 1.0, 0.5, 3.0, 0.01, "", 1, "GUI");
    GetParam(1)->InitEnum("Toggle tooltips", 1, 2, "", 1, "GUI", "Off", "On");
    GetParam(9)->InitEnum("Online Update Check", 1, 2, "", 1, "GUI", "Off", "On");
    GetParam(2)->InitEnum("Activity state", 1, 3, "", 0, "Processing", "Capture", "Idle", "Processing");
    GetParam(3)->InitDouble("Reference mode", 0.0, 0.0, 4.0, 1.0, "", 0, "Processing");
    GetParam(4)->InitEnum("AD mode", 0, 2, "", 1, "Processing", "Analoge", "Digital");
    GetParam(5)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB", 16, "Processing");
    GetParam(6)->InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%", 0, "Processing");
    GetParam(7)->InitEnum("Reset peak max", 0, 2, "", 0, "Processing", "Off", "On");
    GetParam(8)->InitEnum("Match peak max", 0, 2, "", 0, "Processing", "Off", "On");
    GetPreset(0)->mInitialized = true;
    GetPreset(0)->SetName("Init");
    // mHost is a member, and the destructor body detaches it before members are destroyed, so the
    // adapter never points at a dead host.
    SetHostAdapter(&mHost);
  }
  ~PersistencePlug() override { SetHostAdapter(nullptr); }

  bool SerializeState(IByteChunk& chunk) const override
  {
    // SerializeState is const, which is why mCalls is declared mutable.
    mCalls.push_back("serialize");
    std::vector<double> values;
    for (int i = 0; i < NParams(); ++i)
      values.push_back(GetParam(i)->Value());
    // Values go in index order, and the name always comes from preset 0.
    AssemblePresetChunk(*this, values, chunk, GetPresetName(0));
    return true;
  }

  int UnserializeState(const IByteChunk& chunk, int startPos) override
  {
    mCalls.push_back("unserialize");
    // The XML reader starts 28 bytes past startPos, and its result is returned unchanged.
    return IXMLParameters::UnSerializeXMLString2Params(*this, chunk, startPos + 28, false, kEmptyParamList);
  }

  void OnParamReset(EParamSource source) override
  {
    // The source is printed as its integer value, so entries read like "reset 0".
    mCalls.push_back("reset " + std::to_string(source));
    IPlugAPIBase::OnParamReset(source);
  }

  void OnRestoreState() override
  {
    mCalls.push_back("restored");
    IPlugAPIBase::OnRestoreState();
  }

  std::vector<double> Values() const
  {
    std::vector<double> values;
    for (int i = 0; i < NParams(); ++i)
      values.push_back(GetParam(i)->Value());
    return values;
  }

  std::string PendingTitle()
  {
    std::string title, text;
    // Yields "title: text" when a message is taken and an empty string otherwise.
    return TakePendingMessage(title, text) ? title + ": " + text : std::string();
  }

  mutable std::vector<std::string> mCalls;
  TestHost mHost;
};

// A fresh folder for one test, with XDG_DATA_HOME pointing into it; both are
// restored or removed afterwards.
class TemporaryProfile
{
public:
  TemporaryProfile()
  {
    // The pid keeps parallel test processes apart, and the static counter keeps instances within
    // one process apart, e.g. "velmora-profile-4242-0" then "-1".
    static int counter = 0;
    mRoot = std::filesystem::temp_directory_path()
            / ("velmora-profile-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Clears anything left from an earlier run that happened to use the same pid and counter.
    std::filesystem::remove_all(mRoot);
    std::filesystem::create_directories(mRoot / "share");
    if (const char* old = std::getenv("XDG_DATA_HOME"))
      mOldXDG = old;
    // Whether the variable was set is stored separately from its value, so a variable set to an
    // empty string is restored as set rather than removed.
    mHadXDG = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", (mRoot / "share").c_str(), 1);
  }
  ~TemporaryProfile()
  {
    if (mHadXDG)
      setenv("XDG_DATA_HOME", mOldXDG.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(mRoot, ec);
  }
  TemporaryProfile(const TemporaryProfile&) = delete;
  TemporaryProfile& operator=(const TemporaryProfile&) = delete;

  std::filesystem::path Root() const { return mRoot; }
  std::filesystem::path Share() const { return mRoot / "share"; }

private:
  std::filesystem::path mRoot;
  std::string mOldXDG;
  bool mHadXDG = false;
};

// An unreadable or missing file yields an empty string.
inline std::string ReadFileBytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
  // Truncation makes shorter bytes replace a longer file completely.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}


// `text` with the first `from` replaced by `to` (unchanged when absent).
inline std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
  const size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}
