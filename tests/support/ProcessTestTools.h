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

// A folder of its own under /tmp for stub programs, removed with the object.
class CStubFolder
{
public:
  explicit CStubFolder(const std::string& prefix = "velmora_dialog")
  {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    mFolder = mkdtemp(pattern.data());
  }
  ~CStubFolder() { std::filesystem::remove_all(mFolder); }
  CStubFolder(const CStubFolder&) = delete;
  CStubFolder& operator=(const CStubFolder&) = delete;
  // A program `name` that records its arguments, one a line, then runs `body`.
  void Add(const std::string& name, const std::string& body) const
  {
    const std::string script = mFolder + "/" + name;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mFolder
                          << "/args.txt'\n"
                          << body << "\n";
    chmod(script.c_str(), 0755);
  }
  // The arguments the last program run was given.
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

// A stub `zenity` in a folder of its own: records its arguments, then runs
// `body`.
class CStubChooser : public CStubFolder
{
public:
  explicit CStubChooser(const std::string& body) : CStubFolder("velmora_chooser") { Add("zenity", body); }
};
