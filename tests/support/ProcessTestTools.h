#pragma once
// What the window and chooser tests check about the process around them: its
// open descriptors, and stub choosers it can run.

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <vector>

inline int CountOpenDescriptors()
{
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd"))
  {
    while (readdir(d))
      ++n;
    closedir(d);
  }
  return n;
}

// A stub chooser in a folder of its own: writes its arguments to args.txt,
// then runs `body`.
class CStubChooser
{
public:
  explicit CStubChooser(const std::string& body)
  {
    char pattern[] = "/tmp/velmora_chooser_XXXXXX";
    mFolder = mkdtemp(pattern);
    const std::string script = mFolder + "/zenity";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mFolder
                          << "/args.txt'\n"
                          << body << "\n";
    chmod(script.c_str(), 0755);
  }
  ~CStubChooser() { std::filesystem::remove_all(mFolder); }
  std::vector<std::string> Args() const
  {
    std::vector<std::string> lines;
    std::ifstream in(mFolder + "/args.txt");
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  std::string mFolder;
};
