#pragma once
// Opening a web page, a document or a folder in the user's default
// application. The editor and the plug-in menu reach it only through
// IUrlOpener, so tests can substitute RecordingUrlOpener
// (framework/testing).

#include <functional>
#include <string>

class CDesktopPortal;

class IUrlOpener
{
public:
  virtual ~IUrlOpener() = default;

  // Opens `url` ("http://", "https://", "file://" or an absolute path) with the
  // desktop's handler. False when the address is refused, http(s) is asked for
  // without an internet connection, or the handler cannot be started (an
  // opener may also refuse a local file or folder that is not there). UI
  // thread; returns without waiting for the application.
  virtual bool OpenURL(const std::string& url) = 0;
};

// True for an address the opener accepts: one of the schemes above or an
// absolute path, no control characters, not starting with '-'.
bool IsOpenableURL(const std::string& url);

// `address` (a web address or a path) in lines the editor's drawn message box
// can show, for it wraps at blanks only: at most 48 bytes a line, broken
// after a separator ('/', '?', '&', '#', '='), or hard where there is none.
// Joined again, the lines are the address. Any thread.
std::string AddressInLines(const std::string& address);

// True when a network interface other than loopback is up and has an address.
// A cheap local check; it sends nothing.
bool IsInternetConnected();

// Starts xdg-open with an argument vector (never through a shell) and reaps it
// on a detached waiter thread. http(s) addresses need IsInternetConnected.
class XdgUrlOpener : public IUrlOpener
{
public:
  // `connected` replaces the connection check (tests); null uses
  // IsInternetConnected.
  explicit XdgUrlOpener(std::function<bool()> connected = nullptr, std::string program = "xdg-open");
  bool OpenURL(const std::string& url) override;

private:
  std::function<bool()> mConnected;
  std::string mProgram;
};

// The desktop's way first: the portal's OpenURI (web addresses) or OpenFile
// (local files and folders, passed as a descriptor); when the portal is not
// there or does not take the call (no bus, no such interface, an error reply,
// no reply in time), `fallback` (xdg-open); when that cannot start either,
// `showMessage` with the address, so a click never ends in silence. A local
// file or folder that is not there starts nothing: `showMessage` says it was
// not found and where (OpenURL answers false). The
// portal answers later through its run-loop turn, so the fallback for it runs
// there. A portal dialog the user ended ("Open With…" cancelled, dismissed
// with Escape or its close button: responses 1 and 2) opens nothing and says
// nothing. http(s) needs a connection as for XdgUrlOpener: without one nothing
// happens.
class CDesktopUrlOpener : public IUrlOpener
{
public:
  // `portal` may be null (xdg-open only); it and `fallback` outlive this
  // opener, and the portal is destroyed first (dropping the completions that
  // refer to it). `connected` replaces the connection check (tests).
  CDesktopUrlOpener(CDesktopPortal* portal, IUrlOpener& fallback, std::function<void(const std::string&)> showMessage,
                    std::function<bool()> connected = nullptr);
  bool OpenURL(const std::string& url) override;

  // The message shown when nothing could open `url`. Any thread.
  static std::string NotOpenedText(const std::string& url);
  // The message for a local file or folder that is not there: `what` ("The
  // manual") was not found, and the path where it was looked for, in lines
  // the drawn box can show. Any thread.
  static std::string NotFoundText(const std::string& what, const std::string& path);

private:
  void Fallback(const std::string& url);

  CDesktopPortal* mPortal;
  IUrlOpener& mFallback;
  std::function<void(const std::string&)> mShowMessage;
  std::function<bool()> mConnected;
};
