// The idle tick (every 20 ms on the UI thread) and the deferred audio-file
// jobs. Requests raised elsewhere are served here; while the editor is closed
// only the latency is reported and everything else waits for it.
//
// Message boxes return at once and answer when the user closes them; a job
// stays in its running state until its box is closed, so later ticks never
// serve it twice.
#include "plugin/Velmora3.h"

#include "engine/Levels.h"
#include "plugin/HostId.h"
#include "plugin/Velmora3Jobs.h"

#include <charconv>
#include <cmath>

void Velmora3::OnIdle()
{
  // In Pro Tools the block processing reports the latency; before the host is
  // known nothing is reported.
  const int host = GetHost();
  if (host != kHostProTools && host != kHostUninit)
  {
    const int pending = mPendingLatency.load();
    if (pending != GetLatency())
      SetLatency(pending);
  }

  IEditorUI* ui = GetUI();
  if (!IsUIOpen() || !ui)
    return;

  // Refreshes asked for on other threads: by the handler, or by a capture end
  // that the DSP's worker settled.
  const bool captureSettled = mDSP.TakeRefreshRequest();
  if (mRefreshRequest.exchange(false) || captureSettled)
    RefreshGUI();

  if (mResizeRequest.load() && !ui->IsPopupMenuOpen())
  {
    mResizeRequest = false;
    ui->Resize(velmora::kEditorWidth, velmora::kEditorHeight, static_cast<float>(mGUIScale.load()));
  }

  // No request is made by the automatic check: it only resets the answer once
  // per process.
  if (mOnlineUpdateCheck.load() > 0 && !sAutoCheckDone.exchange(true))
    sUpdateAvailable = false;

  // Each request is cleared before its action, so a tick that arrives while
  // its box or the browser start is under way serves nothing twice.
  if (mShowAboutRequest.exchange(false))
    ShowAbout();
  if (mUpdateCheckRequest.exchange(false))
    sUpdateAvailable = CheckForUpdate();

  double indicator = 0.0;
  if (ui->GetControlValue(mCtrlUpdateIndicator, indicator))
  {
    const bool available = sUpdateAvailable.load();
    if (indicator == 0.0 && available)
      ui->SetControlValue(mCtrlUpdateIndicator, 1.0);
    else if (indicator == 1.0 && !available)
      ui->SetControlValue(mCtrlUpdateIndicator, 0.0);
  }

  std::string title, text;
  if (TakePendingMessage(title, text))
    ui->ShowMessageBox(text, title, kMB_OK, nullptr);

  PushDisplayValues();
  RunFileJobs();
}

void Velmora3::PushDisplayValues()
{
  if (!mDSP.TakeMeterUpdate())
    return;
  SetControlValue(mCtrlNeedle, mReferenceMode.load() * 0.25);
  SetControlValue(mCtrlCaptureLED, mDSP.IsCaptureValid() ? 1.0 : 0.0);
  // A held peak above full scale means the hard clip has cut the output since
  // the last peak reset; the light goes out with the reset.
  const double peak = mDSP.GetPeakMax();
  SetControlValue(mCtrlClipLED, std::abs(peak) > 1.0 ? 1.0 : 0.0);

  // The peak as "%.1lf" would print it, in the C locale whatever the host set.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, AmpToDB(peak), std::chars_format::fixed, 1);
  IEditorUI* ui = GetUI();
  if (ui && ec == std::errc())
    ui->SetControlText(mCtrlPeakText, std::string(buffer, end));
}

void Velmora3::SetControlValue(int controlIndex, double value)
{
  IEditorUI* ui = GetUI();
  double current = 0.0;
  if (!ui || !ui->GetControlValue(controlIndex, current) || current == value)
    return;
  ui->SetControlValue(controlIndex, value);
}

void Velmora3::RunFileJobs()
{
  struct SJobGroup
  {
    int mWaiting, mImmediate, mRunning;
  };
  static constexpr SJobGroup kGroups[] = {
    {kJobConvertWaiting, kJobConvertImmediate, kJobConvertRunning},
    {kJobFingerprintWaiting, kJobFingerprintImmediate, kJobFingerprintRunning},
    {kJobReferenceWaiting, kJobReferenceImmediate, kJobReferenceRunning},
  };

  for (const SJobGroup& group : kGroups)
  {
    if (mJobState == group.mWaiting)
    {
      // The first tick after arming only counts.
      if (++mJobTick <= 1)
        continue;
      mJobTick = 0;
    }
    else if (mJobState != group.mImmediate)
    {
      continue;
    }

    mJobState = group.mRunning;
    const std::string path = mJobPath;
    if (group.mRunning == kJobConvertRunning)
      ConvertAudioFileToDataFiles(path);
    else if (group.mRunning == kJobFingerprintRunning)
      LoadFingerprintFromAudio(path, mDSP.CaptureCurve());
    else
      LoadReferenceFromAudio(path, mDSP.ReferenceCurve());

    // A job refused before it ran has no result text; its message waits in
    // the pending box. Otherwise the job ends when its box is closed (or the
    // editor closes), which the completion reports on the UI thread.
    IEditorUI* ui = GetUI();
    if (mJobMessage.empty() || !ui)
    {
      EndFileJob();
      continue;
    }
    ui->ShowMessageBox(path, mJobMessage, kMB_OK, [this](EMsgBoxResult) { EndFileJob(); });
  }
}

void Velmora3::EndFileJob()
{
  mJobState = kJobNone;
  mJobPath.clear();
}
