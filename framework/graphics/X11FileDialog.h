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
// Saving asks before it replaces a file, whatever name the user typed. The
// choosers ask themselves about the name they return (the portal's SaveFile,
// zenity --confirm-overwrite, kdialog --getsavefilename); when a name typed
// without an extension gets the first extension here and a file of that name
// exists, which no chooser has asked about, the editor's drawn Yes/No box
// (`ask`) names it and asks: Yes answers with it, No is a cancel (nothing is
// written). The blocking PromptForFile cannot draw the box while it blocks:
// there such a name is a cancel, never an unasked replacement.
//
// One dialog at a time: it is modal for the editor (IsOpen), and a prompt
// while one is open, or while its question is up, is answered at once as
// cancelled.
//
// Threads: the UI thread only (the host's run loop).

#include "framework/graphics/IServices.h"
#include "framework/os/DesktopPortal.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class CX11FileDialog : public IFileDialog
{
public:
  // Puts `text` under `caption` to the user as a Yes/No question (the
  // editor's drawn box) and runs `answer(true)` for Yes, `answer(false)` for
  // anything else, later, never inside the call; `answer` may also never run
  // (the editor closed) and may then be dropped.
  using Ask = std::function<void(const std::string& text, const std::string& caption,
                                 std::function<void(bool yes)> answer)>;

  // `watch(fd, true)` asks the run loop to call OnPipeReadable when `fd` can
  // be read, `watch(fd, false)` ends that; both may be empty (then Poll from a
  // timer). `showMessage(text)` draws the "no file chooser" message. `ask`
  // asks before a save replaces a file no chooser asked about; empty: such a
  // save is a cancel.
  CX11FileDialog(std::function<void(int fd, bool watch)> watch, std::function<void(const std::string&)> showMessage,
                 Ask ask = nullptr);
  // Ends a running chooser, or drops its question, without answering (see
  // Cancel).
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
  // through a completion: the host's window does not redraw meanwhile, so
  // the drawn box cannot ask either: a save that would replace a file no
  // chooser asked about (the first extension added to the typed name) is a
  // cancel here.
  void PromptForFile(std::string& fileName, std::string& path, int action, const std::string& extensions) override;
  void PromptForFileAsync(const std::string& path, int action, const std::string& extensions,
                          Completion done) override;

  bool IsOpen() const { return mPid > 0 || mPortalRequest != 0; }
  // Whether the chooser has closed and its question (replace the file?) is
  // up; the editor's box takes the input meanwhile.
  bool IsAsking() const { return mQuestion != nullptr; }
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
  // the portal's dialog, and drops the completion unanswered; an answer to a
  // question that is up reaches nothing.
  void Cancel();

  // The question before a save replaces `path`: its full path in lines the
  // drawn box can show, then whether to replace it. Any thread.
  static std::string ReplaceQuestion(const std::string& path);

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
  // file name with its folder; first asks when that would replace a file no
  // chooser asked about.
  void Answer(std::string chosen);
  // True once the process has ended (reaped or ECHILD).
  bool Reap(bool block);
  void Finish();
  void ClosePipe();

  std::function<void(int, bool)> mWatch;
  std::function<void(const std::string&)> mShowMessage;
  Ask mAsk;
  // Set while the question is up; its answer holds only a weak reference, so
  // Cancel (and the destructor) leave a late answer nothing to reach.
  std::shared_ptr<const bool> mQuestion;
  // Inside the blocking PromptForFile: no question can be drawn.
  bool mBlocking = false;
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
