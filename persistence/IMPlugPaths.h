#pragma once
// The per-user data folders of a plug-in instance and its settings file.
//
// mDataFolder is the local application-data folder + "/Velmora3"; it holds
// "plugin.ini" and the manual and is where file dialogs start. mFormatFolder is
// mDataFolder + "/" + the format word ("VST3", "VST2", "AAX"; "Test" for
// headless test instances) and holds that format's default preset. Without a
// local application-data folder both strings stay empty and nothing is
// created.
//
// Threads: InitPaths and ReadHasUI run in the plug-in constructor, before any
// other thread sees the object; afterwards the strings are only read.

#include <string>

class IPlugAPIBase;

class IMPlugPaths
{
public:
  IMPlugPaths() = default;
  IMPlugPaths(const IMPlugPaths&) = delete;
  IMPlugPaths& operator=(const IMPlugPaths&) = delete;

  // Fills both folder strings and creates the folders that are missing. The
  // format word comes from mPlugin, which the plug-in sets first.
  void InitPaths();

  // Creates one folder level when it does not exist; a missing parent, a path
  // that is not valid UTF-8 or a failure leaves it absent. Nothing reported.
  static void CreateFolder(const std::string& path);

  // "HasUI" from mDataFolder + "/plugin.ini": 1 when the file, or a valid
  // line, is missing. Lines read "HasUI=<integer>", matched case-sensitively
  // from their first character; blanks may follow '=', anything after the
  // number is ignored, a value outside int is skipped, later lines win. A
  // UTF-8 byte-order mark in front of the first line is skipped.
  int ReadHasUI() const;

  IPlugAPIBase* mPlugin = nullptr; // the owning plug-in; set before InitPaths
  std::string mDataFolder;
  std::string mFormatFolder;
};

// Folder + "/" + name, for paths inside the data folders.
std::string JoinPath(const std::string& folder, const std::string& name);
