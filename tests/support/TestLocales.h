#pragma once
// Locales a host may switch to before it loads a plug-in. Each locale is
// compiled once per test process into a temporary folder with localedef, so
// the machine needs no generated locales; a scope's Active() is false when
// that is not possible.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Compiles locale `input` with character map `charmap` (once) and points
// LOCPATH at it. Returns the name to give setlocale, or "" when localedef
// is missing or fails.
inline std::string CompileTestLocale(const std::string& input, const std::string& charmap)
{
  static const std::filesystem::path folder = [] {
    const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velmora-locale-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    std::atexit([] {
      std::error_code removeError;
      std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("velmora-locale-" + std::to_string(getpid())), removeError);
    });
    return path;
  }();
  const std::string name = input + "." + charmap;
  const std::filesystem::path target = folder / name;
  if (!std::filesystem::exists(target))
  {
    const std::string command =
      "localedef -i " + input + " -f " + charmap + " '" + target.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      return std::string();
  }
  setenv("LOCPATH", folder.c_str(), 1);
  return name;
}

// LC_NUMERIC in German: a decimal comma.
class ScopedCommaLocale
{
public:
  ScopedCommaLocale()
  {
    const std::string name = CompileTestLocale("de_DE", "UTF-8");
    if (name.empty())
      return;
    mActive = std::setlocale(LC_NUMERIC, name.c_str()) != nullptr;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f", 1.5);
    mActive = mActive && std::string(buffer) == "1,5";
  }
  ~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool Active() const { return mActive; }

private:
  bool mActive = false;
};

// LC_CTYPE in single-byte Turkish, where the C library lower-cases 'I' to a
// dotless i.
class ScopedTurkishLocale
{
public:
  ScopedTurkishLocale() : mOld(std::setlocale(LC_CTYPE, nullptr))
  {
    const std::string name = CompileTestLocale("tr_TR", "ISO-8859-9");
    mActive = !name.empty() && std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
  }
  ~ScopedTurkishLocale() { std::setlocale(LC_CTYPE, mOld.c_str()); }
  ScopedTurkishLocale(const ScopedTurkishLocale&) = delete;
  ScopedTurkishLocale& operator=(const ScopedTurkishLocale&) = delete;

  bool Active() const { return mActive; }

private:
  std::string mOld;
  bool mActive = false;
};
