#pragma once
// Sets or clears an environment variable for one test and restores it after.

#include <cstdlib>
#include <optional>
#include <string>

class EnvGuard
{
public:
  // `value` null: the variable is cleared.
  EnvGuard(const char* name, const char* value)
    : mName(name)
  {
    if (const char* old = std::getenv(name))
      mOld = old;
    Set(value);
  }
  ~EnvGuard()
  {
    if (mOld)
      setenv(mName, mOld->c_str(), 1);
    else
      unsetenv(mName);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // Another value for the rest of the test; null clears it.
  void Set(const char* value)
  {
    if (value)
      setenv(mName, value, 1);
    else
      unsetenv(mName);
  }

private:
  const char* mName;
  std::optional<std::string> mOld;
};
