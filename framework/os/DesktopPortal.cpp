#include "framework/os/DesktopPortal.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace
{
constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObject = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kOpenURI = "org.freedesktop.portal.OpenURI";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
int HexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one "{sv}" entry whose value is a string or a boolean.
int AppendEntry(sd_bus_message* m, const char* key, const char* type, const void* value)
{
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", key);
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
  if (r >= 0 && type[0] == 's') r = sd_bus_message_append(m, "s", static_cast<const char*>(value));
  if (r >= 0 && type[0] == 'b') r = sd_bus_message_append(m, "b", *static_cast<const int*>(value));
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// One filter as "(sa(us))": its name and its glob patterns (kind 0).
int AppendFilter(sd_bus_message* m, const CDesktopPortal::SFilter& filter)
{
  int r = sd_bus_message_open_container(m, 'r', "sa(us)");
  if (r >= 0) r = sd_bus_message_append(m, "s", filter.mName.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
  for (const std::string& pattern : filter.mPatterns)
    if (r >= 0) r = sd_bus_message_append(m, "(us)", 0u, pattern.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int AppendFilters(sd_bus_message* m, const CDesktopPortal::SFilter& filter)
{
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", "filters");
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
  if (r >= 0) r = AppendFilter(m, filter);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", "current_filter");
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(sa(us))");
  if (r >= 0) r = AppendFilter(m, filter);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// A folder as the portal takes it: bytes with their terminating NUL.
int AppendFolder(sd_bus_message* m, const std::string& folder)
{
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", "current_folder");
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
  if (r >= 0) r = sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// The "uris" of a Response's results; other keys are skipped.
std::vector<std::string> ReadUris(sd_bus_message* m)
{
  std::vector<std::string> uris;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return uris;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0)
  {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return uris;
    const char* contents = nullptr;
    char type = 0;
    if (std::strcmp(key, "uris") == 0 && sd_bus_message_peek_type(m, &type, &contents) > 0 && contents
        && std::strcmp(contents, "as") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0)
    {
      char** list = nullptr;
      if (sd_bus_message_read_strv(m, &list) >= 0 && list)
      {
        for (char** s = list; *s; ++s)
        {
          uris.emplace_back(*s);
          free(*s);
        }
        free(list);
      }
      if (sd_bus_message_exit_container(m) < 0) return uris;
    }
    else if (sd_bus_message_skip(m, "v") < 0)
      return uris;
    if (sd_bus_message_exit_container(m) < 0) return uris;
  }
  return uris;
}
} // namespace

struct SPortalCallbacks
{
  static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnResponse(sd_bus_message* signal, void* userdata, sd_bus_error* error);
};

struct CDesktopPortal::SRequest
{
  uint64_t mId = 0;
  std::string mToken;
  std::string mHandle; // from the call's reply
  std::chrono::steady_clock::time_point mDeadline; // for that reply
  sd_bus_slot* mCall = nullptr;
  CDesktopPortal* mOwner = nullptr;
  Completion mDone;
  bool mClosed = false; // closed before its handle was known: close it when it comes
};

CDesktopPortal::CDesktopPortal(std::function<void(int, bool)> watch)
  : mWatch(std::move(watch))
{
}

CDesktopPortal::~CDesktopPortal()
{
  std::vector<uint64_t> open;
  for (const auto& request : mRequests) open.push_back(request->mId);
  for (const uint64_t id : open) Close(id);
  Disconnect();
  mRequests.clear();
}

std::string CDesktopPortal::ParentWindowId(unsigned long window)
{
  if (window == 0) return std::string();
  char text[32];
  std::snprintf(text, sizeof(text), "x11:%lx", window);
  return text;
}

std::string CDesktopPortal::PathFromFileURI(const std::string& uri)
{
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::string();
  std::string rest = uri.substr(scheme.size());
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return std::string();
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i)
  {
    if (rest[i] == '?' || rest[i] == '#') return std::string();
    if (rest[i] != '%')
    {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return std::string();
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

bool CDesktopPortal::Connect()
{
  if (mBus) return true;
  // The session bus of $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus:
  // a missing address or socket fails here at once. The socket is
  // non-blocking; authentication and Hello run in Process.
  sd_bus* bus = nullptr;
  if (sd_bus_open_user_with_description(&bus, "velmora-portal") < 0) return false;
  // The portal answers a call at once with its request handle (the dialog's
  // answer comes later as a signal); the first call may start the portal by
  // activation.
  sd_bus_set_method_call_timeout(bus, static_cast<uint64_t>(mReplyTimeout.count()) * 1000);
  // Every request's Response, from the portal only; the handle picks the
  // request. Subscribed before the first call, so no answer can be missed.
  if (sd_bus_match_signal_async(bus, &mResponseMatch, kService, nullptr, kRequest, "Response",
                                &SPortalCallbacks::OnResponse, nullptr, this)
      < 0)
  {
    sd_bus_close_unref(bus);
    return false;
  }
  mBus = bus;
  mWatchedFd = sd_bus_get_fd(mBus);
  if (mWatch && mWatchedFd >= 0) mWatch(mWatchedFd, true);
  return true;
}

void CDesktopPortal::Disconnect()
{
  if (!mBus) return;
  if (mWatch && mWatchedFd >= 0) mWatch(mWatchedFd, false);
  mWatchedFd = -1;
  // Push out what waits (a Close) without waiting for the socket.
  for (int i = 0; i < 8 && sd_bus_process(mBus, nullptr) > 0; ++i) {}
  for (auto& request : mRequests) request->mCall = sd_bus_slot_unref(request->mCall);
  mResponseMatch = sd_bus_slot_unref(mResponseMatch);
  sd_bus_close_unref(mBus);
  mBus = nullptr;
}

int CDesktopPortal::GetFileDescriptor() const
{
  return mBus ? mWatchedFd : -1;
}

uint64_t CDesktopPortal::ChooseFile(int action, const std::string& title, const SFilter& filter,
                                    const std::string& folder, Completion done)
{
  if (!Connect()) return 0;
  sd_bus_message* m = nullptr;
  const std::string token = "velmora" + std::to_string(mNextId);
  const std::string parent = ParentWindowId(mParentWindow);
  const int modal = 1;
  int r = sd_bus_message_new_method_call(mBus, &m, kService, kObject, kFileChooser,
                                         action == 1 ? "SaveFile" : "OpenFile");
  if (r >= 0) r = sd_bus_message_append(m, "ss", parent.c_str(), title.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = AppendEntry(m, "handle_token", "s", token.c_str());
  if (r >= 0) r = AppendEntry(m, "modal", "b", &modal);
  if (r >= 0 && !filter.mPatterns.empty()) r = AppendFilters(m, filter);
  if (r >= 0 && !folder.empty()) r = AppendFolder(m, folder);
  if (r >= 0) r = sd_bus_message_close_container(m);
  const uint64_t id = r >= 0 ? Send(m, std::move(done), token) : 0;
  sd_bus_message_unref(m);
  return id;
}

uint64_t CDesktopPortal::OpenURI(const std::string& uri, Completion done)
{
  if (!Connect()) return 0;
  sd_bus_message* m = nullptr;
  const std::string token = "velmora" + std::to_string(mNextId);
  const std::string parent = ParentWindowId(mParentWindow);
  int r = sd_bus_message_new_method_call(mBus, &m, kService, kObject, kOpenURI, "OpenURI");
  if (r >= 0) r = sd_bus_message_append(m, "ss", parent.c_str(), uri.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = AppendEntry(m, "handle_token", "s", token.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  const uint64_t id = r >= 0 ? Send(m, std::move(done), token) : 0;
  sd_bus_message_unref(m);
  return id;
}

uint64_t CDesktopPortal::OpenFile(const std::string& path, Completion done)
{
  // A descriptor that only names the file: the portal finds the path and the
  // type from it; nothing is read through it here.
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return 0;
  if (!Connect())
  {
    close(fd);
    return 0;
  }
  sd_bus_message* m = nullptr;
  const std::string token = "velmora" + std::to_string(mNextId);
  const std::string parent = ParentWindowId(mParentWindow);
  int r = sd_bus_message_new_method_call(mBus, &m, kService, kObject, kOpenURI, "OpenFile");
  if (r >= 0) r = sd_bus_message_append(m, "sh", parent.c_str(), fd); // the message keeps a duplicate
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = AppendEntry(m, "handle_token", "s", token.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  close(fd);
  const uint64_t id = r >= 0 ? Send(m, std::move(done), token) : 0;
  sd_bus_message_unref(m);
  return id;
}

uint64_t CDesktopPortal::Send(sd_bus_message* call, Completion done, const std::string& token)
{
  auto request = std::make_unique<SRequest>();
  request->mId = mNextId++;
  request->mToken = token;
  request->mOwner = this;
  request->mDone = std::move(done);
  request->mDeadline = std::chrono::steady_clock::now() + mReplyTimeout;
  if (sd_bus_call_async(mBus, &request->mCall, call, &SPortalCallbacks::OnReply, request.get(), 0) < 0)
  {
    // The connection is unusable: the next request connects anew.
    Disconnect();
    return 0;
  }
  mRequests.push_back(std::move(request));
  return mRequests.back()->mId;
}

CDesktopPortal::SRequest* CDesktopPortal::Find(uint64_t id)
{
  for (auto& request : mRequests)
    if (request->mId == id) return request.get();
  return nullptr;
}

bool CDesktopPortal::IsPending(uint64_t id) const
{
  for (const auto& request : mRequests)
    if (request->mId == id && !request->mClosed) return true;
  return false;
}

std::string CDesktopPortal::PredictedHandle(const SRequest& request) const
{
  // The portal's own rule: the caller's unique name without ':' and with
  // '.' as '_', then the token. Only asked once Hello has been answered.
  const char* unique = nullptr;
  if (!mBus || sd_bus_is_ready(mBus) <= 0 || sd_bus_get_unique_name(mBus, &unique) < 0 || !unique)
    return std::string();
  std::string sender = unique[0] == ':' ? unique + 1 : unique;
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kObject) + "/request/" + sender + "/" + request.mToken;
}

CDesktopPortal::SRequest* CDesktopPortal::FindByPath(const std::string& path)
{
  for (auto& request : mRequests)
    if (path == request->mHandle || path == PredictedHandle(*request)) return request.get();
  return nullptr;
}

void CDesktopPortal::SendClose(const std::string& handle)
{
  if (!mBus || handle.empty()) return;
  sd_bus_call_method_async(mBus, nullptr, kService, handle.c_str(), kRequest, "Close", nullptr, nullptr, "");
}

void CDesktopPortal::Close(uint64_t id)
{
  SRequest* request = Find(id);
  if (!request) return;
  request->mDone = nullptr;
  const std::string handle = !request->mHandle.empty() ? request->mHandle : PredictedHandle(*request);
  if (!handle.empty() || !mBus)
  {
    SendClose(handle);
    request->mCall = sd_bus_slot_unref(request->mCall);
    std::erase_if(mRequests, [id](const auto& r) { return r->mId == id; });
    return;
  }
  // Not yet answered with its handle: closed when the handle comes.
  request->mClosed = true;
}

void CDesktopPortal::Answer(SRequest& request, EAnswer answer, const std::vector<std::string>& uris)
{
  if (request.mDone) mAnswered.push_back([done = std::move(request.mDone), answer, uris] { done(answer, uris); });
  const uint64_t id = request.mId;
  request.mCall = sd_bus_slot_unref(request.mCall);
  std::erase_if(mRequests, [id](const auto& r) { return r->mId == id; });
}

int SPortalCallbacks::OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
  auto& request = *static_cast<CDesktopPortal::SRequest*>(userdata);
  CDesktopPortal& self = *request.mOwner;
  const char* handle = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "o", &handle) < 0 || !handle)
  {
    // No portal, or one that refused or never answered. One that answers
    // late must not show its dialog beside the next way's.
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error && sd_bus_error_has_name(error, SD_BUS_ERROR_NO_REPLY)) self.SendClose(self.PredictedHandle(request));
    self.Answer(request, CDesktopPortal::EAnswer::kUnavailable, {});
    return 0;
  }
  request.mHandle = handle;
  if (request.mClosed)
  {
    self.SendClose(request.mHandle);
    self.Answer(request, CDesktopPortal::EAnswer::kCancelled, {});
  }
  return 0;
}

int SPortalCallbacks::OnResponse(sd_bus_message* signal, void* userdata, sd_bus_error*)
{
  CDesktopPortal& self = *static_cast<CDesktopPortal*>(userdata);
  const char* path = sd_bus_message_get_path(signal);
  CDesktopPortal::SRequest* request = path ? self.FindByPath(path) : nullptr;
  if (!request) return 0; // another client's, or one closed already
  uint32_t code = 2;
  if (sd_bus_message_read(signal, "u", &code) < 0) code = 2;
  const std::vector<std::string> uris = code == 0 ? ReadUris(signal) : std::vector<std::string>();
  // The portal took the call and showed its dialog: whatever ended it other
  // than a choice (1 Cancel; 2 Escape, the window's close button, ...) is the
  // user's, never a missing portal.
  self.Answer(*request, code == 0 ? CDesktopPortal::EAnswer::kDone : CDesktopPortal::EAnswer::kCancelled, uris);
  return 0;
}

void CDesktopPortal::Process()
{
  if (!mBus) return;
  for (;;)
  {
    const int r = sd_bus_process(mBus, nullptr);
    if (r == 0) break;
    if (r < 0)
    {
      // The bus went away: every open request fails over to the next way.
      while (!mRequests.empty()) Answer(*mRequests.front(), EAnswer::kUnavailable, {});
      Disconnect();
      break;
    }
  }
  ExpireUnanswered();
  RunAnswered();
}

void CDesktopPortal::ExpireUnanswered()
{
  // sd-bus times out calls only once the connection runs; one still
  // authenticating would wait far longer.
  const auto now = std::chrono::steady_clock::now();
  std::vector<uint64_t> late;
  for (const auto& request : mRequests)
    if (request->mHandle.empty() && now >= request->mDeadline) late.push_back(request->mId);
  if (late.empty()) return;
  for (const uint64_t id : late)
    if (SRequest* request = Find(id))
    {
      // A portal that answers late must not show its dialog beside the next way's.
      SendClose(PredictedHandle(*request));
      Answer(*request, EAnswer::kUnavailable, {});
    }
  // A connection that never came up is dropped: the next request tries anew.
  if (mBus && sd_bus_is_ready(mBus) <= 0) Disconnect();
}

void CDesktopPortal::RunAnswered()
{
  std::vector<std::function<void()>> due;
  due.swap(mAnswered);
  for (auto& run : due) run();
}
