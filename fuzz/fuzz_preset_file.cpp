// Preset files as the user's data folder may hold them: any bytes, loaded in
// the normal mode. A rejected file must change nothing; an accepted one leaves
// every value finite and in range and the preset name valid UTF-8.
#include "persistence/IXMLPreset.h"
#include "persistence/PresetName.h"
#include "tests/persistence/PersistenceFixtures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// In memory where the system offers it: the file is rewritten every run.
std::string FilePath()
{
  std::error_code ec;
  const std::filesystem::path folder =
    std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  return (folder / ("velmora-fuzz-" + std::to_string(getpid()) + ".nps")).string();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = FilePath();
  static const bool cleanUp = std::atexit([] { std::remove(FilePath().c_str()); }) == 0;
  (void)cleanUp;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  PersistencePlug plug;
  plug.GetParam(5)->Set(-7.0);
  const std::vector<double> before = plug.Values();
  IXMLPreset presets;
  std::string name = "unchanged";
  if (!presets._LoadPresetXML(plug, path, name, false, false))
  {
    if (plug.Values() != before || name != "unchanged" || !plug.mCalls.empty() || plug.mHost.NPresetChanges() != 0)
      __builtin_trap();
    return 0;
  }
  if (SanitisePresetName(name) != name || std::strcmp(plug.GetPresetName(0), name.empty() ? "Init" : name.c_str()) != 0)
    __builtin_trap();
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const IParam& p = *plug.GetParam(i);
    if (!std::isfinite(p.Value()) || p.Value() < p.GetMin() || p.Value() > p.GetMax())
      __builtin_trap();
  }
  return 0;
}
