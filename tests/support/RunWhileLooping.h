#pragma once
// Runs a program to its end while a VST3 test host's run loop keeps turning.

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tools/vst3host/HostWindow.h"

extern char** environ;

inline int RunWhileLooping(velmora::vst3host::CX11HostWindow& host, std::vector<std::string> args)
{
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  host.RunLoop().RunUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
  // Events the program caused may still be on their way.
  host.RunLoop().RunFor(150);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
