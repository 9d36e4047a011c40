#pragma once
// Services the graphics context reaches through interfaces, so that tests
// substitute recording fakes (framework/testing) and the window layer the
// desktop's own: the file dialog, and opening addresses (IUrlOpener,
// framework/os/UrlOpener.h).

#include "framework/os/UrlOpener.h"

#include <functional>
#include <string>

class IFileDialog
{
public:
  virtual ~IFileDialog() = default;

  // An open (action 0) or save (action 1) dialog starting in `path`, filtered
  // to the blank-separated `extensions` (the first is the default). On
  // confirmation `fileName` becomes the chosen file's full UTF-8 path and
  // `path` its folder; on cancel `fileName` is empty and `path` stays. A save
  // never answers with an existing file the user was not asked to replace.
  // UI thread; returns when the dialog has closed.
  virtual void PromptForFile(std::string& fileName, std::string& path, int action, const std::string& extensions) = 0;

  // The answer of a dialog that does not block: the chosen full path (empty
  // on cancel) and its folder (`path` unchanged on cancel).
  using Completion = std::function<void(const std::string& fileName, const std::string& path)>;

  // The same dialog without waiting for it: the desktop's chooser runs beside
  // the host, and `done` runs on the UI thread once it has closed. A dialog
  // that is dropped (its editor closed first) never runs `done`. The default
  // asks PromptForFile and answers inside this call. UI thread.
  virtual void PromptForFileAsync(const std::string& path, int action, const std::string& extensions,
                                  Completion done)
  {
    std::string fileName;
    std::string folder = path;
    PromptForFile(fileName, folder, action, extensions);
    if (done) done(fileName, folder);
  }
};
