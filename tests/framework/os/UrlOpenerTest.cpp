#include "framework/os/UrlOpener.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace
{
TEST(UrlOpener, AcceptsOnlyPlainAddresses)
{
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
  out << "#!/bin/sh\nls /proc/$$/fd > \"" << folder << "/fds\"\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << folder << "/args.tmp\"\n"
      << "mv \"" << folder << "/args.tmp\" \"" << folder << "/args\"\n";
  out.close();
  chmod(script.c_str(), 0755);
  return script;
}

std::string WaitForFile(const std::string& path)
{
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
  ASSERT_EQ(::dup2(fd, 57), 57);
  XdgUrlOpener opener([] { return true; }, MakeRecorder(temp.Path()));
  ASSERT_TRUE(opener.OpenURL("https://example.org"));
  WaitForFile(temp.Path() + "/args");
  const std::string fds = WaitForFile(temp.Path() + "/fds");
  ::close(57);
  ::close(fd);
  EXPECT_EQ(fds.find("57\n"), std::string::npos) << fds;
  EXPECT_NE(fds.find("1\n"), std::string::npos) << fds;
}

TEST(UrlOpener, WebAddressesNeedAConnectionFilesDoNot)
{
  TempFolder temp;
  XdgUrlOpener opener([] { return false; }, MakeRecorder(temp.Path()));
  EXPECT_FALSE(opener.OpenURL("https://example.org"));
  ASSERT_TRUE(opener.OpenURL("file:///tmp/manual.pdf"));
  EXPECT_EQ(WaitForFile(temp.Path() + "/args"), "file:///tmp/manual.pdf\n");
}

TEST(UrlOpener, MissingProgramFails)
{
  XdgUrlOpener opener([] { return true; }, "/nonexistent/xdg-open");
  EXPECT_FALSE(opener.OpenURL("https://example.org"));
}
} // namespace
