// The idle tick: latency reports, the pending message box, the display push
// and the deferred audio-file jobs, with a recording editor.
#include "plugin/Velmora3FilesFixture.h"

#include "plugin/HostId.h"

namespace
{
struct SLatencyCase
{
  int mHost;
  bool mReported;
};

// With the editor closed the tick reports a pending latency (not in Pro
// Tools, whose audio path reports it, and not before the host is known) and
// does nothing else.
TEST(Velmora3Idle, LatencyIsReportedWhileTheEditorIsClosed)
{
  const SLatencyCase cases[] = {{kHostReaper, true}, {kHostCubase, true}, {kHostProTools, false},
                                {kHostUninit, false}};
  for (const SLatencyCase& c : cases)
  {
    SEditedPlug plug(c.mHost);
    FA::SetPendingLatency(*plug, 16383);
    plug->SetPendingMessage("Error", "waits");
    FA::RaiseMeterUpdate(*plug);
    FA::RaiseResize(*plug);
    plug.mHost.Clear();

    PumpIdle(*plug, 2);

    EXPECT_EQ(plug.mHost.LatencyReports(), c.mReported ? std::vector<int>{16383} : std::vector<int>{}) << c.mHost;
    EXPECT_TRUE(plug.mUI.mBoxes.empty());
    EXPECT_TRUE(plug.mUI.mValueSets.empty());
    EXPECT_TRUE(plug.mUI.mResizes.empty());
    EXPECT_TRUE(plug->HasPendingMessage());
  }
}

TEST(Velmora3Idle, AMessageSetWhileClosedIsShownOnceOnTheFirstOpenTick)
{
  SEditedPlug plug;
  plug->SetPendingMessage("Error", "first");
  plug->SetPendingMessage("Error Load", "/a/b.vlx"); // replaces the first
  PumpIdle(*plug, 3);
  EXPECT_TRUE(plug.mUI.mBoxes.empty());

  plug.OpenEditor();
  PumpIdle(*plug);
  const std::vector<SShownMessageBox> shown{{"/a/b.vlx", "Error Load", kMB_OK}};
  EXPECT_EQ(plug.mUI.mBoxes, shown);
  PumpIdle(*plug, 3);
  EXPECT_EQ(plug.mUI.mBoxes, shown);
}

// The path that arms the job: a ".wav" chosen in the load action.
std::string ArmJob(SEditedPlug& plug, int tag, const std::string& name = "take.wav")
{
  const std::string path = plug.Folder() + "/" + name;
  WriteBytes(path, SmallWav());
  plug->RunFileAction(tag, path);
  return path;
}

TEST(Velmora3Idle, AWaitingJobStartsOnTheSecondOpenTick)
{
  for (const int tag : {kTagLoadFingerprint, kTagLoadReference})
  {
    SEditedPlug plug;
    const bool fingerprint = tag == kTagLoadFingerprint;
    const std::string path = ArmJob(plug, tag);
    const int waiting = fingerprint ? kJobFingerprintWaiting : kJobReferenceWaiting;
    ASSERT_EQ(FA::JobState(*plug), waiting);

    PumpIdle(*plug, 4); // editor closed: the job waits
    EXPECT_EQ(FA::JobState(*plug), waiting);

    plug.OpenEditor();
    PumpIdle(*plug); // the first open tick only counts
    EXPECT_EQ(FA::JobState(*plug), waiting);
    EXPECT_TRUE(plug.mUI.mBoxes.empty());

    PumpIdle(*plug);
    const std::vector<SShownMessageBox> shown{{path, "Success!", kMB_OK}};
    EXPECT_EQ(plug.mUI.mBoxes, shown);
    // The job runs until the user closes its box.
    EXPECT_EQ(FA::JobState(*plug), fingerprint ? kJobFingerprintRunning : kJobReferenceRunning);
    EXPECT_EQ(FA::JobPath(*plug), path);
    plug.mUI.CloseBox();
    EXPECT_EQ(FA::JobState(*plug), kJobNone);
    EXPECT_EQ(FA::JobPath(*plug), "");
    EXPECT_EQ(FA::JobMessage(*plug), "Success!");
    EXPECT_TRUE(fingerprint ? VA::CaptureValid(*plug) : VA::CustomRefValid(*plug));
    if (!fingerprint)
    {
      EXPECT_EQ(VA::ReferenceName(*plug), "take.wav");
    }
  }
}

TEST(Velmora3Idle, TheImmediateStatesStartOnTheNextTick)
{
  for (const int state : {kJobConvertImmediate, kJobFingerprintImmediate, kJobReferenceImmediate})
  {
    SEditedPlug plug;
    const std::string path = plug.Folder() + "/song.wav";
    WriteBytes(path, SmallWav());
    FA::JobState(*plug) = state;
    FA::JobPath(*plug) = path;
    plug.OpenEditor();
    PumpIdle(*plug);
    ASSERT_EQ(plug.mUI.mBoxes.size(), 1u) << state;
    EXPECT_EQ(plug.mUI.mBoxes[0].mTitle, "Success!");
    plug.mUI.CloseBox();
    EXPECT_EQ(FA::JobState(*plug), kJobNone);
    if (state == kJobConvertImmediate)
    {
      for (const char* ext : {".vlx", ".ref", ".cpp"})
        EXPECT_TRUE(std::filesystem::exists(plug.Folder() + "/song" + ext)) << ext;
    }
  }
}

// Message boxes do not block the host: the ticks go on while a box is open,
// and they must neither show a message again, nor run the job again, nor
// repeat a resize.
TEST(Velmora3Idle, TicksWhileABoxIsOpenServeNothingTwice)
{
  SEditedPlug plug;
  const std::string path = ArmJob(plug, kTagLoadFingerprint);
  plug->SetPendingMessage("Error", "Wrong File");
  FA::RaiseResize(*plug);
  plug.OpenEditor();

  PumpIdle(*plug, 6);

  const std::vector<SShownMessageBox> shown{{"Wrong File", "Error", kMB_OK}, {path, "Success!", kMB_OK}};
  EXPECT_EQ(plug.mUI.mBoxes, shown);
  EXPECT_EQ(plug.mUI.NOpenBoxes(), 2);
  EXPECT_EQ(plug.mUI.mResizes.size(), 1u);
  EXPECT_EQ(FA::JobState(*plug), kJobFingerprintRunning);
  plug.mUI.CloseBox();
  EXPECT_EQ(FA::JobState(*plug), kJobFingerprintRunning) << "the first box was the pending message";
  plug.mUI.CloseBox();
  EXPECT_EQ(FA::JobState(*plug), kJobNone);
  PumpIdle(*plug, 3);
  EXPECT_EQ(plug.mUI.mBoxes, shown);
}

// Closing the editor closes the job's box: the job ends before OnUIClose, and
// the next job can be armed.
TEST(Velmora3Idle, ClosingTheEditorEndsTheJobWhoseBoxWasOpen)
{
  SEditedPlug plug;
  const std::string path = ArmJob(plug, kTagLoadReference);
  plug.OpenEditor();
  PumpIdle(*plug, 2);
  ASSERT_EQ(FA::JobState(*plug), kJobReferenceRunning);
  plug.CloseEditor();
  EXPECT_EQ(plug.mUI.NOpenBoxes(), 0);
  EXPECT_EQ(FA::JobState(*plug), kJobNone);
  EXPECT_EQ(FA::JobPath(*plug), "");
  EXPECT_FALSE(plug->IsUIOpen());
  EXPECT_EQ(plug->GetUI(), nullptr);
}

// A job armed before the user started a capture must not load into it.
TEST(Velmora3Idle, AJobArmedBeforeACaptureRefuses)
{
  for (const int tag : {kTagLoadFingerprint, kTagLoadReference})
  {
    SEditedPlug plug;
    ArmJob(plug, tag);
    plug.FromUI(kParamActivityState, kActivityCapture);
    const SCurve capture = VA::Capture(*plug);
    const SCurve reference = VA::Reference(*plug);
    plug.OpenEditor();

    PumpIdle(*plug, 3);

    EXPECT_EQ(FA::JobState(*plug), kJobNone);
    EXPECT_EQ(VA::Capture(*plug).mMag, capture.mMag);
    EXPECT_EQ(VA::Reference(*plug).mMag, reference.mMag);
    EXPECT_FALSE(VA::CaptureValid(*plug));
    EXPECT_FALSE(VA::CustomRefValid(*plug));
    const std::vector<SShownMessageBox> shown{{"Capture running", "Error Load", kMB_OK}};
    EXPECT_EQ(plug.mUI.mBoxes, shown) << tag;
  }
}

TEST(Velmora3Idle, AFailedJobShowsItsResultAndChangesNothing)
{
  SEditedPlug plug;
  const std::string path = plug.Folder() + "/broken.wav";
  WriteBytes(path, Bytes{'R', 'I', 'F', 'F', 0xF8, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'});
  plug->RunFileAction(kTagLoadFingerprint, path);
  plug.OpenEditor();
  PumpIdle(*plug, 2);
  const std::vector<SShownMessageBox> shown{{path, "Error: file corrupt or unsupported!", kMB_OK}};
  EXPECT_EQ(plug.mUI.mBoxes, shown);
  EXPECT_FALSE(VA::CaptureValid(*plug));
  plug.mUI.CloseBox();
  EXPECT_EQ(FA::JobState(*plug), kJobNone);
}

// The convert job writes three files beside the audio file; one it cannot
// write makes the job fail, not succeed.
TEST(Velmora3Idle, AConvertJobThatCannotWriteReportsIt)
{
  SEditedPlug plug;
  const std::string path = plug.Folder() + "/song.wav";
  WriteBytes(path, SmallWav());
  std::filesystem::create_directory(plug.Folder() + "/song.ref");
  FA::JobState(*plug) = kJobConvertImmediate;
  FA::JobPath(*plug) = path;
  plug.OpenEditor();
  PumpIdle(*plug);
  const std::vector<SShownMessageBox> shown{{path, "Error Save", kMB_OK}};
  EXPECT_EQ(plug.mUI.mBoxes, shown);
  EXPECT_TRUE(std::filesystem::is_directory(plug.Folder() + "/song.ref"));
}

struct SDisplayCase
{
  int mReferenceMode;
  double mPeak;
  bool mCaptureValid;
  double mNeedle;
  const char* mPeakText;
  double mClipLED; // lit only above full scale: the hard clip has cut
};

TEST(Velmora3Idle, TheDisplayPushShowsModeCaptureAndPeak)
{
  const SDisplayCase cases[] = {
    {4, 0.5, true, 1.0, "-6.0", 0.0},
    {0, 0.0, false, 0.0, "-144.0", 0.0},
    {2, 1.0, true, 0.5, "0.0", 0.0},
    {3, 1.0000001, true, 0.75, "0.0", 1.0},
    {1, -2.0, false, 0.25, "6.0", 1.0},
  };
  for (const SDisplayCase& c : cases)
  {
    SEditedPlug plug;
    plug.mUI.mValues[FA::NeedleCtrl(*plug)] = 0.75; // a stale position
    plug.OpenEditor();
    FA::SetReferenceMode(*plug, c.mReferenceMode);
    VA::SetPeakMax(*plug, c.mPeak);
    VA::SetCaptureValid(*plug, c.mCaptureValid);

    PumpIdle(*plug); // nothing due yet
    EXPECT_TRUE(plug.mUI.mTexts.empty());

    FA::RaiseMeterUpdate(*plug);
    PumpIdle(*plug);
    EXPECT_EQ(plug.mUI.mValues[FA::NeedleCtrl(*plug)], c.mNeedle);
    EXPECT_EQ(plug.mUI.mValues[FA::CaptureLEDCtrl(*plug)], c.mCaptureValid ? 1.0 : 0.0);
    EXPECT_EQ(plug.mUI.mTexts[FA::PeakTextCtrl(*plug)], c.mPeakText);
    EXPECT_EQ(plug.mUI.mValues[FA::ClipLEDCtrl(*plug)], c.mClipLED) << "peak " << c.mPeak;
    // A control already at the value is not touched.
    for (const auto& [index, value] : plug.mUI.mValueSets)
      EXPECT_FALSE((index == FA::CaptureLEDCtrl(*plug) || index == FA::ClipLEDCtrl(*plug)) && value == 0.0);
  }
}

// The clip light follows the held peak: lit from the display push after the
// hard clip cut, dark again from the push after a peak reset.
TEST(Velmora3Idle, TheClipLEDGoesOutWithThePeakReset)
{
  SEditedPlug plug;
  plug.OpenEditor();
  VA::SetPeakMax(*plug, 1.5);
  FA::RaiseMeterUpdate(*plug);
  PumpIdle(*plug);
  EXPECT_EQ(plug.mUI.mValues[FA::ClipLEDCtrl(*plug)], 1.0);

  plug.FromUI(kParamResetPeakMax, 1);
  plug.FromUI(kParamResetPeakMax, 0);
  PumpIdle(*plug);
  EXPECT_EQ(plug.mUI.mValues[FA::ClipLEDCtrl(*plug)], 1.0) << "the light changes with the display push only";
  FA::RaiseMeterUpdate(*plug);
  PumpIdle(*plug);
  EXPECT_EQ(plug.mUI.mValues[FA::ClipLEDCtrl(*plug)], 0.0);
  EXPECT_EQ(plug.mUI.mTexts[FA::PeakTextCtrl(*plug)], "-144.0");
}

TEST(Velmora3Idle, AResizeWaitsForThePopupMenuToClose)
{
  SEditedPlug plug;
  plug.OpenEditor();
  plug.FromUI(kParamGUIScale, 2.0);
  plug.mUI.mPopupMenuOpen = true;
  PumpIdle(*plug, 3);
  EXPECT_TRUE(plug.mUI.mResizes.empty());
  EXPECT_TRUE(FA::ResizeRequest(*plug));

  plug.mUI.mPopupMenuOpen = false;
  PumpIdle(*plug, 2);
  const std::vector<std::tuple<int, int, float>> resized{{650, 470, 2.0f}};
  EXPECT_EQ(plug.mUI.mResizes, resized);
}

// The automatic check only resets the answer, once per process; the
// indicator follows the answer.
TEST(Velmora3Idle, TheUpdateIndicatorFollowsTheProcessWideAnswer)
{
  Velmora3::sAutoCheckDone = false;
  Velmora3::sUpdateAvailable = true;
  SEditedPlug plug;
  const int indicator = 4;
  plug.OpenEditor();
  PumpIdle(*plug);
  EXPECT_TRUE(Velmora3::sAutoCheckDone);
  EXPECT_FALSE(Velmora3::sUpdateAvailable);
  EXPECT_TRUE(plug.mUI.mValueSets.empty());

  Velmora3::sUpdateAvailable = true;
  PumpIdle(*plug, 2);
  EXPECT_EQ(plug.mUI.mValues[indicator], 1.0);
  Velmora3::sUpdateAvailable = false;
  PumpIdle(*plug, 2);
  EXPECT_EQ(plug.mUI.mValues[indicator], 0.0);
  const std::vector<std::pair<int, double>> sets{{indicator, 1.0}, {indicator, 0.0}};
  EXPECT_EQ(plug.mUI.mValueSets, sets);

  // A second instance does not reset the answer again.
  Velmora3::sUpdateAvailable = true;
  SEditedPlug other;
  other.OpenEditor();
  PumpIdle(*other);
  EXPECT_TRUE(Velmora3::sUpdateAvailable);
  Velmora3::sUpdateAvailable = false;
}

// A job still waiting when the editor closes runs after it reopens.
TEST(Velmora3Idle, AJobWaitingAcrossAClosedEditorRunsAfterReopening)
{
  SEditedPlug plug;
  plug.OpenEditor();
  const std::string path = ArmJob(plug, kTagLoadFingerprint);
  PumpIdle(*plug); // counted
  plug.CloseEditor();
  PumpIdle(*plug, 5);
  EXPECT_EQ(FA::JobState(*plug), kJobFingerprintWaiting);
  plug.OpenEditor();
  PumpIdle(*plug);
  const std::vector<SShownMessageBox> shown{{path, "Success!", kMB_OK}};
  EXPECT_EQ(plug.mUI.mBoxes, shown);
}
} // namespace
