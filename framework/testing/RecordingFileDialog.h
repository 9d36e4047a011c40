#pragma once
// A file dialog for tests: records every prompt and answers with the file
// the test queued (empty: the user cancelled).

#include "framework/graphics/IServices.h"

#include <deque>
#include <string>
#include <vector>

class RecordingFileDialog : public IFileDialog
{
public:
  struct SPrompt
  {
    std::string mPath;
    int mAction;
    std::string mExtensions;
  };

  void PromptForFile(std::string& fileName, std::string& path, int action, const std::string& extensions) override;

  // Answers of the next prompts, in order; a full path, or empty to cancel.
  std::deque<std::string> mAnswers;
  std::vector<SPrompt> mPrompts;
};
