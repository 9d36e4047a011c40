// The desktop's file chooser as a process: stub choosers in a folder of their
// own stand in for zenity and kdialog. No X display is needed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <poll.h>
#include <sys/stat.h>

#include "framework/graphics/X11FileDialog.h"
#include "support/PrivateSessionBus.h"
#include "support/ProcessTestTools.h"

namespace
{
// `mAnswered` tells a completion that gave an empty file apart from one that has not run yet.
struct SAnswer
{
  bool mAnswered = false;
  std::string mFile;
  std::string mFolder;
};

// Turns the dialog the way the run loop would (the pipe while it is watched,
// a 10 ms timer) until it has answered.
void Wait(CX11FileDialog& dialog, const int& watchedFd, const SAnswer& answer)
{
  // At most 500 turns of 10 ms, about five seconds, and then it returns whether answered or not,
  // leaving callers to assert. `watchedFd` is a reference, so it follows the watch callback; once
  // it is -1, `poll` ignores the entry and only sleeps.
  for (int i = 0; i < 500 && !answer.mAnswered; ++i)
  {
    pollfd p{watchedFd, POLLIN, 0};
    poll(&p, 1, 10);
    // `POLLHUP` counts too, so the dialog reads the end of output when the chooser exits.
    if (p.revents & (POLLIN | POLLHUP)) dialog.OnPipeReadable();
    // Called on every turn, not only when the pipe is readable, like the run loop's timer.
    dialog.Poll();
  }
}

class X11FileDialogTest : public ::testing::Test
{
protected:
  // The watch callback stores the watched descriptor, or -1 once it is released, and counts its
  // calls; the message callback collects every text shown to the user.
  X11FileDialogTest()
    : mDialog([this](int fd, bool watch) { mWatched = watch ? fd : -1; ++mWatchCalls; },
              [this](const std::string& text) { mMessages.push_back(text); })
  {
    // Programs are looked up only in the stub folder, so no real chooser is started; with no stub
    // added, none is found at all.
    mDialog.SetSearchPath(mStubs.mFolder);
  }

  // The completion overwrites `mAnswer`, so a test that prompts again resets it first.
  void Prompt(const std::string& path, int action, const std::string& extensions)
  {
    mDialog.PromptForFileAsync(path, action, extensions, [this](const std::string& file, const std::string& folder) {
      mAnswer = {true, file, folder};
    });
  }

  // Declared before `mDialog`, so the stub folder is created first and is still there while the
  // dialog is destroyed.
  CStubFolder mStubs;
  CX11FileDialog mDialog;
  int mWatched = -1;
  int mWatchCalls = 0;
  std::vector<std::string> mMessages;
  SAnswer mAnswer;
};

TEST(X11FileDialogArguments, ZenityAndKdialogGetTheirOwnArgumentVectors)
{
  struct SCase
  {
    const char* mProgram;
    const char* mPath;
    int mAction;
    const char* mExtensions;
    unsigned long mParent;
    std::vector<std::string> mExpected;
  };
  // The cases show a folder path gaining a trailing slash, an empty path giving zenity no
  // `--filename` and kdialog ".", a save adding `--save --confirm-overwrite` or
  // `--getsavefilename`, a nonzero parent adding attach arguments, and ".wav" and "*.aif" both
  // read as plain extensions.
  const SCase cases[] = {
    {"zenity", "/home/u/Velmora3", 0, "ref", 0,
     {"zenity", "--file-selection", "--filename=/home/u/Velmora3/", "--file-filter=*.ref | *.[rR][eE][fF]"}},
    {"zenity", "/data/", 1, "wav aif aiff", 77,
     {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=/data/",
      "--file-filter=*.wav *.aif *.aiff | *.[wW][aA][vV] *.[aA][iI][fF] *.[aA][iI][fF][fF]", "--attach=77"}},
    {"zenity", "", 0, "", 0, {"zenity", "--file-selection"}},
    {"kdialog", "/data", 0, ".wav *.aif", 5,
     {"kdialog", "--getopenfilename", "/data/", "*.wav *.aif (*.[wW][aA][vV] *.[aA][iI][fF])", "--attach", "5"}},
    {"kdialog", "", 1, "ref", 0, {"kdialog", "--getsavefilename", ".", "*.ref (*.[rR][eE][fF])"}},
    // Digits and other non-letters stay as they are; capitals fold too.
    {"zenity", "", 0, "MP3 tar.gz", 0,
     {"zenity", "--file-selection", "--file-filter=*.MP3 *.tar.gz | *.[mM][pP]3 *.[tT][aA][rR].[gG][zZ]"}},
  };
  // `ChooserArguments` is static and starts nothing, so the full argument vectors can be compared
  // directly.
  for (const SCase& c : cases)
    EXPECT_EQ(CX11FileDialog::ChooserArguments(c.mProgram, c.mPath, c.mAction, c.mExtensions, c.mParent), c.mExpected)
      << c.mProgram << " " << c.mPath;
}

// The globs every chooser is given, checked with fnmatch(3) (the shell's
// glob, which GTK's and Qt's matching follow for these patterns) against file
// names as recorders and other systems write them.
TEST(X11FileDialogArguments, TheFilterShowsAFileWhateverTheCaseOfItsExtension)
{
  // The readable name keeps the extensions as written; the patterns hold one glob per extension.
  const CDesktopPortal::SFilter filter = CX11FileDialog::PortalFilter("vlx wav aiff");
  EXPECT_EQ(filter.mName, "*.vlx *.wav *.aiff") << "the name reads as the extensions are written";
  ASSERT_EQ(filter.mPatterns.size(), 3u);
  // A file is shown when any one of the filter's globs matches it, as with a filter of several
  // patterns.
  auto shown = [&](const std::string& file) {
    for (const std::string& glob : filter.mPatterns)
      if (fnmatch(glob.c_str(), file.c_str(), 0) == 0) return true;
    return false;
  };
  // Matches in any case, including names with spaces and more than one dot.
  for (const char* file : {"TAKE01.WAV", "take01.wav", "Take01.Wav", "SESSION.VLX", "session.vlx", "MIX.AIFF",
                           "mix.aiff", "mix.AiFf", "my take.2.WAV"})
    EXPECT_TRUE(shown(file)) << file;
  // Rejected: longer or shorter extensions, a suffix after the extension, a bare "wav" with no
  // dot, and "AIF" against "aiff".
  for (const char* file : {"take01.wavx", "take01.wa", "take01.txt", "TAKE01.WAV.bak", "wav", "MIX.AIF", "other.txt"})
    EXPECT_FALSE(shown(file)) << file;
  // The zenity and kdialog filters hold the same globs.
  const std::vector<std::string> zenity = CX11FileDialog::ChooserArguments("zenity", "", 0, "vlx wav aiff", 0);
  // The zenity filter joins the readable name, " | " and the patterns separated by blanks.
  EXPECT_EQ(zenity.back(), "--file-filter=*.vlx *.wav *.aiff | " + filter.mPatterns[0] + " " + filter.mPatterns[1] + " "
                             + filter.mPatterns[2]);
}

TEST(X11FileDialogArguments, ProgramsAreFoundOnlyInAbsoluteFolders)
{
  CStubFolder stubs;
  stubs.Add("zenity", "exit 0");
  // The folder that does not exist is skipped and the next entry is searched.
  EXPECT_EQ(CX11FileDialog::FindProgram("zenity", "/nonexistent:" + stubs.mFolder), stubs.mFolder + "/zenity");
  // A program in none of the folders gives an empty string.
  EXPECT_EQ(CX11FileDialog::FindProgram("kdialog", stubs.mFolder), "");
  // A relative entry (here: the stub folder's name seen from /tmp) is skipped.
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path("/tmp");
  const std::string relative = std::filesystem::path(stubs.mFolder).filename();
  // Neither the relative name, the empty entry nor "." is searched, even though from /tmp the
  // first one names the stub folder.
  EXPECT_EQ(CX11FileDialog::FindProgram("zenity", relative + "::."), "");
  std::filesystem::current_path(cwd);
}

TEST_F(X11FileDialogTest, AChosenFileComesBackWithItsFolderAndThePipeIsWatchedMeanwhile)
{
  // The single quotes keep the shell from touching the path, which has a non-ASCII name.
  mStubs.Add("zenity", "echo '/music/mixes/été.wav'");
  Prompt("/music", 0, "wav");
  ASSERT_TRUE(mDialog.IsOpen());
  // The pipe is handed to the watch callback as soon as the chooser starts.
  ASSERT_GE(mWatched, 0);
  EXPECT_FALSE(mAnswer.mAnswered) << "nothing is waited for inside the call";
  Wait(mDialog, mWatched, mAnswer);
  ASSERT_TRUE(mAnswer.mAnswered);
  EXPECT_EQ(mAnswer.mFile, "/music/mixes/été.wav");
  // The folder becomes the chosen file's parent instead of "/music".
  EXPECT_EQ(mAnswer.mFolder, "/music/mixes");
  EXPECT_FALSE(mDialog.IsOpen());
  // Once answered, the watch callback was called again to stop watching.
  EXPECT_EQ(mWatched, -1) << "the pipe is no longer watched";
}

TEST_F(X11FileDialogTest, CancelAndUnusableAnswersLeaveTheFolder)
{
  struct SCase
  {
    const char* mBody;
    const char* mWhy;
  };
  // Each of these ends with an empty file and the folder left as it was prompted.
  const SCase cases[] = {
    {"exit 1", "cancelled"},
    {"echo /music/a.wav; exit 1", "output but a failing status"},
    {"echo relative/a.wav", "not a full path"},
    {"echo /music/", "a folder, not a file"},
    {"kill -9 $$", "killed"},
  };
  for (const SCase& c : cases)
  {
    mStubs.Add("zenity", c.mBody);
    // Cleared so that `mAnswered` tells whether this case answered.
    mAnswer = {};
    Prompt("/music", 0, "wav");
    Wait(mDialog, mWatched, mAnswer);
    ASSERT_TRUE(mAnswer.mAnswered) << c.mWhy;
    EXPECT_EQ(mAnswer.mFile, "") << c.mWhy;
    EXPECT_EQ(mAnswer.mFolder, "/music") << c.mWhy;
  }
}

TEST_F(X11FileDialogTest, SavingWithoutAnExtensionAddsTheFirst)
{
  // The unquoted echo still prints "/music/my curve" as one line; the save gains the first
  // extension, "ref".
  mStubs.Add("zenity", "echo /music/my curve");
  Prompt("/music", 1, "ref txt");
  Wait(mDialog, mWatched, mAnswer);
  EXPECT_EQ(mAnswer.mFile, "/music/my curve.ref");
  // `Args()` lists the stub's arguments without the program name, so index 1 follows
  // "--file-selection".
  EXPECT_EQ(mStubs.Args()[1], "--save");
}

TEST_F(X11FileDialogTest, TheStandInZenityIsGivenTheAnyCaseFilter)
{
  mStubs.Add("zenity", "echo /music/TAKE01.WAV");
  Prompt("/music", 0, "vlx wav aiff");
  Wait(mDialog, mWatched, mAnswer);
  EXPECT_EQ(mAnswer.mFile, "/music/TAKE01.WAV");
  EXPECT_EQ(mStubs.Args(), (std::vector<std::string>{"--file-selection", "--filename=/music/",
                                                     "--file-filter=*.vlx *.wav *.aiff | *.[vV][lL][xX] "
                                                     "*.[wW][aA][vV] *.[aA][iI][fF][fF]"}));
}

TEST_F(X11FileDialogTest, KdialogIsTheSecondChoice)
{
  // There is no zenity stub, so kdialog is used.
  mStubs.Add("kdialog", "echo /x/y.ref");
  Prompt("/x", 0, "ref");
  Wait(mDialog, mWatched, mAnswer);
  EXPECT_EQ(mAnswer.mFile, "/x/y.ref");
  EXPECT_EQ(mStubs.Args()[0], "--getopenfilename");
}

TEST_F(X11FileDialogTest, WithoutAChooserTheEditorShowsAMessageAndThePromptIsCancelled)
{
  // With no chooser, the completion runs inside the call and one message is shown.
  Prompt("/x", 0, "ref");
  EXPECT_TRUE(mAnswer.mAnswered);
  EXPECT_EQ(mAnswer.mFile, "");
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_NE(mMessages[0].find("No file chooser was found"), std::string::npos);
  EXPECT_FALSE(mDialog.IsOpen());
}

TEST_F(X11FileDialogTest, OneDialogAtATime)
{
  // The first chooser sleeps 0.2 s, so it is still running when the second prompt comes.
  mStubs.Add("zenity", "sleep 0.2; echo /a/first.ref");
  Prompt("/a", 0, "ref");
  ASSERT_TRUE(mDialog.IsOpen());
  SAnswer second;
  // The second prompt is answered at once, with an empty file and its own folder "/b"; the first
  // prompt is not disturbed.
  mDialog.PromptForFileAsync("/b", 0, "ref", [&](const std::string& file, const std::string& folder) {
    second = {true, file, folder};
  });
  EXPECT_TRUE(second.mAnswered) << "answered at once";
  EXPECT_EQ(second.mFile, "");
  EXPECT_EQ(second.mFolder, "/b");
  Wait(mDialog, mWatched, mAnswer);
  EXPECT_EQ(mAnswer.mFile, "/a/first.ref");
}

TEST_F(X11FileDialogTest, AHostThatIgnoresChildSignalsStillGetsTheAnswer)
{
  // With SIGCHLD ignored the kernel reaps the chooser itself: waitpid sees
  // ECHILD, which counts as finished.
  struct sigaction ignore{};
  struct sigaction previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &previous);
  mStubs.Add("zenity", "echo /a/b.wav");
  Prompt("/a", 0, "wav");
  Wait(mDialog, mWatched, mAnswer);
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(mAnswer.mFile, "/a/b.wav");
}

TEST_F(X11FileDialogTest, CancelEndsTheChooserWithoutAnAnswer)
{
  // `exec` makes the pid that `GetPid` returns the sleeping process itself, so `Cancel` ends the
  // process that holds the pipe.
  mStubs.Add("zenity", "exec sleep 30");
  Prompt("/a", 0, "wav");
  const pid_t pid = mDialog.GetPid();
  ASSERT_GT(pid, 0);
  mDialog.Cancel();
  EXPECT_FALSE(mDialog.IsOpen());
  EXPECT_FALSE(mAnswer.mAnswered);
  // `kill` with signal 0 only probes: -1 means no such process, not even an unreaped zombie.
  EXPECT_EQ(kill(pid, 0), -1) << "ended and reaped";
  EXPECT_EQ(mWatched, -1);
}

TEST_F(X11FileDialogTest, TheBlockingPromptWaitsForTheAnswer)
{
  mStubs.Add("zenity", "sleep 0.1; echo /a/b.wav");
  std::string file;
  std::string folder = "/a";
  // The blocking form returns the file through `file` and uses `folder` both as the start and as
  // the reported folder, which stays "/a".
  mDialog.PromptForFile(file, folder, 0, "wav");
  EXPECT_EQ(file, "/a/b.wav");
  EXPECT_EQ(folder, "/a");
  EXPECT_FALSE(mDialog.IsOpen());
}


// A save replaces no file unasked. The chooser asks about the name it
// returns; when the first extension is added to a typed name and a file of
// that name exists, the dialog asks (`ask`, the editor's drawn box) and only
// Yes answers with it.
class X11FileDialogSaveTest : public ::testing::Test
{
protected:
  // Has no message callback; the ask callback records "caption: text" and keeps the answer
  // function so a test can call it later.
  X11FileDialogSaveTest()
    : mDialog([this](int fd, bool watch) { mWatched = watch ? fd : -1; }, nullptr,
              [this](const std::string& text, const std::string& caption, std::function<void(bool)> answer) {
                mQuestions.push_back(caption + ": " + text);
                mAnswer = std::move(answer);
              })
  {
    mDialog.SetSearchPath(mStubs.mFolder);
    // "mine.vlx" and "plain" exist in the save folder from the start, each holding "old".
    std::ofstream(mFolder.mFolder + "/mine.vlx") << "old";
    std::ofstream(mFolder.mFolder + "/plain") << "old";
  }

  // The chooser answers `typed` (a name in the folder) to a save (action 1)
  // or open (0) prompt for "vlx wav".
  void Prompt(const std::string& typed, int action = 1)
  {
    // The stub prints the full path of the typed name inside the save folder.
    mStubs.Add("zenity", "echo '" + mFolder.mFolder + "/" + typed + "'");
    mDone = {};
    mDialog.PromptForFileAsync(mFolder.mFolder, action, "vlx wav",
                               [this](const std::string& file, const std::string& folder) {
                                 mDone = {true, file, folder};
                               });
    // Until the answer comes, or the question.
    for (int i = 0; i < 500 && !mDone.mAnswered && !mDialog.IsAsking(); ++i)
    {
      // The loop also stops at the question, since the completion waits for its answer.
      pollfd p{mWatched, POLLIN, 0};
      poll(&p, 1, 10);
      if (p.revents & (POLLIN | POLLHUP)) mDialog.OnPipeReadable();
      mDialog.Poll();
    }
  }
  // The expected text assumes the path fits on one line of the box; the wrapping of long paths is
  // tested on its own further down.
  std::string Question(const std::string& name) const
  {
    return "Save: " + mFolder.mFolder + "/" + name + "\nalready exists. Do you want to replace it?";
  }

  CStubFolder mStubs;
  // A second folder that receives the saves, kept apart from the stub programs.
  CStubFolder mFolder{"velmora_save"};
  CX11FileDialog mDialog;
  int mWatched = -1;
  std::vector<std::string> mQuestions;
  std::function<void(bool)> mAnswer;
  SAnswer mDone;
};

TEST_F(X11FileDialogSaveTest, ANameThatBecomesAnExistingFileIsAskedAboutAndOnlyYesKeepsIt)
{
  struct SCase
  {
    const char* mWhy;
    const char* mTyped;
    int mAction;
    const char* mQuestionAbout; // null: no question
    std::optional<bool> mYes;   // the user's answer to it
    const char* mAnswered;      // the completion's file in the folder, "" for none
  };
  // "mine" becomes the existing "mine.vlx" and is asked about; "mine.vlx" typed with its extension
  // was already confirmed by the chooser; "plain" exists but "plain.vlx" does not; an open adds no
  // extension.
  const SCase cases[] = {
    {"typed without the extension, Yes", "mine", 1, "mine.vlx", true, "mine.vlx"},
    {"typed without the extension, No", "mine", 1, "mine.vlx", false, ""},
    {"a new name", "fresh", 1, nullptr, std::nullopt, "fresh.vlx"},
    {"typed with the extension: the chooser asked", "mine.vlx", 1, nullptr, std::nullopt, "mine.vlx"},
    {"the typed name exists, the saved one does not", "plain", 1, nullptr, std::nullopt, "plain.vlx"},
    {"opening adds nothing and asks nothing", "mine", 0, nullptr, std::nullopt, "mine"},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mWhy);
    mQuestions.clear();
    // Cleared so that `ASSERT_TRUE(mAnswer)` can only pass when this case asked.
    mAnswer = nullptr;
    Prompt(c.mTyped, c.mAction);
    if (c.mQuestionAbout)
    {
      ASSERT_EQ(mQuestions, std::vector<std::string>{Question(c.mQuestionAbout)});
      EXPECT_FALSE(mDone.mAnswered) << "the completion waits for the answer";
      EXPECT_TRUE(mDialog.IsAsking());
      EXPECT_FALSE(mDialog.IsOpen()) << "the chooser has closed: the box takes the input";
      ASSERT_TRUE(mAnswer);
      mAnswer(*c.mYes);
    }
    else
      EXPECT_TRUE(mQuestions.empty());
    EXPECT_FALSE(mDialog.IsAsking());
    ASSERT_TRUE(mDone.mAnswered);
    // An empty `mAnswered` means the completion's file must be empty.
    const std::string expected = *c.mAnswered ? mFolder.mFolder + "/" + c.mAnswered : std::string();
    EXPECT_EQ(mDone.mFile, expected);
    EXPECT_EQ(mDone.mFolder, mFolder.mFolder);
  }
}

TEST_F(X11FileDialogSaveTest, WhileTheQuestionIsUpAnotherPromptIsCancelledAndCancelDropsItsAnswer)
{
  Prompt("mine");
  ASSERT_TRUE(mDialog.IsAsking());
  // Removed so that `Args()` shows only a chooser started after this point.
  std::filesystem::remove(mStubs.mFolder + "/args.txt");
  SAnswer second;
  mDialog.PromptForFileAsync("/b", 1, "vlx", [&](const std::string& file, const std::string& folder) {
    second = {true, file, folder};
  });
  EXPECT_TRUE(second.mAnswered) << "answered at once";
  EXPECT_EQ(second.mFile, "");
  // Waits 100 ms, time enough for a chooser started by mistake to record its arguments.
  poll(nullptr, 0, 100);
  EXPECT_TRUE(mStubs.Args().empty()) << "no second chooser";

  // The editor closes with the box up: the box's late answer reaches nothing.
  mDialog.Cancel();
  EXPECT_FALSE(mDialog.IsAsking());
  ASSERT_TRUE(mAnswer);
  // The box's late Yes goes to a cancelled save, so the completion never runs.
  mAnswer(true);
  EXPECT_FALSE(mDone.mAnswered);
}

TEST_F(X11FileDialogSaveTest, AnAnswerAfterTheDialogIsGoneReachesNothing)
{
  // On the heap so it can be destroyed while asking; with no watch callback the loop reads the
  // pipe on every turn.
  auto dialog = std::make_unique<CX11FileDialog>(
    nullptr, nullptr, [this](const std::string&, const std::string&, std::function<void(bool)> answer) {
      mAnswer = std::move(answer);
    });
  dialog->SetSearchPath(mStubs.mFolder);
  mStubs.Add("zenity", "echo '" + mFolder.mFolder + "/mine'");
  bool answered = false;
  dialog->PromptForFileAsync(mFolder.mFolder, 1, "vlx", [&](const std::string&, const std::string&) { answered = true; });
  for (int i = 0; i < 500 && !dialog->IsAsking(); ++i)
  {
    poll(nullptr, 0, 10);
    dialog->OnPipeReadable();
    dialog->Poll();
  }
  ASSERT_TRUE(dialog->IsAsking());
  // Destroyed with the question still up; the answer function kept by the test must then do
  // nothing.
  dialog.reset();
  ASSERT_TRUE(mAnswer);
  mAnswer(true);
  EXPECT_FALSE(answered);
}

// Where no box can ask, a save that would have to ask is a cancel: the
// blocking prompt (the host's window does not redraw while it waits) and a
// dialog given no way to ask.
TEST_F(X11FileDialogSaveTest, WhereNoBoxCanAskSuchASaveIsCancelled)
{
  // A blocking save whose name needs a question is cancelled at once, and nothing is asked.
  mStubs.Add("zenity", "echo '" + mFolder.mFolder + "/mine'");
  std::string file;
  std::string folder = mFolder.mFolder;
  mDialog.PromptForFile(file, folder, 1, "vlx wav");
  EXPECT_EQ(file, "");
  EXPECT_EQ(folder, mFolder.mFolder);
  EXPECT_TRUE(mQuestions.empty());
  EXPECT_FALSE(mDialog.IsAsking());

  // A name that needs no question is still saved there.
  mStubs.Add("zenity", "echo '" + mFolder.mFolder + "/fresh'");
  mDialog.PromptForFile(file, folder, 1, "vlx wav");
  EXPECT_EQ(file, mFolder.mFolder + "/fresh.vlx");

  // Built with no ask callback, so any save that needs a question can only end as a cancel.
  CX11FileDialog unasking(nullptr, nullptr);
  unasking.SetSearchPath(mStubs.mFolder);
  mStubs.Add("zenity", "echo '" + mFolder.mFolder + "/mine'");
  SAnswer answer;
  int none = -1;
  unasking.PromptForFileAsync(mFolder.mFolder, 1, "vlx", [&](const std::string& f, const std::string& d) {
    answer = {true, f, d};
  });
  // `none` stays -1, so `Wait` only sleeps and turns the dialog.
  Wait(unasking, none, answer);
  ASSERT_TRUE(answer.mAnswered);
  EXPECT_EQ(answer.mFile, "");
  // The existing file still holds "old".
  std::ifstream in(mFolder.mFolder + "/mine.vlx");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "old");
}

TEST(X11FileDialogQuestion, NamesTheWholePathInLinesTheBoxCanShow)
{
  const std::string shortPath = "/home/u/.local/share/Velmora3/mine.vlx";
  EXPECT_EQ(CX11FileDialog::ReplaceQuestion(shortPath), shortPath + "\nalready exists. Do you want to replace it?");
  // The long path is wrapped over lines of at most 48 characters, which join back into the exact
  // path, with the sentence on a line of its own.
  const std::string longPath = "/home/someone/.local/share/Velmora3/fingerprints/2024 sessions/" + std::string(60, 'x') + ".vlx";
  const std::string text = CX11FileDialog::ReplaceQuestion(longPath);
  std::istringstream lines(text);
  std::string line, joined, last;
  // Each line is held back one step, so the last one, the sentence, is checked on its own.
  while (std::getline(lines, line))
  {
    if (!last.empty())
    {
      EXPECT_LE(last.size(), 48u);
      joined += last;
    }
    last = line;
  }
  EXPECT_EQ(joined, longPath);
  EXPECT_EQ(last, "already exists. Do you want to replace it?");
}

// The desktop portal first (a stub on a bus of the test's own), the chooser
// programs when it cannot serve.
class X11FileDialogPortalTest : public X11FileDialogTest
{
protected:
  // With a portal set, the dialog tries it before any chooser program.
  X11FileDialogPortalTest() { mDialog.SetPortal(&mPortal); }
  // Checked in `SetUp`, because a constructor cannot use `ASSERT`.
  void SetUp() override { ASSERT_TRUE(mBus.Ready()) << "dbus-daemon or the stub portal did not start"; }
  // Each 10 ms turn waits on both the pipe and the portal connection; `Process` and `Poll` run on
  // every turn, and `ms / 10` turns at most.
  void Turn(int ms = 5000)
  {
    for (int i = 0; i < ms / 10 && !mAnswer.mAnswered; ++i)
    {
      pollfd p[2] = {{mWatched, POLLIN, 0}, {mPortal.GetFileDescriptor(), POLLIN, 0}};
      poll(p, 2, 10);
      mPortal.Process();
      if (p[0].revents & (POLLIN | POLLHUP)) mDialog.OnPipeReadable();
      mDialog.Poll();
    }
  }

  // Declared before `mPortal`, so the private bus is up when the portal connection is created.
  CPrivateSessionBus mBus{true};
  CDesktopPortal mPortal{nullptr};
};

// Only a portal that does not take the call (an error reply) hands on to the
// chooser; a portal dialog that ended without a choice, by Cancel (response
// 1) or by Escape or its close button (response 2), is a cancel.
TEST_F(X11FileDialogPortalTest, ThePortalComesFirstAndOnlyACallItDoesNotTakeHandsOnToTheChooser)
{
  struct SCase
  {
    const char* mPortalAnswer;
    const char* mFile;
    bool mChooserRuns;
  };
  // The file URI is decoded ("%20" becomes a blank); cancel and fail end empty with no chooser;
  // only the error reply falls back to zenity; a non-file URI gives an empty answer.
  const SCase cases[] = {
    {"uri file:///music/new%20mix.wav", "/music/new mix.wav", false},
    {"cancel", "", false},
    {"fail", "", false},
    {"error", "/z/from zenity.wav", true},
    {"uri https://example.org/a.wav", "", false}, // not a local file: no answer to use
  };
  for (const SCase& c : cases)
  {
    // Removed in each case so that `Args()` shows whether this case started a chooser.
    std::filesystem::remove(mStubs.mFolder + "/args.txt");
    mStubs.Add("zenity", "echo '/z/from zenity.wav'");
    mBus.SetAnswer(c.mPortalAnswer);
    mAnswer = {};
    Prompt("/music", 0, "wav aiff");
    // The portal request is open right after the prompt, and nothing is answered inside the call.
    EXPECT_TRUE(mDialog.IsPortalOpen()) << c.mPortalAnswer;
    EXPECT_FALSE(mAnswer.mAnswered) << c.mPortalAnswer;
    Turn();
    ASSERT_TRUE(mAnswer.mAnswered) << c.mPortalAnswer;
    EXPECT_EQ(mAnswer.mFile, c.mFile) << c.mPortalAnswer;
    EXPECT_EQ(!mStubs.Args().empty(), c.mChooserRuns) << c.mPortalAnswer;
    EXPECT_FALSE(mDialog.IsOpen()) << c.mPortalAnswer;
  }
  // No case shows the user a message.
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(X11FileDialogPortalTest, ThePortalIsGivenTheAnyCaseFilterUnderItsReadableName)
{
  mBus.SetAnswer("uri file:///music/TAKE01.WAV");
  Prompt("/music", 0, "vlx wav aiff");
  Turn();
  EXPECT_EQ(mAnswer.mFile, "/music/TAKE01.WAV");
  // Exactly one call was recorded for this open prompt.
  const std::vector<std::string> calls = mBus.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // A filter is its readable name followed by the patterns, each tagged 0, the portal's mark for a
  // glob.
  const std::string filter =
    "[\"*.vlx *.wav *.aiff\", [[0, \"*.[vV][lL][xX]\"], [0, \"*.[wW][aA][vV]\"], [0, \"*.[aA][iI][fF][fF]\"]]]";
  EXPECT_NE(calls[0].find("\"filters\": [" + filter + "]"), std::string::npos) << calls[0];
  // The same filter is also passed as the current filter, so it is the one selected.
  EXPECT_NE(calls[0].find("\"current_filter\": " + filter), std::string::npos) << calls[0];
}

TEST_F(X11FileDialogPortalTest, CancellingClosesThePortalsRequest)
{
  // The stub holds its answer back, so the request is still open when it is cancelled.
  mBus.SetAnswer("hold file:///music/late.wav");
  Prompt("/music", 1, "ref");
  ASSERT_TRUE(mDialog.IsPortalOpen());
  // About 300 ms of processing, so the SaveFile call reaches the stub before `Cancel`.
  for (int i = 0; i < 30; ++i)
  {
    poll(nullptr, 0, 10);
    mPortal.Process();
  }
  mDialog.Cancel();
  EXPECT_FALSE(mDialog.IsOpen());
  // The late answer that comes after Close must not reach the completion.
  Turn(400); // the stub's late answer comes 100 ms after Close
  EXPECT_FALSE(mAnswer.mAnswered);
  const std::vector<std::string> calls = mBus.Calls();
  // A save prompt calls SaveFile, and cancelling adds a Close for that request.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find("\"method\": \"SaveFile\""), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find("\"method\": \"Close\""), std::string::npos) << calls[1];
}

} // namespace
