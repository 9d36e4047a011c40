#pragma once
// Points the per-user data folder at a fresh temporary folder for the life of
// the object.

#include <cstdlib>
#include <filesystem>
#include <string>

class CTempDataFolder
{
public:
  CTempDataFolder()
  {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-aax-XXXXXX").string();
    mPath = mkdtemp(tmpl.data());
    setenv("XDG_DATA_HOME", mPath.c_str(), 1);
  }
  ~CTempDataFolder()
  {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  CTempDataFolder(const CTempDataFolder&) = delete;
  CTempDataFolder& operator=(const CTempDataFolder&) = delete;
  const std::string& Path() const { return mPath; }

private:
  std::string mPath;
};
