/*
 * Starts dbus-daemon on a socket in a fresh temporary folder, reads the address it prints, and
 * exports it so later clients in this process reach that bus; with a portal requested it also
 * starts the stub script and polls for the script's ready file. The constructor returns early on
 * any failure, so tests check Ready() before using the bus. SetAnswer and Calls talk to the stub
 * only through files in mFolder. The destructor stops the portal, then the daemon, restores the
 * variable and deletes the folder.
 */
#pragma once
// A session bus of the test's own (dbus-daemon with a configuration that
// activates nothing, listening on a socket in a temporary folder) and, when
// asked, the stub desktop portal on it (tests/support/stub_portal.py). While
// the object lives, DBUS_SESSION_BUS_ADDRESS of this process names the bus;
// the destructor ends both processes and gives the variable back.
//
// How the stub answers is written with SetAnswer (see stub_portal.py); Calls
// gives what it was asked, one JSON object a line.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class CPrivateSessionBus
{
public:
  explicit CPrivateSessionBus(bool withPortal)
  {
    std::string pattern = "/tmp/velmora_bus_XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
    mFolder = mkdtemp(pattern.data());
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    mHadAddress = saved != nullptr;
    if (saved) mSavedAddress = saved;

    const std::string config = mFolder + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << mFolder
                          << "/bus</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // The daemon's stdout goes into this pipe so that its printed address can be read back.
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, (mFolder + "/daemon.log").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<std::string> args{"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"};
    mDaemon = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so a daemon that exits without printing gives end-of-file,
    // and ReadLine stops early instead of waiting out its timeout.
    close(out[1]);
    mAddress = ReadLine(out[0], 5000);
    close(out[0]);
    if (mAddress.empty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", mAddress.c_str(), 1);
    if (!withPortal) return;

    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    const std::string script = std::string(source ? source : ".") + "/tests/support/stub_portal.py";
    // Debian's interpreter: the python3-dbus and python3-gi modules are its.
    mPortal = Spawn({"/usr/bin/python3", script, mFolder}, nullptr);
    // Up to 1000 checks 10 ms apart, about 10 s; a portal that never started or has already exited
    // ends the wait as a failure.
    for (int i = 0; i < 1000 && !std::filesystem::exists(mFolder + "/ready"); ++i)
    {
      int status = 0;
      // WNOHANG returns the pid only once the child has exited, and that call also reaps it.
      if (mPortal <= 0 || waitpid(mPortal, &status, WNOHANG) == mPortal)
      {
        mPortal = -1;
        mFailed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ~CPrivateSessionBus()
  {
    End(mPortal);
    End(mDaemon);
    if (mHadAddress)
      setenv("DBUS_SESSION_BUS_ADDRESS", mSavedAddress.c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  CPrivateSessionBus(const CPrivateSessionBus&) = delete;
  CPrivateSessionBus& operator=(const CPrivateSessionBus&) = delete;

  bool Ready() const
  {
    // mPortal stays -1 when no portal was requested, so the ready file is only required of a
    // running portal.
    return !mAddress.empty() && !mFailed && (mPortal <= 0 || std::filesystem::exists(mFolder + "/ready"));
  }
  void SetAnswer(const std::string& answer) const { std::ofstream(mFolder + "/answer") << answer << "\n"; }
  std::vector<std::string> Calls() const
  {
    std::vector<std::string> lines;
    std::ifstream in(mFolder + "/calls.jsonl");
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  std::string mFolder;
  std::string mAddress;

private:
  static pid_t Spawn(std::vector<std::string> args, posix_spawn_file_actions_t* actions)
  {
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The -1 returned on failure is treated by End and Ready as meaning no process.
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }

  static std::string ReadLine(int fd, int timeoutMs)
  {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
    {
      pollfd p{fd, POLLIN, 0};
      // Polling in 100 ms slices lets the deadline be rechecked; a timeout or interrupted poll
      // just loops.
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    const size_t newline = line.find('\n');
    // Text after the first newline is dropped; with no newline before the deadline the result is
    // empty, which the constructor treats as failure.
    return newline == std::string::npos ? std::string() : line.substr(0, newline);
  }

  static void End(pid_t& pid)
  {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // waitpid is retried on EINTR so the child is always reaped; setting pid to -1 afterwards
    // makes a second End do nothing.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
  }

  pid_t mDaemon = -1;
  pid_t mPortal = -1;
  bool mFailed = false;
  bool mHadAddress = false;
  std::string mSavedAddress;
};
