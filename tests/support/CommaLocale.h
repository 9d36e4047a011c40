#pragma once
// Switches LC_NUMERIC to a German locale (decimal comma) for one test, the way
// a host may do before it loads a plug-in. The locale is compiled once per
// test process into a temporary folder with localedef, so the machine needs no
// generated locales; Active() is false when that is not possible.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class ScopedCommaLocale
{
public:
  ScopedCommaLocale()
  {
    static const std::string folder = Compile();
    if (folder.empty())
      return;
    setenv("LOCPATH", folder.c_str(), 1);
    mActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f", 1.5);
    mActive = mActive && std::string(buffer) == "1,5";
  }
  ~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool Active() const { return mActive; }

private:
  static std::string Compile()
  {
    const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velmora-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      return std::string();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("velmora-locale-" + std::to_string(getpid())), ec);
    });
    return folder.string();
  }

  bool mActive = false;
};
