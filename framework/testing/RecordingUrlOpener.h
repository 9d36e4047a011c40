#pragma once
// A URL opener for tests: it opens nothing, records every address it is asked
// to open and answers mResult. UI thread, like the opener it stands in for.

#include "framework/os/UrlOpener.h"

#include <string>
#include <vector>

class RecordingUrlOpener : public IUrlOpener
{
public:
  bool OpenURL(const std::string& url) override
  {
    mOpened.push_back(url);
    return mResult;
  }

  std::vector<std::string> mOpened;
  bool mResult = true;
};
