/*
 * Tests the URL openers. IsOpenableURL filters addresses. XdgUrlOpener must start a program with
 * the address as one argument and hand it no stray descriptors. CDesktopUrlOpener tries the
 * desktop portal first, then its fallback opener, then a message. Portal cases run on a private
 * session bus whose stub answers with a delay, so the tests pump CDesktopPortal::Process in
 * polling loops before reading the calls the bus recorded. The lambda given last to each opener
 * reports whether a connection exists, and web addresses need one.
 */
#include "framework/os/UrlOpener.h"

#include "EnvGuard.h"
#include "TempFolder.h"
#include "framework/os/DesktopPortal.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <optional>
#include <poll.h>
#include <thread>

namespace
{
TEST(UrlOpener, AcceptsOnlyPlainAddresses)
{
  // Accepted: http and https, file URLs and absolute paths. Rejected: the empty string, text
  // beginning with '-' that a program could read as an option, other schemes, relative paths, and
  // strings holding a newline or DEL.
  const std::pair<const char*, bool> cases[] = {
    {"https://example.org/check?product=Velmora3&version=3.0.19", true},
    {"http://example.org", true},
    {"file:///home/u/.local/share/Velmora3/Velmora3 manual.pdf", true},
    {"/home/u/.local/share/Velmora3", true},
    {"", false},
    {"--help", false},
    {"-x http://a", false},
    {"javascript:alert(1)", false},
    {"relative/path", false},
    {"http://a\nb", false},
    {"http://a\x7f", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(IsOpenableURL(url), ok) << url;
}

// Writes a stand-in for xdg-open that records its arguments one per line.
std::string MakeRecorder(const std::string& folder)
{
  const std::string script = folder + "/opener";
  std::ofstream out(script);
  // The script first lists its own open descriptors into fds. It then writes each argument on its
  // own line to args.tmp and renames that file to args, so WaitForFile never reads a half-written
  // args.
  out << "#!/bin/sh\nls /proc/$$/fd > \"" << folder << "/fds\"\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << folder << "/args.tmp\"\n"
      << "mv \"" << folder << "/args.tmp\" \"" << folder << "/args\"\n";
  out.close();
  chmod(script.c_str(), 0755);
  return script;
}

std::string WaitForFile(const std::string& path)
{
  // Tries up to 500 times, 10 ms apart, which is about five seconds. It returns "(timeout)"
  // instead of failing, so a launch that never happened shows up as a mismatch in the expectation.
  for (int i = 0; i < 500; ++i)
  {
    std::ifstream in(path);
    if (in)
    {
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(timeout)";
}

TEST(UrlOpener, PassesTheAddressAsOneArgumentWithoutAShell)
{
  TempFolder temp;
  XdgUrlOpener opener([] { return true; }, MakeRecorder(temp.Path()));
  // The space, the semicolon, $() and the backticks would split the address or run commands if a
  // shell parsed it. The script must receive it as exactly one unchanged argument.
  const std::string url = "https://example.org/a b;touch " + temp.Path() + "/pwned$(id)`id`";
  ASSERT_TRUE(opener.OpenURL(url));
  EXPECT_EQ(WaitForFile(temp.Path() + "/args"), url + "\n");
  struct stat info;
  EXPECT_NE(::stat((temp.Path() + "/pwned").c_str(), &info), 0);
}

TEST(UrlOpener, HandlerInheritsNoDescriptors)
{
  TempFolder temp;
  const int fd = ::open((temp.Path() + "/held").c_str(), O_CREAT | O_WRONLY, 0600); // no close-on-exec
  ASSERT_GE(fd, 0);
  // Descriptor 57 is copied without close-on-exec. The child has no other reason to hold that
  // number, so finding it in the listing would mean it was inherited.
  ASSERT_EQ(::dup2(fd, 57), 57);
  XdgUrlOpener opener([] { return true; }, MakeRecorder(temp.Path()));
  ASSERT_TRUE(opener.OpenURL("https://example.org"));
  // The script writes fds before it creates args, so once args exists, fds is complete.
  WaitForFile(temp.Path() + "/args");
  const std::string fds = WaitForFile(temp.Path() + "/fds");
  ::close(57);
  ::close(fd);
  EXPECT_EQ(fds.find("57\n"), std::string::npos) << fds;
  // Descriptor 1 must still appear. This shows the listing was taken and that its missing 57 is
  // not just an empty result.
  EXPECT_NE(fds.find("1\n"), std::string::npos) << fds;
}

TEST(UrlOpener, WebAddressesNeedAConnectionFilesDoNot)
{
  TempFolder temp;
  // The connection predicate answers false. The web address is refused, while the file URL still
  // opens and reaches the program.
  XdgUrlOpener opener([] { return false; }, MakeRecorder(temp.Path()));
  EXPECT_FALSE(opener.OpenURL("https://example.org"));
  ASSERT_TRUE(opener.OpenURL("file:///tmp/manual.pdf"));
  EXPECT_EQ(WaitForFile(temp.Path() + "/args"), "file:///tmp/manual.pdf\n");
}

TEST(UrlOpener, MissingProgramFails)
{
  // A program path that does not exist must make OpenURL report failure.
  XdgUrlOpener opener([] { return true; }, "/nonexistent/xdg-open");
  EXPECT_FALSE(opener.OpenURL("https://example.org"));
}

// The fallback the desktop opener hands on to, recording what it is given.
struct SFallbackOpener : IUrlOpener
{
  // Records every address it is given and answers mResult, so a case can make the fallback fail as
  // well.
  bool OpenURL(const std::string& url) override
  {
    mUrls.push_back(url);
    return mResult;
  }
  std::vector<std::string> mUrls;
  bool mResult = true;
};

// Pages and files through the portal (a stub on a bus of the test's own),
// xdg-open when it cannot, a message with the address when nothing can; a
// local file that is not there starts nothing and is named as not found.
TEST(DesktopUrlOpener, ThePortalFirstThenTheFallbackThenAMessage)
{
  TempFolder temp;
  const std::string manual = temp.Path() + "/Velmora3 manual.pdf";
  std::ofstream(manual) << "%PDF";
  const std::string manualURL = "file://" + temp.Path() + "/Velmora3%20manual.pdf";
  const std::string page = "https://example.org/products/velmora#Changelog";
  const std::string absent = temp.Path() + "/absent.pdf";
  // Keeps the absent path within one 48-character message line, so absentText can be compared
  // whole without any wrapping.
  ASSERT_LE(absent.size(), 48u) << "the path fits on one line of the message";
  const std::string absentText = "The file or folder was not found.\nIt was looked for at\n" + absent;
  struct SCase
  {
    const char* mWhy;
    bool mBus;
    const char* mPortalAnswer;
    bool mFallbackWorks;
    std::string mUrl;
    const char* mPortalCall; // what the portal is asked, or null
    bool mFallbackCalled;
    std::string mMessage; // empty: none
    bool mOpened = true;
  };
  // Columns: why, whether the bus offers the portal, the stub's answer, whether the fallback
  // succeeds, the address, a fragment the one portal call must contain (null for no call), whether
  // the fallback is called, the expected message, and OpenURL's result. "cancel" and "fail" are
  // dialogs the user ended and fall back to nothing. Only "error" falls back. A missing local file
  // is reported without asking the portal or the fallback.
  const SCase cases[] = {
    {"page by the portal", true, "done", true, page, "\"method\": \"OpenURI\"", false, ""},
    {"manual by the portal, as a descriptor", true, "done", true, manualURL, "\"path\": \"", false, ""},
    {"folder by the portal", true, "done", true, "file://" + temp.Path(), "\"path\": \"", false, ""},
    {"the user dismissed the portal's choice", true, "cancel", true, page, "OpenURI", false, ""},
    {"the user closed \"Open With\" otherwise (Escape, response 2)", true, "fail", true, page, "OpenURI", false,
     ""},
    {"the user closed \"Open With\" for the manual", true, "fail", true, manualURL, "OpenURI.OpenFile", false, ""},
    {"the portal refused", true, "error", true, manualURL, "OpenURI.OpenFile", true, ""},
    {"no portal service", false, "", true, page, nullptr, true, ""},
    {"nothing works", false, "", false, manualURL, nullptr, true, CDesktopUrlOpener::NotOpenedText(manualURL)},
    {"a file that is not there", true, "done", true, "file://" + absent, nullptr, false, absentText, false},
    {"a path that is not there", true, "done", true, absent, nullptr, false, absentText, false},
    {"not there, without a portal", false, "", true, absent, nullptr, false, absentText, false},
  };
  for (const SCase& c : cases)
  {
    // Each case gets a fresh bus, stub answer, portal, fallback and message list, so no call or
    // message carries over from the previous case.
    std::optional<CPrivateSessionBus> bus;
    bus.emplace(c.mBus);
    ASSERT_TRUE(bus->Ready()) << c.mWhy;
    bus->SetAnswer(c.mPortalAnswer);
    CDesktopPortal portal(nullptr);
    SFallbackOpener fallback;
    fallback.mResult = c.mFallbackWorks;
    std::vector<std::string> messages;
    CDesktopUrlOpener opener(&portal, fallback, [&](const std::string& text) { messages.push_back(text); },
                             [] { return true; });
    EXPECT_EQ(opener.OpenURL(c.mUrl), c.mOpened) << c.mWhy;
    // Pumps until the fallback has been called or the expected portal call has reached the bus,
    // for at most 300 rounds of 10 ms. When no portal call is expected the bound is zero, so the
    // loop does not run.
    for (int i = 0; i < 300 && fallback.mUrls.empty() && bus->Calls().size() < (c.mPortalCall ? 1u : 0u); ++i)
    {
      poll(nullptr, 0, 10);
      portal.Process();
    }
    // The further 200 ms lets the delayed stub answer arrive and be processed, so a fallback or
    // message caused by that answer is seen before the checks.
    for (int i = 0; i < 20; ++i) // the stub answers after 50 ms
    {
      poll(nullptr, 0, 10);
      portal.Process();
    }
    const std::vector<std::string> calls = bus->Calls();
    if (c.mPortalCall)
    {
      // There must be exactly one portal call, and it must name the expected method or carry the
      // file's path.
      ASSERT_EQ(calls.size(), 1u) << c.mWhy;
      EXPECT_NE(calls[0].find(c.mPortalCall), std::string::npos) << c.mWhy << ": " << calls[0];
    }
    else
      EXPECT_TRUE(calls.empty()) << c.mWhy;
    EXPECT_EQ(fallback.mUrls, c.mFallbackCalled ? std::vector<std::string>{c.mUrl} : std::vector<std::string>{})
      << c.mWhy;
    EXPECT_EQ(messages, c.mMessage.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mMessage})
      << c.mWhy;
  }
  // The message for a short address must contain that address unbroken.
  EXPECT_NE(CDesktopUrlOpener::NotOpenedText(page).find(page), std::string::npos) << "the message names the address";
}

// The editor's own pair: the portal, and xdg-open as the program found on
// PATH (a stand-in that records being run). A portal dialog the user ended,
// by Cancel (response 1) or by Escape or its close button (response 2),
// starts no xdg-open and shows no message; only a call the portal does not
// take (an error reply) does start it.
TEST(DesktopUrlOpener, AnEndedPortalDialogStartsNoXdgOpen)
{
  TempFolder temp;
  const std::string manual = temp.Path() + "/Velmora3 manual.pdf";
  std::ofstream(manual) << "%PDF";
  const std::string bin = temp.Path() + "/bin";
  std::filesystem::create_directories(bin);
  // The script appends its first argument to ran, so each start adds one line and a second start
  // would show as an extra line.
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << temp.Path() << "/ran'\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  const char* path = std::getenv("PATH");
  // Puts the recording xdg-open first on PATH, where XdgUrlOpener, built without a program path,
  // must find it. When PATH is unset, a default list follows the folder. EnvGuard restores PATH
  // when the test ends.
  const EnvGuard onPath("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
  const std::string page = "https://example.org/products/velmora#Changelog";
  struct SCase
  {
    const char* mPortalAnswer;
    std::string mUrl;
    bool mXdgOpenRuns;
  };
  const SCase cases[] = {
    {"cancel", page, false},   {"fail", page, false},   {"error", page, true},
    {"cancel", manual, false}, {"fail", manual, false}, {"error", manual, true},
    {"fail", temp.Path(), false},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(std::string(c.mPortalAnswer) + " for " + c.mUrl);
    // ran is removed before each case, so if it exists afterwards, the start came from this case
    // alone.
    std::filesystem::remove(temp.Path() + "/ran");
    CPrivateSessionBus bus(true);
    ASSERT_TRUE(bus.Ready());
    bus.SetAnswer(c.mPortalAnswer);
    CDesktopPortal portal(nullptr);
    XdgUrlOpener xdgOpen([] { return true; });
    std::vector<std::string> messages;
    CDesktopUrlOpener opener(&portal, xdgOpen, [&](const std::string& text) { messages.push_back(text); },
                             [] { return true; });
    EXPECT_TRUE(opener.OpenURL(c.mUrl));
    // The stub answers after 50 ms; a started xdg-open writes soon after.
    for (int i = 0; i < 50; ++i)
    {
      poll(nullptr, 0, 10);
      portal.Process();
    }
    if (c.mXdgOpenRuns)
      EXPECT_EQ(WaitForFile(temp.Path() + "/ran"), c.mUrl + "\n");
    else
    {
      // Waits a further 200 ms after the 500 ms of pumping, so a late start would have had time to
      // write ran.
      poll(nullptr, 0, 200);
      EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/ran"));
    }
    // Whatever the answer, each case reaches the portal exactly once and shows no message.
    EXPECT_EQ(bus.Calls().size(), 1u);
    EXPECT_TRUE(messages.empty());
  }
}

TEST(DesktopUrlOpener, OfflineWebAddressesOpenNothingAndSayNothing)
{
  CPrivateSessionBus bus(true);
  ASSERT_TRUE(bus.Ready());
  CDesktopPortal portal(nullptr);
  SFallbackOpener fallback;
  std::vector<std::string> messages;
  CDesktopUrlOpener opener(&portal, fallback, [&](const std::string& text) { messages.push_back(text); },
                           [] { return false; });
  EXPECT_FALSE(opener.OpenURL("https://example.org"));
  // "-x" is not an openable address. Like the offline web address, it reaches neither the portal
  // nor the fallback, and it produces no message.
  EXPECT_FALSE(opener.OpenURL("-x"));
  for (int i = 0; i < 10; ++i)
  {
    poll(nullptr, 0, 10);
    portal.Process();
  }
  EXPECT_TRUE(bus.Calls().empty());
  EXPECT_TRUE(fallback.mUrls.empty());
  EXPECT_TRUE(messages.empty());
}

// The drawn box wraps at blanks only: the address or path comes in lines
// short enough for it, broken after its separators, and nothing of it is lost.
TEST(DesktopUrlOpener, TheMessageBreaksALongAddressIntoLines)
{
  const std::string cases[] = {
    "https://www.norvexa.com/productversioncheck?product=Velmora3&version=3.0.19",
    "file:///home/someone/.local/share/Velmora3/Velmora3%20manual.pdf",
    "https://example.org/" + std::string(120, 'x'),
    "https://example.org",
    "/home/someone/.local/share/Velmora3/Velmora3 manual.pdf",
    "/" + std::string(100, 'y') + "/Velmora3",
  };
  // Both texts wrap the same way. After the heading lines, every line holds at most 48 characters,
  // and the lines joined without separators give back the address exactly. So breaks neither add
  // characters nor lose any.
  for (const bool notFound : {false, true})
    for (const std::string& url : cases)
    {
      const std::string text = notFound ? CDesktopUrlOpener::NotFoundText("The manual", url)
                                        : CDesktopUrlOpener::NotOpenedText(url);
      std::istringstream lines(text);
      std::string line, joined;
      std::getline(lines, line);
      EXPECT_EQ(line, notFound ? "The manual was not found." : "No application could be started to open");
      if (notFound)
      {
        std::getline(lines, line);
        EXPECT_EQ(line, "It was looked for at");
      }
      while (std::getline(lines, line))
      {
        EXPECT_LE(line.size(), 48u) << url;
        joined += line;
      }
      EXPECT_EQ(joined, url);
    }
  const std::string text = CDesktopUrlOpener::NotOpenedText(cases[0]);
  // A long address breaks right after its '?' separator, and the query starts the next line.
  EXPECT_NE(text.find("\nhttps://www.norvexa.com/productversioncheck?\nproduct="), std::string::npos) << text;
}
} // namespace
