#pragma once
// Services the graphics context reaches through interfaces, so that tests
// substitute recording fakes (framework/testing) and the window layer the
// desktop's own: the file dialog, and opening addresses (IUrlOpener,
// framework/os/UrlOpener.h).

#include "framework/os/UrlOpener.h"

#include <string>

class IFileDialog
{
public:
  virtual ~IFileDialog() = default;

  // An open (action 0) or save (action 1) dialog starting in `path`, filtered
  // to the blank-separated `extensions` (the first is the default). On
  // confirmation `fileName` becomes the chosen file's full UTF-8 path and
  // `path` its folder; on cancel `fileName` is empty and `path` stays. UI
  // thread; returns when the dialog has closed.
  virtual void PromptForFile(std::string& fileName, std::string& path, int action, const std::string& extensions) = 0;
};
