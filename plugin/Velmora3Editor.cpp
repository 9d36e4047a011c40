// The plug-in's side of the editor: the two functions the framework calls to
// make and lay out a graphics context, the refresh that brings the open
// editor in line with the plug-in's members, the about box and the update
// check. Everything here runs on the UI thread; a refresh asked for on
// another thread is parked and served by the next idle tick.
#include "plugin/Velmora3.h"

#include "editor/AboutBox.h"
#include "editor/EditorControls.h"
#include "editor/EditorLayout.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/HostId.h"

void Velmora3::InitGraphicsFuncs()
{
  mEditorScaleFunc = [this] { return static_cast<float>(mGUIScale.load()); };
  mMakeGraphicsFunc = [this]() -> std::unique_ptr<IEditorUI> {
    auto g = std::make_unique<IGraphics>(*this, velmora::kEditorWidth, velmora::kEditorHeight, 60,
                                         mEditorScaleFunc());
    g->SetUrlOpener(&mUrlOpener);
    return g;
  };
  mLayoutFunc = [this](IEditorUI& ui) { LayoutGUI(ui); };
}

void Velmora3::LayoutGUI(IEditorUI& ui)
{
  // An editor that does not draw (a recording test editor) has no layout.
  IGraphics* g = IGraphics::From(&ui);
  if (!g)
    return;
  if (!g->IsDrawContextReady())
  {
    SetHasUI(false);
    return;
  }
  if (g->NControls() > 0)
    return;

  const IParam* scale = GetParam(kParamGUIScale);
  SEditorLayoutArgs args;
  args.mResources = mEditorResources;
  args.mDataFolder = mDataFolder;
  args.mChangelogURL = MakeChangelogURL(velmora::kMfrURL, "velmora");
  for (const auto& p : mExtraParams)
    args.mExtraParams.push_back(p.get());
  args.mExtraParamTagBase = mExtraParamTagBase;
  args.mMinScale = static_cast<float>(scale->GetMin());
  args.mMaxScale = static_cast<float>(scale->GetMax());
  args.mMinWidth = GetMinWidth();
  args.mMaxWidth = GetMaxWidth();
  args.mMinHeight = GetMinHeight();
  args.mMaxHeight = GetMaxHeight();
  args.mReferenceName = mDSP.ReadCurves([](const SCurveSet& c) { return c.mReferenceName; });

  SEditorIndices idx;
  LayoutEditorControls(*g, args, idx);
  mCtrlUpdateIndicator = idx.mUpdateIndicator;
  mCtrlRefName = idx.mRefName;
  mCtrlCaptureLED = idx.mCaptureLED;
  mCtrlClipLED = idx.mClipLED;
  mCtrlPeakText = idx.mPeakText;
  mCtrlTuneBox = idx.mTuneBox;
  mCtrlNeedle = idx.mNeedle;
  mCtrlLoadFingerprint = idx.mLoadFingerprint;
  mCtrlSaveFingerprint = idx.mSaveFingerprint;
  mCtrlLoadReference = idx.mLoadReference;
  mCtrlSaveReference = idx.mSaveReference;
  mCtrlLoadFingerprintIcon = idx.mLoadFingerprintIcon;
  mCtrlSaveFingerprintIcon = idx.mSaveFingerprintIcon;
  mCtrlLoadReferenceIcon = idx.mLoadReferenceIcon;
  mCtrlSaveReferenceIcon = idx.mSaveReferenceIcon;

  mLayoutDone = true;
  RefreshGUI();
}

void Velmora3::RefreshGUI()
{
  // Host automation (audio thread) and state restores (their own thread)
  // only mark the refresh as due: one atomic store, no lock, no allocation.
  // The controls belong to the UI thread, whose next idle tick refreshes.
  if (!IsUIThread())
  {
    mRefreshRequest.store(true, std::memory_order_release);
    return;
  }
  IGraphics* g = IGraphics::From(GetUI());
  if (!g || !mLayoutDone || g->NControls() == 0)
    return;

  const bool tooltips = mTooltips.load() > 0;
  if (g->TooltipsEnabled() != tooltips)
  {
    g->EnableTooltips(tooltips);
    g->UpdateTooltips();
  }

  // In "Capture" no file action can start; without a capture only the loads.
  // A button whose selector is hidden shows its dimmed face.
  const bool capture = mActivityState.load() == kActivityCapture;
  const bool captureValid = mDSP.IsCaptureValid();
  auto show = [this, g](int index, int icon, bool visible) {
    if (IControl* c = g->GetControl(index); c && dynamic_cast<IVFileSelectorControlHiddenNX*>(c))
      c->Hide(!visible);
    SetControlValue(icon, visible ? 0.0 : 1.0);
  };
  show(mCtrlSaveFingerprint, mCtrlSaveFingerprintIcon, captureValid && !capture);
  show(mCtrlSaveReference, mCtrlSaveReferenceIcon, captureValid && !capture);
  show(mCtrlLoadFingerprint, mCtrlLoadFingerprintIcon, !capture);
  show(mCtrlLoadReference, mCtrlLoadReferenceIcon, !capture);

  const std::string name = mDSP.ReadCurves([](const SCurveSet& c) { return c.mReferenceName; });
  const std::string shown = ReferenceDisplayText(name);
  g->SetControlText(mCtrlRefName, shown);
  // A name the field shows cut stays whole in the tooltip.
  if (auto* text = dynamic_cast<ITextControl*>(g->GetControl(mCtrlRefName)))
    text->SetTooltip(ReferenceTooltip(name, shown == "Custom Style: " + name && text->TextFits()).c_str());

  switch (mActivityState.load())
  {
  case kActivityCapture: SetControlValue(mCtrlTuneBox, 0.0); break;
  case kActivityIdle: SetControlValue(mCtrlTuneBox, 0.5); break;
  case kActivityProcessing: SetControlValue(mCtrlTuneBox, 1.0); break;
  default: break;
  }
}

std::string Velmora3::AboutText(const char* buildDate, const char* buildTime) const
{
  SAboutInfo info;
  info.mMfrName = GetMfrName();
  info.mPluginName = GetPluginName();
  info.mVersion = velmora::kVersionText;
  info.mBuildDate = buildDate ? buildDate : "";
  info.mBuildTime = buildTime ? buildTime : "";
  info.mFormat = GetAPIString();
  GetHostDisplayName(GetHost(), info.mHostName);
  info.mInputsConnected = NChannelsConnected(kInput);
  info.mOutputsConnected = NChannelsConnected(kOutput);
  info.mInputs = MaxNChannels(kInput);
  info.mOutputs = MaxNChannels(kOutput);
  info.mLatency = GetLatency();
  info.mSampleRate = GetSampleRate();
  info.mBlockSize = GetBlockSize();
  return BuildAboutText(info);
}

void Velmora3::ShowAbout()
{
  if (IEditorUI* ui = GetUI())
    ui->ShowMessageBox(AboutText(EditorBuildDate(), EditorBuildTime()), "About", kMB_OK, nullptr);
}

bool Velmora3::CheckForUpdate()
{
  if (IGraphics* g = IGraphics::From(GetUI()))
  {
    g->OpenURL(MakeVersionCheckURL(velmora::kMfrURL, velmora::kProductName, velmora::kVersionText).c_str());
    g->ReleaseMouseCapture();
  }
  return false;
}
