#pragma once
// The desktop's file chooser on Linux: the desktop portal's FileChooser when a
// portal is given and answers (CDesktopPortal, its answer arriving through
// the bus connection the run loop watches); else zenity, else kdialog, run as
// a process of its own (argument vector, never a shell; descriptors above 2 closed; a
// session of its own). Its answer is read from its output pipe, which the
// window's run loop watches; the process is reaped with waitpid without
// blocking (ECHILD counts as finished: the host may have set SIGCHLD to be
// ignored). No SIGCHLD handler is installed. When neither program is found
// the editor shows a drawn message instead and the prompt is cancelled. A
// portal that is not there or does not take the call (no bus, no such
// interface, an error reply, no reply in time) hands the prompt on to the
// programs; a portal dialog that ended without a choice (response 1 Cancel,
// response 2 Escape or the title bar's close button) is a cancel: no message,
// no second chooser.
//
// One dialog at a time: it is modal for the editor (IsOpen), and a prompt
// while one is open is answered at once as cancelled.
//
// Threads: the UI thread only (the host's run loop).

#include "framework/graphics/IServices.h"
#include "framework/os/DesktopPortal.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class CX11FileDialog : public IFileDialog
{
public:
  // `watch(fd, true)` asks the run loop to call OnPipeReadable when `fd` can
  // be read, `watch(fd, false)` ends that; both may be empty (then Poll from a
  // timer). `showMessage(text)` draws the "no file chooser" message.
  CX11FileDialog(std::function<void(int fd, bool watch)> watch, std::function<void(const std::string&)> showMessage);
  // Ends a running chooser without answering (see Cancel).
  ~CX11FileDialog() override;
  CX11FileDialog(const CX11FileDialog&) = delete;
  CX11FileDialog& operator=(const CX11FileDialog&) = delete;

  // The X window the chooser stays above (zenity --attach, kdialog --attach);
  // 0 for none.
  void SetParentWindow(unsigned long window) { mParentWindow = window; }
  // The portal asked first; null for none. It must outlive the dialog's
  // requests (Cancel ends them).
  void SetPortal(CDesktopPortal* portal) { mPortal = portal; }
  // The folders searched for the choosers; empty means $PATH.
  void SetSearchPath(std::string path) { mSearchPath = std::move(path); }

  // Blocks until the chooser has closed. Only for callers that cannot wait
  // through a completion: the host's window does not redraw meanwhile.
  void PromptForFile(std::string& fileName, std::string& path, int action, const std::string& extensions) override;
  void PromptForFileAsync(const std::string& path, int action, const std::string& extensions,
                          Completion done) override;

  bool IsOpen() const { return mPid > 0 || mPortalRequest != 0; }
  // Whether the open dialog is the portal's.
  bool IsPortalOpen() const { return mPortalRequest != 0; }
  pid_t GetPid() const { return mPid; }
  // Reads what the chooser wrote; when it has closed its output and ended,
  // reaps it and runs the completion.
  void OnPipeReadable();
  // The same for a timer tick (a chooser that ended without its pipe being
  // reported readable).
  void Poll();
  // Ends a running chooser (SIGTERM, then SIGKILL) and reaps it, or closes
  // the portal's dialog, and drops the completion unanswered.
  void Cancel();

  // The argument vector for a chooser `program` ("zenity" or "kdialog"), for
  // an open (0) or save (1) dialog starting in `path` with the blank-separated
  // `extensions`, as one filter named like the portal's (see PortalFilter).
  // Any thread.
  static std::vector<std::string> ChooserArguments(const std::string& program, const std::string& path, int action,
                                                   const std::string& extensions, unsigned long parentWindow);
  // The full path of `program` in the colon-separated `searchPath`, or empty.
  static std::string FindProgram(const std::string& program, const std::string& searchPath);
  // The portal's filter for the blank-separated `extensions`: named by the
  // patterns as written ("*.vlx *.wav"), matching each extension in any case
  // ("*.[vV][lL][xX]", "*.[wW][aA][vV]"). Any thread.
  static CDesktopPortal::SFilter PortalFilter(const std::string& extensions);

private:
  bool Start(const std::string& path, int action, const std::string& extensions, Completion done);
  void OnPortalAnswer(CDesktopPortal::EAnswer answer, const std::vector<std::string>& uris);
  // Runs the completion with `chosen` (empty: cancelled), completed to a
  // file name with its folder.
  void Answer(std::string chosen);
  // True once the process has ended (reaped or ECHILD).
  bool Reap(bool block);
  void Finish();
  void ClosePipe();

  std::function<void(int, bool)> mWatch;
  std::function<void(const std::string&)> mShowMessage;
  unsigned long mParentWindow = 0;
  std::string mSearchPath;
  CDesktopPortal* mPortal = nullptr;
  uint64_t mPortalRequest = 0;
  std::string mExtensions;

  pid_t mPid = -1;
  int mPipe = -1;
  bool mPipeOpen = false;
  bool mExited = false;
  int mStatus = 0;
  std::string mOutput;
  std::string mStartPath;
  int mAction = 0;
  std::string mDefaultExtension;
  Completion mDone;
};
