#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.

#include <filesystem>
#include <string>

class TempFolder
{
public:
  TempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-os-XXXXXX").string();
    mPath = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder()
  {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; }

private:
  std::string mPath;
};
