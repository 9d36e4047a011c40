// The desktop portal client against a stub portal on a private session bus
// (tests/support/stub_portal.py), turned the way a run loop would turn it.
#include "framework/os/DesktopPortal.h"
#include "framework/os/UrlOpener.h"

#include "EnvGuard.h"
#include "TempFolder.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using EAnswer = CDesktopPortal::EAnswer;
using Clock = std::chrono::steady_clock;

struct SAnswer
{
  bool mAnswered = false;
  EAnswer mAnswer = EAnswer::kUnavailable;
  std::vector<std::string> mUris;
};

// What the portal is asked for one of the editor's load selectors.
const CDesktopPortal::SFilter kLoadFilter{"*.vlx *.wav *.aiff", {"*.vlx", "*.wav", "*.aiff"}};

// Turns `portal` as a host without a run loop of its own would (Process,
// then a pause of `pauseMs`) until `answer` came or 5 s after `start`.
void ProcessUntilAnswered(CDesktopPortal& portal, const SAnswer& answer, Clock::time_point start, int pauseMs)
{
  while (!answer.mAnswered && Clock::now() - start < std::chrono::seconds(5))
  {
    portal.Process();
    poll(nullptr, 0, pauseMs);
  }
}

class DesktopPortalTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(mBus.Ready()) << "dbus-daemon or the stub portal did not start"; }

  CDesktopPortal::Completion Record(SAnswer& answer)
  {
    return [&answer](EAnswer a, const std::vector<std::string>& uris) { answer = {true, a, uris}; };
  }
  // The run loop: the watched descriptor when readable, and a 10 ms timer.
  void Turn(int ms, const std::function<bool()>& done = nullptr)
  {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && !(done && done()))
    {
      pollfd p{mWatched, POLLIN, 0};
      poll(&p, 1, 10);
      mPortal.Process();
    }
  }
  bool CallsContain(const std::string& text) const
  {
    for (const std::string& line : mBus.Calls())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  CPrivateSessionBus mBus{true};
  int mWatched = -1;
  CDesktopPortal mPortal{[this](int fd, bool watch) { mWatched = watch ? fd : -1; }};
};

TEST(DesktopPortalNames, ParentWindowsAndFileAddresses)
{
  EXPECT_EQ(CDesktopPortal::ParentWindowId(0x3a00007), "x11:3a00007");
  EXPECT_EQ(CDesktopPortal::ParentWindowId(0), "");
  const std::pair<const char*, const char*> cases[] = {
    {"file:///home/u/take%201.vlx", "/home/u/take 1.vlx"},
    {"file://localhost/a/b.ref", "/a/b.ref"},
    {"file:///m%C3%BCsik/%25.wav", "/m\xC3\xBCsik/%.wav"},
    {"file://server/a.vlx", ""},
    {"https://example.org/a.vlx", ""},
    {"file:///a%2", ""},
    {"file:///a%zz", ""},
    {"file:///a%00b", ""},
    {"file:///a.vlx?x=1", ""},
    {"", ""},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(CDesktopPortal::PathFromFileURI(uri), path) << uri;
}

TEST_F(DesktopPortalTest, AChosenFileArrivesWithTheResponseThroughTheWatchedConnection)
{
  mBus.SetAnswer("uri file:///data/takes/mix%20one.vlx");
  mPortal.SetParentWindow(0x5e00012);
  SAnswer answer;
  const uint64_t id = mPortal.ChooseFile(0, "Open File", kLoadFilter, "/data/start", Record(answer));
  ASSERT_NE(id, 0u);
  EXPECT_GE(mWatched, 0) << "the bus connection is handed to the run loop";
  EXPECT_FALSE(answer.mAnswered) << "nothing is waited for inside the call";
  Turn(5000, [&] { return answer.mAnswered; });
  ASSERT_TRUE(answer.mAnswered);
  EXPECT_EQ(answer.mAnswer, EAnswer::kDone);
  EXPECT_EQ(answer.mUris, std::vector<std::string>{"file:///data/takes/mix%20one.vlx"});
  EXPECT_FALSE(mPortal.IsPending(id));

  const std::vector<std::string> calls = mBus.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string& call = calls[0];
  EXPECT_NE(call.find("\"method\": \"OpenFile\""), std::string::npos) << call;
  EXPECT_NE(call.find("\"parent\": \"x11:5e00012\""), std::string::npos) << call;
  EXPECT_NE(call.find("\"filters\": [[\"*.vlx *.wav *.aiff\", [[0, \"*.vlx\"], [0, \"*.wav\"], [0, \"*.aiff\"]]]]"),
            std::string::npos)
    << call;
  EXPECT_NE(
    call.find("\"current_filter\": [\"*.vlx *.wav *.aiff\", [[0, \"*.vlx\"], [0, \"*.wav\"], [0, \"*.aiff\"]]]"),
    std::string::npos)
    << call;
  EXPECT_NE(call.find("\"current_folder\": \"/data/start\""), std::string::npos) << call;
  EXPECT_NE(call.find("\"modal\": true"), std::string::npos) << call;
}

TEST_F(DesktopPortalTest, SavingAsksSaveFileWithItsOneFilter)
{
  mBus.SetAnswer("uri file:///data/curve.ref");
  SAnswer answer;
  ASSERT_NE(mPortal.ChooseFile(1, "Save File", {"*.ref", {"*.ref"}}, "", Record(answer)), 0u);
  Turn(5000, [&] { return answer.mAnswered; });
  EXPECT_EQ(answer.mAnswer, EAnswer::kDone);
  ASSERT_EQ(mBus.Calls().size(), 1u);
  const std::string call = mBus.Calls()[0];
  EXPECT_NE(call.find("\"method\": \"SaveFile\""), std::string::npos) << call;
  EXPECT_NE(call.find("\"filters\": [[\"*.ref\", [[0, \"*.ref\"]]]]"), std::string::npos) << call;
  EXPECT_EQ(call.find("current_folder"), std::string::npos) << "no folder, no key: " << call;
}

// A response other than 0 is a dialog that ended without doing anything:
// the user's Cancel (1), or Escape and the title bar's close button, which
// GTK's portal answers with 2. Only a call the portal does not take (an error
// reply) hands on to another way. Alike for the chooser and for OpenURI's
// OpenURI and OpenFile ("Open With…").
TEST_F(DesktopPortalTest, AResponseOtherThanAChoiceEndsTheDialogOnlyAnErrorHandsOn)
{
  TempFolder folder;
  const std::string manual = folder.Path() + "/manual.pdf";
  std::ofstream(manual) << "%PDF";
  const std::pair<const char*, EAnswer> answers[] = {
    {"cancel", EAnswer::kCancelled}, // response 1: Cancel
    {"fail", EAnswer::kCancelled},   // response 2: Escape, the close button
    {"error", EAnswer::kUnavailable}, // an error reply to the call
  };
  const std::pair<const char*, std::function<uint64_t(CDesktopPortal&, CDesktopPortal::Completion)>> calls[] = {
    {"FileChooser.OpenFile",
     [](CDesktopPortal& p, CDesktopPortal::Completion done) {
       return p.ChooseFile(0, "Open File", kLoadFilter, "/data", std::move(done));
     }},
    {"FileChooser.SaveFile",
     [](CDesktopPortal& p, CDesktopPortal::Completion done) {
       return p.ChooseFile(1, "Save File", {"*.ref", {"*.ref"}}, "/data", std::move(done));
     }},
    {"OpenURI.OpenURI",
     [](CDesktopPortal& p, CDesktopPortal::Completion done) {
       return p.OpenURI("https://example.org/products/velmora#Changelog", std::move(done));
     }},
    {"OpenURI.OpenFile",
     [&](CDesktopPortal& p, CDesktopPortal::Completion done) { return p.OpenFile(manual, std::move(done)); }},
  };
  for (const auto& [stub, expected] : answers)
    for (const auto& [method, call] : calls)
    {
      SCOPED_TRACE(std::string(stub) + " to " + method);
      mBus.SetAnswer(stub);
      SAnswer answer;
      ASSERT_NE(call(mPortal, Record(answer)), 0u);
      Turn(5000, [&] { return answer.mAnswered; });
      ASSERT_TRUE(answer.mAnswered);
      EXPECT_EQ(answer.mAnswer, expected);
      EXPECT_TRUE(answer.mUris.empty());
    }
}

// Closed at once (before the portal has replied with the request's handle)
// and closed while the dialog is up: either way the portal is asked to close
// the request, and its late answer reaches nothing.
TEST_F(DesktopPortalTest, ClosingSendsCloseAndALateAnswerReachesNothing)
{
  for (const bool early : {true, false})
  {
    mBus.SetAnswer("hold file:///data/late.vlx");
    SAnswer answer;
    const uint64_t id = mPortal.ChooseFile(0, "Open File", kLoadFilter, "/data", Record(answer));
    ASSERT_NE(id, 0u);
    if (!early)
      Turn(300);
    mPortal.Close(id);
    EXPECT_FALSE(mPortal.IsPending(id));
    // This request's Close: its handle ends with its token.
    const std::string close = "\"method\": \"Close\", \"path\": \"/org/freedesktop/portal/desktop/request/";
    const std::string token = "/velmora" + std::to_string(id) + "\"}";
    auto closed = [&] {
      for (const std::string& line : mBus.Calls())
        if (line.find(close) != std::string::npos && line.find(token) != std::string::npos) return true;
      return false;
    };
    Turn(1000, closed);
    Turn(300); // the stub answers 100 ms after Close all the same
    EXPECT_TRUE(closed()) << "early " << early;
    EXPECT_FALSE(answer.mAnswered) << "early " << early;
  }
}

TEST_F(DesktopPortalTest, PagesGoToOpenURIAndLocalFilesAsADescriptor)
{
  mBus.SetAnswer("done");
  TempFolder folder;
  const std::string manual = folder.Path() + "/Velmora3 manual.pdf";
  std::ofstream(manual) << "%PDF";
  SAnswer page, file, missing;
  ASSERT_NE(mPortal.OpenURI("https://example.org/products/velmora#Changelog", Record(page)), 0u);
  ASSERT_NE(mPortal.OpenFile(manual, Record(file)), 0u);
  EXPECT_EQ(mPortal.OpenFile(folder.Path() + "/absent.pdf", Record(missing)), 0u);
  Turn(5000, [&] { return page.mAnswered && file.mAnswered; });
  EXPECT_EQ(page.mAnswer, EAnswer::kDone);
  EXPECT_EQ(file.mAnswer, EAnswer::kDone);
  EXPECT_FALSE(missing.mAnswered);
  EXPECT_TRUE(CallsContain(
    "\"method\": \"OpenURI\", \"parent\": \"\", \"uri\": \"https://example.org/products/velmora#Changelog\""));
  EXPECT_TRUE(CallsContain("\"method\": \"OpenURI.OpenFile\", \"parent\": \"\", \"path\": \"" + manual + "\""));
}

// A bus without a portal service answers the call with an error at once.
TEST(DesktopPortalWithoutPortal, ABusWithoutThePortalHandsOnAtOnce)
{
  CPrivateSessionBus bus(false);
  ASSERT_TRUE(bus.Ready());
  CDesktopPortal portal(nullptr);
  SAnswer answer;
  const auto start = Clock::now();
  ASSERT_NE(portal.ChooseFile(0, "Open File", kLoadFilter, "/data",
                              [&](EAnswer a, const std::vector<std::string>&) { answer = {true, a, {}}; }),
            0u);
  ProcessUntilAnswered(portal, answer, start, 5);
  ASSERT_TRUE(answer.mAnswered);
  EXPECT_EQ(answer.mAnswer, EAnswer::kUnavailable);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

// No session bus: no bus address, or one whose socket does not exist. The
// request is refused inside the call, without waiting.
TEST(DesktopPortalWithoutBus, NoBusRefusesInsideTheCall)
{
  TempFolder runtime;
  EnvGuard address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  EnvGuard runtimeDir("XDG_RUNTIME_DIR", runtime.Path().c_str()); // with no "bus" socket in it
  const std::optional<std::string> cases[] = {std::nullopt, "unix:path=" + runtime.Path() + "/no-bus"};
  for (const auto& value : cases)
  {
    address.Set(value ? value->c_str() : nullptr);
    CDesktopPortal portal(nullptr);
    bool answered = false;
    const auto start = Clock::now();
    EXPECT_EQ(portal.ChooseFile(0, "Open File", kLoadFilter, "/data",
                                [&](EAnswer, const std::vector<std::string>&) { answered = true; }),
              0u);
    EXPECT_EQ(portal.OpenURI("https://example.org", nullptr), 0u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(portal.GetFileDescriptor(), -1);
    portal.Process();
    EXPECT_FALSE(answered);
  }
}


// A bus that takes the connection but never answers (a socket nobody
// accepts on): the request gives up after the reply timeout and the
// connection is dropped, so the caller's next way is not held for long.
TEST(DesktopPortalWithoutBus, ABusThatNeverAnswersGivesUpAfterTheReplyTimeout)
{
  TempFolder folder;
  const std::string socketPath = folder.Path() + "/mute-bus";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const EnvGuard busAddress("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str());

  CDesktopPortal portal(nullptr);
  portal.SetReplyTimeout(std::chrono::milliseconds(200));
  SAnswer answer;
  const auto start = Clock::now();
  ASSERT_NE(portal.ChooseFile(0, "Open File", kLoadFilter, "/data",
                              [&](EAnswer a, const std::vector<std::string>&) { answer = {true, a, {}}; }),
            0u);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100)) << "connecting does not wait";
  ProcessUntilAnswered(portal, answer, start, 10);
  EXPECT_TRUE(answer.mAnswered);
  EXPECT_EQ(answer.mAnswer, EAnswer::kUnavailable);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(portal.GetFileDescriptor(), -1) << "the dead connection is let go";
  close(listener);
}

} // namespace
