#include "framework/vst2/VST2Editor.h"

#include "framework/graphics/IGraphics.h"

namespace velmora::vst2 {

CVST2Editor::CVST2Editor(IPlugAPIBase& plug, std::function<bool(int w, int h)> askHostSize)
  : mPlug(plug)
  , mAskHostSize(std::move(askHostSize))
{
}

bool CVST2Editor::CanShow(const IPlugAPIBase& plug)
{
  return plug.HasUI() && plug.mMakeGraphicsFunc && plug.mLayoutFunc;
}

IGraphics* CVST2Editor::Graphics() const
{
  return IGraphics::From(mPlug.GetUI());
}

bool CVST2Editor::GetSize(int& w, int& h) const
{
  if (!CanShow(mPlug))
    return false;
  if (mOpen)
  {
    w = mWindow.GetWidth();
    h = mWindow.GetHeight();
    return true;
  }
  if (const IGraphics* open = Graphics())
  {
    w = open->PixelWidth();
    h = open->PixelHeight();
    return w > 0 && h > 0;
  }
  // Hosts ask often while the editor is closed: the configuration's size at
  // the scale the next editor opens at, without making a context.
  const float scale = mPlug.mEditorScaleFunc ? mPlug.mEditorScaleFunc() : 1.0f;
  w = IGraphics::ScaledPixels(mPlug.GetEditorWidth(), scale);
  h = IGraphics::ScaledPixels(mPlug.GetEditorHeight(), scale);
  return w > 0 && h > 0;
}

bool CVST2Editor::Open(unsigned long parent)
{
  Close();
  if (!CanShow(mPlug) || parent == 0)
    return false;
  IGraphics* g = nullptr;
  if (mPlug.OpenUI())
    g = Graphics();
  if (!g || !mWindow.Open(parent, *g))
  {
    // No drawing context: no editor from now on; the host reads the cleared
    // flag at its next dispatcher call.
    mPlug.CloseUI();
    if (g && !CX11Window::CanOpenDisplay())
      mPlug.SetHasUI(false);
    return false;
  }

  // No run loop to watch the chooser's pipe or the portal's bus: Idle reads
  // them.
  auto show = [this](const std::string& text, const char* title) {
    if (IEditorUI* ui = mPlug.GetUI())
      ui->ShowMessageBox(text, title, kMB_OK, nullptr);
  };
  mPortal = std::make_unique<CDesktopPortal>(nullptr);
  mPortal->SetParentWindow(parent);
  // The dialog's Yes/No question (replace a file?) in the editor's drawn box.
  auto ask = [this](const std::string& text, const std::string& caption, std::function<void(bool)> answer) {
    if (IEditorUI* ui = mPlug.GetUI())
      ui->ShowMessageBox(text, caption, kMB_YESNO,
                         [answer = std::move(answer)](EMsgBoxResult result) { answer(result == kMsgBoxYes); });
  };
  mDialog = std::make_unique<CX11FileDialog>(nullptr, [show](const std::string& text) { show(text, "Files"); }, ask);
  mDialog->SetParentWindow(parent);
  mDialog->SetPortal(mPortal.get());
  if (!g->GetFileDialog())
    g->SetFileDialog(mDialog.get());
  mDesktopOpener = std::make_unique<CDesktopUrlOpener>(mPortal.get(), mUrlOpener,
                                                       [show](const std::string& text) { show(text, "Open"); });
  mPreviousOpener = g->GetUrlOpener();
  g->SetUrlOpener(mDesktopOpener.get());
  mWindow.SetModalCheck([this] { return mDialog && mDialog->IsOpen(); });
  mAskedWidth = mWindow.GetWidth();
  mAskedHeight = mWindow.GetHeight();
  mOpen = true;
  return true;
}

void CVST2Editor::Close()
{
  if (!mOpen)
    return;
  mOpen = false;
  IGraphics* g = Graphics();
  if (mDialog)
  {
    // The chooser ends unanswered: its completion would reach a closed editor.
    mDialog->Cancel();
    if (g && g->GetFileDialog() == mDialog.get())
      g->SetFileDialog(nullptr);
  }
  if (g && g->GetUrlOpener() == mDesktopOpener.get())
    g->SetUrlOpener(mPreviousOpener);
  mPreviousOpener = nullptr;
  if (mDialog)
    mDialog->SetPortal(nullptr);
  mPortal.reset();
  mDesktopOpener.reset();
  mWindow.SetModalCheck(nullptr);
  mWindow.Close();
  mPlug.CloseUI();
  mDialog.reset();
}

void CVST2Editor::Idle()
{
  if (!mOpen)
    return;
  mWindow.ProcessEvents();
  if (mOpen && mPortal)
    mPortal->Process();
  if (!mOpen)
    return;
  if (mDialog)
  {
    mDialog->OnPipeReadable();
    mDialog->Poll();
  }
  FollowEditorSize();
  mWindow.OnFrameTick();
}

void CVST2Editor::FollowEditorSize()
{
  IGraphics* g = Graphics();
  if (!g)
    return;
  const int w = g->PixelWidth();
  const int h = g->PixelHeight();
  if (w == mWindow.GetWidth() && h == mWindow.GetHeight())
    return;
  // Each new size is asked for once; a host that refuses keeps the window.
  if (w == mAskedWidth && h == mAskedHeight)
    return;
  mAskedWidth = w;
  mAskedHeight = h;
  if (mAskHostSize && mAskHostSize(w, h))
    mWindow.SetSize(w, h);
}

} // namespace velmora::vst2
