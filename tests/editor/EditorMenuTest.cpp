// The plug-in menu, the about box, the update check and the file road, on the
// real editor of a Velmora3 object, through the recording URL opener and the
// recording file dialog.
#include "editor/AboutBox.h"
#include "editor/EditorControls.h"
#include "editor/FileUri.h"
#include "editor/IBInfoMenuNX.h"
#include "framework/graphics/IOverlays.h"
#include "plugin/HostId.h"
#include "plugin/Velmora3FilesFixture.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
// Expected addresses. The version check carries the product and version as query parameters.
const char* const kChangelog = "https://www.norvexa.com/products/velmora#Changelog";
const char* const kVersionCheck = "https://www.norvexa.com/productversioncheck?product=Velmora3&version=3.0.19";

// The menu button control, found by its tag and cast to the menu type whose members the tests
// read.
IBInfoMenuNX& Menu(SEditorPlug& p)
{
  return *dynamic_cast<IBInfoMenuNX*>(p.mG->GetControlWithTag(kMenuControlTag));
}

// Clicks the menu button at (36, 55) and requires the popup to be open.
void OpenMenu(SEditorPlug& p)
{
  p.Click(36, 55);
  ASSERT_TRUE(p.mG->IsPopupMenuOpen());
}

// Chooses entry `item` of the open menu (with `subItem` of its submenu).
void Choose(SEditorPlug& p, int item, int subItem = -1)
{
  // Top-level entries lie in panel 0. Without a submenu, a click at the entry's centre chooses it.
  IPopupMenuControl& popup = *p.mG->GetPopupMenuControl();
  const IRECT r = popup.GetItemRect(0, item);
  if (subItem < 0)
  {
    p.Click(r.MW(), r.MH());
    return;
  }
  // Hovering the entry opens its submenu as a second panel. The pointer then moves onto the centre
  // of entry subItem in panel 1, and the click lands there.
  p.mG->OnMouseOver(r.MW(), r.MH(), IMouseMod());
  ASSERT_EQ(popup.NPanels(), 2);
  const IRECT s = popup.GetItemRect(1, subItem);
  p.mG->OnMouseOver(s.MW(), s.MH(), IMouseMod());
  p.Click(s.MW(), s.MH());
}

// Flattens a menu into strings: a separator becomes "-", a checked entry gets " [x]" and an entry
// with a submenu " >". The checked tooltips entry therefore reads "Tooltips [x]".
std::vector<std::string> Entries(const IPopupMenu& menu)
{
  std::vector<std::string> out;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    std::string e = item->GetIsSeparator() ? "-" : item->GetText();
    if (item->GetChecked())
      e += " [x]";
    if (item->GetSubmenu())
      e += " >";
    out.push_back(e);
  }
  return out;
}
} // namespace

TEST(EditorMenu, EntriesInTheirOrderWithTheTooltipsMark)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  OpenMenu(p);
  // 18 entries at indices 0 to 17. The separators fix the indices other tests click, such as 10
  // for Tooltips, 15 for the scale submenu and 17 for saving to default.
  const std::vector<std::string> expected = {
    ">> Plugin menu <<", "-", "About ...", "-", "Open manual ...", "Changelog ...", "Check for update ...", "-",
    "Open data folder ...", "-", "Tooltips [x]", "-", "Reset GUI scale", "Set min GUI scale", "-",
    "Fixed GUI Scale >", "-", "Save to default"};
  EXPECT_EQ(Entries(Menu(p).mMenu), expected);
  const IPopupMenu* scales = Menu(p).mMenu.GetItem(15)->GetSubmenu();
  ASSERT_NE(scales, nullptr);
  // Eleven scales in 25% steps from 50% to 300%; index 4 is 150%.
  EXPECT_EQ(Entries(*scales), (std::vector<std::string>{"50%", "75%", "100%", "125%", "150%", "175%", "200%", "225%",
                                                        "250%", "275%", "300%"}));
}

// mTags holds what the choice logs, with the GUI scale parameter filtered out. In mUrls, MANUAL
// and FOLDER are placeholders that the loop turns into the file URIs of the manual and the data
// folder.
struct SMenuCase
{
  const char* mName;
  int mItem;
  int mSubItem;
  std::vector<int> mTags;
  std::vector<std::string> mUrls; // after one idle tick
};

TEST(EditorMenu, EveryEntrysEffect)
{
  // Each case runs on a fresh editor, so one entry's effect can't carry into the next.
  const std::vector<SMenuCase> cases = {
    {"title", 0, -1, {}, {}},
    {"about", 2, -1, {kTagAbout}, {}},
    {"manual", 4, -1, {}, {"MANUAL"}},
    {"changelog", 5, -1, {}, {kChangelog}},
    {"update", 6, -1, {kTagCheckForUpdate}, {kVersionCheck}},
    {"data folder", 8, -1, {}, {"FOLDER"}},
    {"tooltips", 10, -1, {kParamTooltips}, {}},
    {"reset scale", 12, -1, {kTagResetGUIScale}, {}},
    {"min scale", 13, -1, {kTagMinGUIScale}, {}},
    {"150 %", 15, 4, {kTagFixedGUIScale}, {}},
    {"save to default", 17, -1, {kTagSaveDefaultPreset}, {}},
  };
  for (const SMenuCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SEditorPlug p;
    ASSERT_TRUE(p.Open());
    const std::string item = c.mName;
    // Reset starts from scale 2, so the reset has a scale to undo.
    if (item == "reset scale")
      p.mG->Resize(650, 470, 2.0f);
    // The manual must exist for its address to be opened; the missing-manual case is tested
    // separately.
    if (item == "manual")
      std::ofstream(p->mDataFolder + "/Velmora3 manual.pdf") << "%PDF";
    OpenMenu(p);
    // Log and host records are cleared after the menu opens, so only the choice's own effects are
    // compared.
    p->mLog.clear();
    p.mHost.Clear();
    Choose(p, c.mItem, c.mSubItem);
    EXPECT_FALSE(p.mG->IsPopupMenuOpen());
    std::vector<int> logged;
    // kParamGUIScale is dropped from the log before comparing, so its presence or absence never
    // decides a case.
    for (int i : p->mLog)
      if (i != kParamGUIScale)
        logged.push_back(i);
    EXPECT_EQ(logged, c.mTags);
    // Addresses open on the idle tick, not at the click, so the opened list is checked only after
    // Tick.
    p.Tick();
    std::vector<std::string> urls;
    for (const std::string& u : c.mUrls)
      urls.push_back(u == "MANUAL" ? MakeFileURI(p->mDataFolder + "/Velmora3 manual.pdf")
                     : u == "FOLDER" ? MakeFileURI(p->mDataFolder)
                                     : u);
    EXPECT_EQ(p.mUrls.mOpened, urls);

    if (item == "about")
    {
      ASSERT_TRUE(p.mG->IsMessageBoxOpen());
      EXPECT_EQ(p.mG->GetMessageBoxControl()->GetCaption(), "About");
      EXPECT_EQ(p.mG->GetMessageBoxControl()->GetMessageText(), p->AboutText(EditorBuildDate(), EditorBuildTime()));
    }
    if (item == "update")
    {
      // The version check only opens its address: the update flag stays false and no control keeps
      // the mouse captured.
      EXPECT_FALSE(Velmora3::sUpdateAvailable);
      EXPECT_EQ(p.mG->GetMouseCapture(), -1);
    }
    if (item == "tooltips")
    {
      EXPECT_DOUBLE_EQ(p->GetParam(kParamTooltips)->Value(), 0.0);
      EXPECT_FALSE(p.mG->TooltipsEnabled());
      EXPECT_FALSE(p.mHost.ParamInforms().empty()) << "the host learns it";
      // Reopened, the tooltips entry has lost its check mark.
      OpenMenu(p);
      EXPECT_EQ(Entries(Menu(p).mMenu)[10], "Tooltips");
    }
    if (item == "reset scale")
    {
      EXPECT_FLOAT_EQ(p.mG->GetDrawScale(), 1.0f) << "the next tick resizes";
      EXPECT_DOUBLE_EQ(p->GetParam(kParamGUIScale)->Value(), 1.0);
    }
    if (item == "min scale")
    {
      EXPECT_DOUBLE_EQ(p->GetParam(kParamGUIScale)->Value(), 0.5);
    }
    if (item == "150 %")
    {
      // Sub-entry 4 sets the extra parameter to 4, its index, and the scale to 1.5.
      EXPECT_DOUBLE_EQ(VA::ExtraParam(*p.mPlug, 0).Value(), 4.0);
      EXPECT_DOUBLE_EQ(VA::GUIScale(*p.mPlug), 1.5);
      EXPECT_FLOAT_EQ(p.mG->GetDrawScale(), 1.5f) << "the next tick resizes";
      OpenMenu(p);
      EXPECT_EQ(Entries(*Menu(p).mMenu.GetItem(15)->GetSubmenu())[4], "150%") << "no check mark";
    }
    if (item == "save to default")
    {
      // Saving to default creates the format folder.
      EXPECT_TRUE(std::filesystem::exists(p->mFormatFolder));
    }
  }
}

TEST(EditorMenu, DismissingSendsNothing)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  OpenMenu(p);
  p->mLog.clear();
  // Escape closes the menu, then a click far from it at (600, 400) closes it again. Neither logs a
  // tag or opens an address.
  p.mG->OnKeyDown(0, 0, IKeyPress{EVirtualKey::Escape, "", IMouseMod()});
  EXPECT_FALSE(p.mG->IsPopupMenuOpen());
  OpenMenu(p);
  p.Click(600, 400);
  EXPECT_FALSE(p.mG->IsPopupMenuOpen());
  EXPECT_TRUE(p->mLog.empty());
  EXPECT_TRUE(p.mUrls.mOpened.empty());
}

TEST(EditorMenu, RepeatedOpeningKeepsOneSubmenuPerExtraParameter)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  // Five openings, each dismissed with Escape, must leave one submenu, one tag and position 17, so
  // the extra entries are not appended again on each opening.
  for (int i = 0; i < 5; ++i)
  {
    OpenMenu(p);
    p.mG->OnKeyDown(0, 0, IKeyPress{EVirtualKey::Escape, "", IMouseMod()});
  }
  EXPECT_EQ(Menu(p).mExtraParamSubmenus.size(), 1u);
  EXPECT_EQ(Menu(p).mExtraParamSubmenuTags, std::vector<int>{kTagFixedGUIScale});
  EXPECT_EQ(Menu(p).mExtraItemPositions, std::vector<int>{17});
}

// A label list shorter than the tag list: the menu names only the labelled
// entries and never reads past the labels.
TEST(EditorMenu, ExtraEntriesFollowTheShorterList)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  IBInfoMenuNX& menu = Menu(p);
  // Three tags against one label: only the first pair becomes an entry, at position 17, and the
  // menu keeps its usual 18 items.
  menu.mExtraItemTags = {16, 17, 16};
  menu.mExtraItemLabels = {"Save to default"};
  OpenMenu(p);
  EXPECT_EQ(menu.mMenu.NItems(), 18);
  EXPECT_EQ(menu.mExtraItemPositions, std::vector<int>{17});
}

TEST(EditorMenu, FileAddressesOfAFolderWithSpacesHashPercentAndLetters)
{
  SEditorPlug probe;
  const std::string base = probe.mFolder.Path();
  const std::string odd = base + "/My Data #1 100% \xC3\x9C" "n\xC3\xAF";
  std::filesystem::create_directories(odd);
  // XDG_DATA_HOME names a folder with spaces, '#', '%' and multi-byte letters only while the
  // plug-in is constructed. It is restored right after, and the data folder keeps the odd path.
  setenv("XDG_DATA_HOME", odd.c_str(), 1);
  auto plug = std::make_unique<Velmora3>();
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  ASSERT_EQ(plug->mDataFolder, odd + "/Velmora3");
  ASSERT_TRUE(plug->OpenUI());
  IGraphics* g = IGraphics::From(plug->GetUI());
  RecordingUrlOpener urls;
  g->SetUrlOpener(&urls);
  // Opens the menu at its button, then presses and releases at the centre of entry item to choose
  // it.
  auto choose = [&](int item) {
    g->OnMouseDown(36, 55, IMouseMod(true));
    g->OnMouseUp(36, 55, IMouseMod(true));
    const IRECT r = g->GetPopupMenuControl()->GetItemRect(0, item);
    g->OnMouseDown(r.MW(), r.MH(), IMouseMod(true));
    g->OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
  };
  std::ofstream(plug->mDataFolder + "/Velmora3 manual.pdf") << "%PDF";
  choose(4);
  choose(8);
  // Space becomes %20, '#' becomes %23 and '%' becomes %25. Each byte of the multi-byte letters is
  // percent-encoded in upper-case hex.
  const std::string folderURI = "file://" + base + "/My%20Data%20%231%20100%25%20%C3%9Cn%C3%AF/Velmora3";
  // Manual first, then folder, in the order they were chosen.
  EXPECT_EQ(urls.mOpened, (std::vector<std::string>{folderURI + "/Velmora3%20manual.pdf", folderURI}));
  plug->CloseUI();
}

// A missing manual or data folder: the drawn box says which was not found
// and the path where it was looked for; nothing is opened.
TEST(EditorMenu, AMissingManualOrDataFolderIsNamedWithItsPathAndNothingOpens)
{
  struct SCase
  {
    const char* mName;
    int mItem;
    const char* mFirstLine;
    bool mRemoveFolder;
  };
  // The first two cases lack the manual, one of them with the folder removed too; the third
  // removes the data folder itself.
  const SCase cases[] = {
    {"manual", 4, "The manual was not found.", false},
    {"manual without its folder", 4, "The manual was not found.", true},
    {"data folder", 8, "The data folder was not found.", true},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SEditorPlug p;
    ASSERT_TRUE(p.Open());
    const std::string folder = p->mDataFolder;
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    if (c.mRemoveFolder)
      std::filesystem::remove_all(folder);
    // Item 4 looks for the manual inside the folder, item 8 for the folder itself.
    const std::string path = c.mItem == 4 ? folder + "/Velmora3 manual.pdf" : folder;
    ASSERT_FALSE(std::filesystem::exists(path));
    OpenMenu(p);
    Choose(p, c.mItem);
    p.Tick();
    EXPECT_TRUE(p.mUrls.mOpened.empty());
    ASSERT_TRUE(p.mG->IsMessageBoxOpen());
    EXPECT_EQ(p.mG->GetMessageBoxControl()->GetCaption(), "Open");
    // The text: what is missing, then where it was looked for, the path
    // whole when its lines are joined again.
    std::istringstream lines(p.mG->GetMessageBoxControl()->GetMessageText());
    std::string line, joined;
    std::getline(lines, line);
    EXPECT_EQ(line, c.mFirstLine);
    std::getline(lines, line);
    EXPECT_EQ(line, "It was looked for at");
    // The path may be wrapped over several lines. Joining them with nothing in between must give
    // it back, so wrapping neither inserts nor drops characters.
    while (std::getline(lines, line))
      joined += line;
    EXPECT_EQ(joined, path);
  }
}

TEST(EditorMenu, OfflineOnlyWebAddressesWait)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  const std::string log = p.mFolder.Path() + "/opened.txt";
  const std::string script = p.mFolder.Path() + "/opener.sh";
  {
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << log << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The opener gets a connectivity check that always answers false and a script that appends its
  // argument to a log file.
  XdgUrlOpener offline([] { return false; }, script);
  p.mG->SetUrlOpener(&offline);
  OpenMenu(p);
  // The web address, chosen first while offline, must not reach the script; the file address
  // chosen second must.
  Choose(p, 5); // changelog: a web address
  OpenMenu(p);
  Choose(p, 8); // the data folder: a file address
  std::string text;
  // The log is polled every 10 ms for up to 200 tries, about two seconds, until it holds text.
  for (int i = 0; i < 200 && text.empty(); ++i)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Exactly one line, the data folder's file URI, shows the changelog address was held back.
  EXPECT_EQ(text, MakeFileURI(p->mDataFolder) + "\n");
}

TEST(EditorAbout, TextLineByLine)
{
  {
    // Built without opening the editor, under VST3 and with no host id set, which the text reports
    // as an unknown host with no delay.
    SEditorPlug p(nullptr, kAPIVST3);
    EXPECT_EQ(p->AboutText("Oct  6 2024", "19:43:44"),
              "Manufacturer: Norvexa\nPlugin name: Velmora3\nVersion: 3.0.19\nBuild date: Oct  6 2024\n"
              "Build time: 19:43:44\n\nFormat: VST3 x64 (INTEL, CAIRO, X11)\nHost: Unknown\n"
              "Channels: 2-2 (2-2)\nPlugin delay: 0 smp (0.0 ms)\nSample Rate: 48000.00 Hz\nBlock Size: 512 smp\n\n"
              "Trademarks:\nVST/VST3: Steinberg Media Technologies GmbH\nAAX: Avid Technology Inc.\nAU: Apple Inc.\n");
  }
  {
    SEditorPlug p(nullptr, kAPIVST2);
    p->SetHostId(kHostReaper, 0);
    ASSERT_TRUE(p.Open());
    // Digital AD mode with the editor open yields a delay of 16383 samples: at 48000 Hz that is
    // 16383 / 48 = 341.3 ms.
    p.FromEditorHost(kParamADMode, kADModeDigital);
    p.Tick();
    std::string host;
    GetHostDisplayName(kHostReaper, host);
    const std::string text = p->AboutText("Jan 12 2026", "01:02:03");
    EXPECT_NE(text.find("Format: VST2 x64 (INTEL, CAIRO, X11)\nHost: " + host + "\nChannels: 2-2 (2-2)\n"
                        "Plugin delay: 16383 smp (341.3 ms)\nSample Rate: 48000.00 Hz\nBlock Size: 512 smp\n"),
              std::string::npos)
      << text;
    // Build date and time appear exactly as passed in, not as the compiled ones.
    EXPECT_EQ(text.rfind("Build date: Jan 12 2026\nBuild time: 01:02:03\n", std::string::npos) != std::string::npos,
              true);
  }
}

TEST(EditorAbout, BuildDateAndTimeInTheCompilersForms)
{
  const std::string date = EditorBuildDate(), time = EditorBuildTime();
  // The compiler's date form has 11 characters with spaces at 3 and 6, and a space instead of a
  // leading zero at 4. Its time form is 8 characters with colons at 2 and 5.
  ASSERT_EQ(date.size(), 11u);
  EXPECT_TRUE(date[3] == ' ' && date[6] == ' ');
  EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3'));
  ASSERT_EQ(time.size(), 8u);
  EXPECT_TRUE(time[2] == ':' && time[5] == ':');
}

TEST(EditorUpdate, IndicatorClickOpensTheVersionCheckOnce)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  // A click on the update indicator at (70, 384) sets a request. Three ticks must still open the
  // version check only once.
  p.Click(70, 384);
  EXPECT_TRUE(VA::UpdateRequest(*p.mPlug));
  p.Tick(3);
  EXPECT_EQ(p.mUrls.mOpened, std::vector<std::string>{kVersionCheck});
  EXPECT_FALSE(Velmora3::sUpdateAvailable);
  p.Close();
  // With the editor closed, the update and about tags set no request.
  p->OnParamChange(kTagCheckForUpdate, kUI, -1);
  p->OnParamChange(kTagAbout, kUI, -1);
  EXPECT_FALSE(VA::UpdateRequest(*p.mPlug)) << "only with the editor open";
  EXPECT_FALSE(VA::AboutRequest(*p.mPlug));
}

TEST(EditorUpdate, AddressesAreLimited)
{
  EXPECT_EQ(MakeVersionCheckURL("https://www.norvexa.com/", "Velmora3", "3.0.19"), kVersionCheck);
  EXPECT_EQ(MakeChangelogURL("https://www.norvexa.com/", "velmora"), kChangelog);
  // A 2000-character base is cut, so the address comes out 1023 characters long.
  EXPECT_EQ(MakeChangelogURL(std::string(2000, 'a'), "x").size(), 1023u);
}

TEST(EditorFileUri, Table)
{
  // Backslashes become slashes and repeated slashes collapse. Space, '#', '%', '?', '=', '&' and
  // multi-byte bytes are percent-encoded, and an empty path gives an empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
    {"/home/user/Velmora3", "file:///home/user/Velmora3"},
    {"/a b/c#d/e%f", "file:///a%20b/c%23d/e%25f"},
    {"/caf\xC3\xA9/\xE2\x82\xAC", "file:///caf%C3%A9/%E2%82%AC"},
    {"/x\\y", "file:///x/y"},
    {"//double//slash", "file:///double/slash"},
    {"/q?a=1&b", "file:///q%3Fa%3D1%26b"},
    {"", ""},
  };
  for (const auto& [path, uri] : cases)
    EXPECT_EQ(MakeFileURI(path), uri) << path;
}

// The four selectors with the recording dialog: curves, LED and reference
// text follow the files; an audio file runs as the deferred job and ends in
// its box; a cancel sends the tag with an empty name.
TEST(EditorFiles, TheFileRoad)
{
  SEditorPlug p(&FrameCodeArtwork());
  ASSERT_TRUE(p.Open());
  p.FromEditorHost(kParamActivityState, kActivityIdle);
  const std::string dir = p.mFolder.Path();
  // Fingerprint and reference curves at -30 and -20 go into files with their magics, along with a
  // WAV and an AIFF for the audio job.
  WriteBytes(dir + "/mine.vlx", CurveFileBytes(kFingerprintFileMagic, LayoutCurve(-30.0)));
  WriteBytes(dir + "/studio ref.ref", CurveFileBytes(kReferenceFileMagic, LayoutCurve(-20.0)));
  WriteBytes(dir + "/take.wav", SmallWav());
  fixtures::SAiffLayout aiff;
  Bytes samples;
  for (int i = 0; i < 3000; ++i)
    fixtures::BE16(samples, static_cast<uint16_t>(static_cast<int16_t>((i * 7919) % 2001 - 1000)));
  WriteBytes(dir + "/take.aiff", fixtures::Aiff(aiff, samples));

  // Fingerprint file: the capture becomes valid, the LED lights, the save
  // buttons appear.
  p.mDialog.mAnswers.push_back(dir + "/mine.vlx");
  p.Click(98, 384);
  EXPECT_TRUE(VA::CaptureValid(*p.mPlug));
  EXPECT_NEAR(VA::Capture(*p.mPlug).mMag[0], -30.0, 1e-12);
  p.ProcessSilence();
  p.Tick();
  p.mG->DrawAll();
  // LED frame 3 is the valid-capture frame, as in EditorFrames.
  EXPECT_EQ(p.FrameAt(83, 189).second, 3);
  EXPECT_FALSE(p.mG->GetControl(VA::ControlIndices(*p.mPlug)[8])->IsHidden());

  // Reference file: the name shows.
  p.mDialog.mAnswers.push_back(dir + "/studio ref.ref");
  // (264, 384) lies on the reference load selector.
  p.Click(264, 384);
  auto* text = dynamic_cast<IVTextControlNX*>(p.mG->GetControl(VA::ControlIndices(*p.mPlug)[1]));
  EXPECT_STREQ(text->GetStr(), "Custom Style: studio ref.ref");
  EXPECT_NEAR(VA::Reference(*p.mPlug).mMag[0], -20.0, 1e-12);

  // Audio files: the job waits one tick, runs, and shows its box.
  for (const char* file : {"/take.wav", "/take.aiff"})
  {
    SCOPED_TRACE(file);
    p.mDialog.mAnswers.push_back(dir + file);
    // file[6] is the first letter after "/take.", so the WAV goes through the fingerprint selector
    // and the AIFF through the reference one.
    p.Click(file[6] == 'w' ? 98 : 264, 384);
    EXPECT_NE(VA::JobState(*p.mPlug), 0);
    // Two ticks: the job waits one and runs, then its box shows. Closing the box with OK returns
    // the job state to 0.
    p.Tick(2);
    ASSERT_TRUE(p.mG->IsMessageBoxOpen());
    EXPECT_EQ(p.mG->GetMessageBoxControl()->GetMessageText(), dir + file);
    EXPECT_EQ(p.mG->GetMessageBoxControl()->GetCaption(), "Success!");
    p.mG->GetMessageBoxControl()->Close(kMsgBoxOK);
    EXPECT_EQ(VA::JobState(*p.mPlug), 0);
  }

  // Save: the fingerprint goes to the chosen file.
  p.mDialog.mAnswers.push_back(dir + "/saved.vlx");
  // (176, 384) lies on the fingerprint save selector.
  p.Click(176, 384);
  EXPECT_TRUE(std::filesystem::exists(dir + "/saved.vlx"));

  // Cancel: the tag arrives and the selector's name is empty.
  p->mLog.clear();
  p.mDialog.mAnswers.push_back("");
  // (342, 384) lies on the reference save selector. A cancelled answer still sends
  // kTagSaveReference, and the chosen file stays empty.
  p.Click(342, 384);
  EXPECT_EQ(p->Tags(), std::vector<int>{kTagSaveReference});
  EXPECT_EQ(p.mG->GetChosenFile(VA::ControlIndices(*p.mPlug)[10]), "");
}
