/*
 * Holds one pending message behind a mutex, with an atomic show flag. Setting stores the title,
 * text and flag together; taking copies them and clears the flag under the same lock.
 */
#include "persistence/ICMessageBox.h"

void ICMessageBox::SetPendingMessage(const std::string& title, const std::string& text)
{
  std::lock_guard<std::mutex> lock(mMessageLock);
  mTitle = title;
  mText = text;
  mShow.store(true, std::memory_order_release);
}

bool ICMessageBox::TakePendingMessage(std::string& title, std::string& text)
{
  std::lock_guard<std::mutex> lock(mMessageLock);
  if (!mShow.load(std::memory_order_acquire))
    return false;
  title = mTitle;
  text = mText;
  // The flag is cleared while the lock is held, so a Set that waits on the lock lands after the
  // take and stays pending.
  mShow.store(false, std::memory_order_release);
  return true;
}
