/*
 * Opens addresses in the desktop's handler in two ways: XdgUrlOpener spawns a program (xdg-open by
 * default) in its own session with signals reset and reaps it on a waiter thread, while
 * CDesktopUrlOpener first hands web addresses or existing local paths to the portal and falls back
 * to another opener, showing a message when that fails too. Both refuse addresses IsOpenableURL
 * rejects, and web addresses while offline.
 */
#include "framework/os/UrlOpener.h"

#include "framework/os/DesktopPortal.h"
#include "framework/os/WidePath.h"

#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
bool StartsWith(const std::string& text, const char* prefix)
{
  return text.rfind(prefix, 0) == 0;
}

bool IsWebAddress(const std::string& url)
{
  return StartsWith(url, "http://") || StartsWith(url, "https://");
}
} // namespace

std::string AddressInLines(const std::string& address)
{
  constexpr size_t kLine = 48;
  std::string lines;
  size_t start = 0;
  while (start < address.size())
  {
    size_t end = address.size();
    if (end - start > kLine)
    {
      // Searches backward from the last byte that fits, so the line ends just after the rightmost
      // separator within 48 bytes; a cut at start itself is refused to keep lines non-empty. E.g.
      // 60 bytes whose last separator in the window is a '/' at index 30 give a 31-byte line, then
      // 29 bytes; no separator gives a hard 48-byte cut.
      const size_t cut = address.find_last_of("/?&#=", start + kLine - 1);
      end = cut != std::string::npos && cut > start ? cut + 1 : start + kLine;
    }
    if (!lines.empty()) lines += '\n';
    lines.append(address, start, end - start);
    start = end;
  }
  return lines;
}

namespace
{
// `address` in lines after `text`.
std::string WithAddressLines(std::string text, const std::string& address)
{
  if (!address.empty()) text += '\n' + AddressInLines(address);
  return text;
}
} // namespace

bool IsOpenableURL(const std::string& url)
{
  // A leading '-' would read as an option to the spawned handler; control characters are refused
  // outright.
  if (url.empty() || url[0] == '-') return false;
  for (const char c : url)
  {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return IsWebAddress(url) || StartsWith(url, "file://") || url[0] == '/';
}

bool IsInternetConnected()
{
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  // Stops at the first up, running, non-loopback interface that has an address.
  for (const ifaddrs* a = list; a && !connected; a = a->ifa_next)
  {
    connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING)
                && !(a->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return connected;
}

XdgUrlOpener::XdgUrlOpener(std::function<bool()> connected, std::string program)
  : mConnected(std::move(connected))
  , mProgram(std::move(program))
{
}

bool XdgUrlOpener::OpenURL(const std::string& url)
{
  if (!IsOpenableURL(url)) return false;
  if (IsWebAddress(url) && !(mConnected ? mConnected() : IsInternetConnected())) return false;

  std::string program = mProgram;
  std::string argument = url;
  // argv needs mutable char pointers, so the program and URL are copied into locals that outlive
  // the spawn.
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The handler starts clean of the host process: no inherited descriptors
  // (audio devices, project files), default signal handling, its own session.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Descriptors 0 to 2 stay inherited; everything from 3 up is closed in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  // The mask and defaults set above only apply when their flags are set here.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  // The handler may live as long as the application it starts; reap it without
  // blocking the caller.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

CDesktopUrlOpener::CDesktopUrlOpener(CDesktopPortal* portal, IUrlOpener& fallback,
                                     std::function<void(const std::string&)> showMessage,
                                     std::function<bool()> connected)
  : mPortal(portal)
  , mFallback(fallback)
  , mShowMessage(std::move(showMessage))
  , mConnected(std::move(connected))
{
}

std::string CDesktopUrlOpener::NotOpenedText(const std::string& url)
{
  return WithAddressLines("No application could be started to open", url);
}

std::string CDesktopUrlOpener::NotFoundText(const std::string& what, const std::string& path)
{
  return WithAddressLines(what + " was not found.\nIt was looked for at", path);
}

bool CDesktopUrlOpener::OpenURL(const std::string& url)
{
  if (!IsOpenableURL(url)) return false;
  const bool web = IsWebAddress(url);
  if (web && !(mConnected ? mConnected() : IsInternetConnected())) return false;
  // A plain absolute path is used as is and a file URI is decoded; a non-local file URI decodes to
  // "" and so skips the existence check and the portal, going straight to the fallback.
  const std::string path = web ? std::string() : url[0] == '/' ? url : CDesktopPortal::PathFromFileURI(url);
  if (!path.empty() && !WideExists(WidePath(path)))
  {
    // Nothing to start: no application is to blame for a missing file.
    if (mShowMessage) mShowMessage(NotFoundText("The file or folder", path));
    return false;
  }
  if (mPortal)
  {
    // Runs later inside the portal's Process; only kUnavailable falls back, while a cancelled or
    // dismissed dialog ends silently because the portal already took the call.
    auto done = [this, url](CDesktopPortal::EAnswer answer, const std::vector<std::string>&) {
      if (answer == CDesktopPortal::EAnswer::kUnavailable) Fallback(url);
    };
    const uint64_t id = web ? mPortal->OpenURI(url, done) : path.empty() ? 0 : mPortal->OpenFile(path, done);
    if (id != 0) return true;
  }
  Fallback(url);
  // True even when the fallback fails, since Fallback then shows a message instead.
  return true;
}

void CDesktopUrlOpener::Fallback(const std::string& url)
{
  if (!mFallback.OpenURL(url) && mShowMessage) mShowMessage(NotOpenedText(url));
}
