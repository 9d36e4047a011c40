#pragma once
// The XDG desktop portal (org.freedesktop.portal.Desktop) on the session bus,
// through sd-bus: the file chooser (FileChooser.OpenFile / SaveFile) and the
// opening of web addresses and local files (OpenURI.OpenURI / OpenFile).
//
// Nothing here waits for the bus. Connecting is a non-blocking connect of the
// bus socket; the authentication, the calls and their answers are advanced by
// Process, which the owner runs when the connection's descriptor is readable
// (handed out through `watch` while connected) and on a timer (writes still
// pending, call timeouts). A request answers through its completion once: the
// portal's Response signal (0 done; any other response an ended dialog), or
// kUnavailable when the bus or the portal cannot serve it (no session bus, no
// portal service or interface, an error reply, no reply in time, the bus
// lost), so the caller can turn to its next way. A response is never a
// reason to turn elsewhere: the portal took the call and its dialog ended.
//
// Threads: the UI thread only (the host's run loop). The completion runs
// inside Process, never inside the call that starts a request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

class CDesktopPortal
{
public:
  enum class EAnswer
  {
    kDone,        // the portal did it (response 0; chooser: `uris` holds the chosen file)
    kCancelled,   // its dialog ended without a choice: Cancel (response 1), or Escape, the
                  // title bar's close button or a closed request (response 2, GTK's
                  // "ended in some other way"); nothing is to be done instead
    kUnavailable, // the portal did not take the call (see above); try another way
  };
  using Completion = std::function<void(EAnswer answer, const std::vector<std::string>& uris)>;

  // A filter of the chooser: a user-visible name and glob patterns ("*.ref").
  struct SFilter
  {
    std::string mName;
    std::vector<std::string> mPatterns;
  };

  // `watch(fd, true)` asks the run loop to call Process when `fd` can be
  // read, `watch(fd, false)` ends that; it may be empty (Process from a timer).
  explicit CDesktopPortal(std::function<void(int fd, bool watch)> watch);
  // Closes every open request (see Close) and the connection.
  ~CDesktopPortal();
  CDesktopPortal(const CDesktopPortal&) = delete;
  CDesktopPortal& operator=(const CDesktopPortal&) = delete;

  // The X window the portal's dialogs belong to ("x11:<hex id>"); 0 for none.
  void SetParentWindow(unsigned long window) { mParentWindow = window; }
  // How long a call may wait for the portal's first reply (its request
  // handle) before it counts as kUnavailable: a bus that accepts the
  // connection but never answers holds nobody longer. Before the first
  // request.
  void SetReplyTimeout(std::chrono::milliseconds timeout) { mReplyTimeout = timeout; }

  // Each starts a request and returns its id, or 0 at once (no completion
  // then) when there is no session bus to reach.
  //
  // An open (action 0) or save (action 1) chooser titled `title`, starting in
  // `folder`, offering `filter` (empty patterns: no filter).
  uint64_t ChooseFile(int action, const std::string& title, const SFilter& filter, const std::string& folder,
                      Completion done);
  // A web address (http, https).
  uint64_t OpenURI(const std::string& uri, Completion done);
  // A local file or folder, handed to the portal as a descriptor; 0 also when
  // `path` cannot be opened.
  uint64_t OpenFile(const std::string& path, Completion done);

  // Ends request `id`: the portal is asked to close its dialog
  // (org.freedesktop.portal.Request.Close) and the completion never runs.
  void Close(uint64_t id);
  bool IsPending(uint64_t id) const;

  // One turn: reads and dispatches what the bus sent, writes what waits,
  // expires calls that timed out. Completions run here.
  void Process();

  // The connection's descriptor, or -1 when not connected.
  int GetFileDescriptor() const;

  // "x11:" and the window id in hexadecimal; "" for 0. Any thread.
  static std::string ParentWindowId(unsigned long window);
  // The local path of a "file://" URI (percent escapes decoded, host empty
  // or "localhost"); "" for anything else. Any thread.
  static std::string PathFromFileURI(const std::string& uri);

private:
  struct SRequest;

  bool Connect();
  void Disconnect();
  uint64_t Send(sd_bus_message* call, Completion done, const std::string& token);
  void Answer(SRequest& request, EAnswer answer, const std::vector<std::string>& uris);
  SRequest* Find(uint64_t id);
  SRequest* FindByPath(const std::string& path);
  std::string PredictedHandle(const SRequest& request) const;
  void SendClose(const std::string& handle);

  // sd-bus's callbacks (DesktopPortal.cpp).
  friend struct SPortalCallbacks;
  void RunAnswered();
  void ExpireUnanswered();

  std::function<void(int, bool)> mWatch;
  unsigned long mParentWindow = 0;
  std::chrono::milliseconds mReplyTimeout{10000};
  sd_bus* mBus = nullptr;
  sd_bus_slot* mResponseMatch = nullptr;
  int mWatchedFd = -1;
  uint64_t mNextId = 1;
  std::vector<std::unique_ptr<SRequest>> mRequests;
  // Completions due, run at the end of Process (outside sd-bus's dispatch).
  std::vector<std::function<void()>> mAnswered;
};
