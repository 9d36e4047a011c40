#include "framework/graphics/X11FileDialog.h"

#include "framework/os/WidePath.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr const char* kNoChooserMessage =
  "No file chooser was found.\nInstall a desktop portal, zenity or kdialog to load and save files.";

std::vector<std::string> SplitExtensions(const std::string& extensions)
{
  std::vector<std::string> list;
  std::istringstream words(extensions);
  std::string word;
  while (words >> word)
  {
    while (!word.empty() && (word[0] == '.' || word[0] == '*')) word.erase(0, 1);
    if (!word.empty()) list.push_back(word);
  }
  return list;
}

// "wav" -> "[wW][aA][vV]": GTK's chooser (behind the portal and zenity)
// matches a pattern case-sensitively, and recorders and other systems write
// "TAKE01.WAV". A class per letter is a glob every chooser reads alike;
// anything but an ASCII letter stays as it is.
std::string AnyCase(const std::string& extension)
{
  std::string glob;
  for (const char c : extension)
  {
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower >= 'a' && lower <= 'z')
      glob += {'[', lower, static_cast<char>(lower - 'a' + 'A'), ']'};
    else
      glob += c;
  }
  return glob;
}

// The blank-separated patterns of `extensions`: as written ("*.vlx *.wav"),
// which is what a user reads as the filter's name, or in any case, which is
// what the chooser matches.
std::string Patterns(const std::string& extensions, bool anyCase)
{
  std::string patterns;
  for (const std::string& e : SplitExtensions(extensions))
  {
    if (!patterns.empty()) patterns += ' ';
    patterns += "*." + (anyCase ? AnyCase(e) : e);
  }
  return patterns;
}

std::string WithSlash(const std::string& folder)
{
  return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

void SleepMs(int ms)
{
  timespec t{0, ms * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}
} // namespace

CX11FileDialog::CX11FileDialog(std::function<void(int, bool)> watch, std::function<void(const std::string&)> showMessage,
                               Ask ask)
  : mWatch(std::move(watch))
  , mShowMessage(std::move(showMessage))
  , mAsk(std::move(ask))
{
}

std::string CX11FileDialog::ReplaceQuestion(const std::string& path)
{
  return AddressInLines(path) + "\nalready exists. Do you want to replace it?";
}

CX11FileDialog::~CX11FileDialog()
{
  Cancel();
}

std::vector<std::string> CX11FileDialog::ChooserArguments(const std::string& program, const std::string& path,
                                                          int action, const std::string& extensions,
                                                          unsigned long parentWindow)
{
  const std::string name = Patterns(extensions, false);
  const std::string patterns = Patterns(extensions, true);
  std::vector<std::string> args{program};
  if (program == "zenity")
  {
    args.push_back("--file-selection");
    if (action == 1)
    {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    }
    if (!path.empty()) args.push_back("--filename=" + WithSlash(path));
    // zenity's form: "name | patterns".
    if (!patterns.empty()) args.push_back("--file-filter=" + name + " | " + patterns);
    if (parentWindow) args.push_back("--attach=" + std::to_string(parentWindow));
  }
  else
  {
    args.push_back(action == 1 ? "--getsavefilename" : "--getopenfilename");
    args.push_back(path.empty() ? std::string(".") : WithSlash(path));
    // kdialog hands this to Qt's dialog: "name (patterns)".
    if (!patterns.empty()) args.push_back(name + " (" + patterns + ")");
    if (parentWindow)
    {
      args.push_back("--attach");
      args.push_back(std::to_string(parentWindow));
    }
  }
  return args;
}

std::string CX11FileDialog::FindProgram(const std::string& program, const std::string& searchPath)
{
  size_t start = 0;
  while (start <= searchPath.size())
  {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(start, end - start);
    // Only absolute folders: an empty or relative entry would run whatever
    // lies in the host's working folder.
    if (!folder.empty() && folder[0] == '/')
    {
      const std::string candidate = WithSlash(folder) + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

void CX11FileDialog::PromptForFile(std::string& fileName, std::string& path, int action,
                                   const std::string& extensions)
{
  bool answered = false;
  fileName.clear();
  if (IsOpen() || IsAsking()) return; // one dialog at a time
  // No box can be drawn while this blocks: Answer cancels a save that would
  // have to ask.
  mBlocking = true;
  PromptForFileAsync(path, action, extensions, [&](const std::string& chosen, const std::string& folder) {
    answered = true;
    fileName = chosen;
    path = folder;
  });
  while (!answered && IsOpen())
  {
    pollfd p[2] = {{mPipeOpen ? mPipe : -1, POLLIN, 0}, {mPortal ? mPortal->GetFileDescriptor() : -1, POLLIN, 0}};
    poll(p, 2, 50);
    if (p[0].revents) OnPipeReadable();
    if (mPortal) mPortal->Process();
    Poll();
  }
  mBlocking = false;
}

CDesktopPortal::SFilter CX11FileDialog::PortalFilter(const std::string& extensions)
{
  CDesktopPortal::SFilter filter;
  for (const std::string& e : SplitExtensions(extensions)) filter.mPatterns.push_back("*." + AnyCase(e));
  filter.mName = Patterns(extensions, false);
  return filter;
}

void CX11FileDialog::PromptForFileAsync(const std::string& path, int action, const std::string& extensions,
                                        Completion done)
{
  if (IsOpen() || IsAsking())
  {
    if (done) done(std::string(), path);
    return;
  }
  if (mPortal)
  {
    mPortalRequest = mPortal->ChooseFile(
      action, action == 1 ? "Save File" : "Open File", PortalFilter(extensions), path,
      [this](CDesktopPortal::EAnswer answer, const std::vector<std::string>& uris) { OnPortalAnswer(answer, uris); });
    if (mPortalRequest != 0)
    {
      mStartPath = path;
      mAction = action;
      mExtensions = extensions;
      const std::vector<std::string> list = SplitExtensions(extensions);
      mDefaultExtension = list.empty() ? std::string() : list.front();
      mDone = std::move(done);
      return;
    }
  }
  if (!Start(path, action, extensions, done))
  {
    if (mShowMessage) mShowMessage(kNoChooserMessage);
    if (done) done(std::string(), path);
  }
}

void CX11FileDialog::OnPortalAnswer(CDesktopPortal::EAnswer answer, const std::vector<std::string>& uris)
{
  mPortalRequest = 0;
  if (answer == CDesktopPortal::EAnswer::kUnavailable)
  {
    // The desktop has no working portal: its programs take over.
    Completion done = std::move(mDone);
    mDone = nullptr;
    if (!Start(mStartPath, mAction, mExtensions, done))
    {
      if (mShowMessage) mShowMessage(kNoChooserMessage);
      if (done) done(std::string(), mStartPath);
    }
    return;
  }
  std::string chosen;
  if (answer == CDesktopPortal::EAnswer::kDone && !uris.empty()) chosen = CDesktopPortal::PathFromFileURI(uris[0]);
  Answer(chosen);
}

bool CX11FileDialog::Start(const std::string& path, int action, const std::string& extensions, Completion done)
{
  const char* envPath = std::getenv("PATH");
  const std::string searchPath = !mSearchPath.empty() ? mSearchPath : (envPath ? envPath : "/usr/bin:/bin");
  std::string program = "zenity";
  std::string executable = FindProgram(program, searchPath);
  if (executable.empty())
  {
    program = "kdialog";
    executable = FindProgram(program, searchPath);
  }
  if (executable.empty()) return false;

  std::vector<std::string> args = ChooserArguments(program, path, action, extensions, mParentWindow);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The chooser starts clean of the host process: its output is our pipe, its
  // input /dev/null, no other inherited descriptors, default signal handling,
  // a session of its own.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0)
  {
    close(fds[0]);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  mPid = pid;
  mPipe = fds[0];
  mPipeOpen = true;
  mExited = false;
  mStatus = 0;
  mOutput.clear();
  mStartPath = path;
  mAction = action;
  const std::vector<std::string> list = SplitExtensions(extensions);
  mDefaultExtension = list.empty() ? std::string() : list.front();
  mDone = std::move(done);
  if (mWatch) mWatch(mPipe, true);
  return true;
}

void CX11FileDialog::OnPipeReadable()
{
  if (!mPipeOpen) return;
  char buffer[4096];
  for (;;)
  {
    const ssize_t n = read(mPipe, buffer, sizeof(buffer));
    if (n > 0)
    {
      // A path is far shorter; more is not an answer we use.
      if (mOutput.size() < 65536) mOutput.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    ClosePipe(); // end of output, or an error we cannot recover from
    break;
  }
  Poll();
}

void CX11FileDialog::Poll()
{
  // Only a chooser process of ours: waitpid must never be asked about -1.
  if (mPid <= 0) return;
  if (!mExited) mExited = Reap(false);
  if (!mExited) return;
  // Ended: what it wrote is all in the pipe now (a descendant that kept the
  // pipe open does not hold the editor).
  if (mPipeOpen)
  {
    char buffer[4096];
    ssize_t n;
    while ((n = read(mPipe, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR))
      if (n > 0 && mOutput.size() < 65536) mOutput.append(buffer, static_cast<size_t>(n));
    ClosePipe();
  }
  Finish();
}

bool CX11FileDialog::Reap(bool block)
{
  for (;;)
  {
    int status = 0;
    const pid_t r = waitpid(mPid, &status, block ? 0 : WNOHANG);
    if (r == mPid)
    {
      mStatus = status;
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    // ECHILD: someone else reaped it (SIGCHLD ignored by the host); the
    // output decides.
    mStatus = 0;
    return true;
  }
}

void CX11FileDialog::Finish()
{
  std::string fileName;
  const bool confirmed = WIFEXITED(mStatus) && WEXITSTATUS(mStatus) == 0;
  if (confirmed) fileName = mOutput.substr(0, mOutput.find('\n'));
  mPid = -1;
  mOutput.clear();
  Answer(fileName);
}

void CX11FileDialog::Answer(std::string fileName)
{
  std::string folder = mStartPath;
  bool extended = false;
  if (!fileName.empty() && fileName[0] != '/') fileName.clear(); // not a full path: not an answer
  if (!fileName.empty())
  {
    size_t slash = fileName.find_last_of('/');
    const std::string base = fileName.substr(slash + 1);
    if (base.empty())
      fileName.clear();
    else
    {
      if (mAction == 1 && !mDefaultExtension.empty() && base.find('.') == std::string::npos)
      {
        fileName += "." + mDefaultExtension;
        extended = true;
      }
      folder = slash == 0 ? std::string("/") : fileName.substr(0, slash);
    }
  }
  Completion done = std::move(mDone);
  mDone = nullptr;
  // The chooser asked about the name it returned, not about the one with the
  // extension added here: a file of that name is asked about now. A name
  // that cannot be asked about is not saved.
  if (extended && WideExists(WidePath(fileName)))
  {
    if (!mAsk || mBlocking)
      fileName.clear();
    else
    {
      auto question = std::make_shared<const bool>(true);
      mQuestion = question;
      mAsk(ReplaceQuestion(fileName), "Save",
           [this, asked = std::weak_ptr<const bool>(question), done = std::move(done), fileName, folder,
            start = mStartPath](bool yes) {
             if (asked.expired()) return; // cancelled, or the dialog is gone
             mQuestion.reset();
             if (done) done(yes ? fileName : std::string(), yes ? folder : start);
           });
      return;
    }
  }
  // The completion may start the next dialog.
  if (done) done(fileName, fileName.empty() ? mStartPath : folder);
}

void CX11FileDialog::ClosePipe()
{
  if (!mPipeOpen) return;
  if (mWatch) mWatch(mPipe, false);
  close(mPipe);
  mPipe = -1;
  mPipeOpen = false;
}

void CX11FileDialog::Cancel()
{
  mQuestion.reset();
  if (!IsOpen()) return;
  mDone = nullptr;
  if (mPortalRequest != 0)
  {
    if (mPortal) mPortal->Close(mPortalRequest);
    mPortalRequest = 0;
    return;
  }
  ClosePipe();
  if (!mExited)
  {
    // The chooser leads its own session: end it and whatever it started.
    kill(-mPid, SIGTERM);
    kill(mPid, SIGTERM);
    for (int i = 0; i < 50 && !mExited; ++i)
    {
      mExited = Reap(false);
      if (!mExited) SleepMs(10);
    }
    if (!mExited)
    {
      kill(-mPid, SIGKILL);
      kill(mPid, SIGKILL);
      mExited = Reap(true);
    }
  }
  mPid = -1;
  mOutput.clear();
}
