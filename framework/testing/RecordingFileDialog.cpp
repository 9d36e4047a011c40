/*
 * Records each prompt, then answers with the next queued name, or an empty one once the queue runs
 * out.
 */
#include "framework/testing/RecordingFileDialog.h"

void RecordingFileDialog::PromptForFile(std::string& fileName, std::string& path, int action,
                                        const std::string& extensions)
{
  mPrompts.push_back({path, action, extensions});
  fileName.clear();
  if (mAnswers.empty()) return;
  fileName = mAnswers.front();
  mAnswers.pop_front();
  if (fileName.empty()) return;
  // An answer "dir/a.wav" sets path to "dir". A name with no separator leaves path as it was.
  const size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string::npos) path = fileName.substr(0, slash);
}
