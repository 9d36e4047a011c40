#pragma once
// Runs a program to its end while the test keeps its own loop turning, as a
// host keeps its UI alive while xdotool drives the X server.

#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

// Starts `args` (the program looked up on PATH) and hands `wait` a check that
// is true once the program has ended; `wait` turns the test's loop until then
// or until it gives up. The program's exit status; -1 when it could not start,
// ended by a signal or had not ended when `wait` returned (it is killed then).
inline int RunProgramWith(std::vector<std::string> args,
                          const std::function<void(const std::function<bool()>& ended)>& wait)
{
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  bool ended = false;
  wait([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended)
  {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same with a loop of its own: `whileWaiting` every few milliseconds, for
// 20 s at the most.
inline int RunProgram(std::vector<std::string> args, const std::function<void()>& whileWaiting)
{
  return RunProgramWith(std::move(args), [&](const std::function<bool()>& ended) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended() && std::chrono::steady_clock::now() <= end)
    {
      if (whileWaiting)
        whileWaiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}
