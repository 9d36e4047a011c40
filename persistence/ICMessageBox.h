#pragma once
// The pending message box: one title, one text and a show flag on the plug-in
// object. Actions that fail set it (SetPendingMessage); the idle handler takes
// it once (TakePendingMessage) and shows it while the editor is open. A message
// set before the box is shown replaces the earlier one.
//
// Threads: SetPendingMessage and TakePendingMessage may run on any thread but
// the audio thread (they lock and allocate); mShow may be read anywhere.

#include <atomic>
#include <mutex>
#include <string>

class ICMessageBox
{
public:
  ICMessageBox() = default;
  ICMessageBox(const ICMessageBox&) = delete;
  ICMessageBox& operator=(const ICMessageBox&) = delete;

  void SetPendingMessage(const std::string& title, const std::string& text);
  // True, with the title and text, when a message was pending; the flag is
  // then clear.
  bool TakePendingMessage(std::string& title, std::string& text);
  bool HasPendingMessage() const { return mShow.load(std::memory_order_acquire); }

protected:
  std::mutex mMessageLock; // guards mText and mTitle
  std::string mText;
  std::string mTitle;
  std::atomic<bool> mShow{false};
};
