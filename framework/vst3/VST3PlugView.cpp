/*
 * Runs the plug-in's editor inside an X11 host window. attached() takes the run loop from the
 * frame and opens the UI in a child window. It then builds the portal, the file dialog and the
 * desktop URL opener, and registers the X descriptor handler and a frame timer. After that, work
 * arrives only through those run-loop callbacks: OnFrameTimer pumps window events, the portal and
 * the dialog, and FollowEditorSize asks the host for new sizes. Detach() undoes attached() in a
 * fixed order, giving the graphics context back its dialog and opener before freeing the objects
 * they point to; removed() and the destructor both go through it.
 */
#include "framework/vst3/VST3PlugView.h"

#include "framework/graphics/IGraphics.h"
#include "framework/vst3/IPlugVST3.h"

#include <cstring>

using namespace Steinberg;

namespace velmora::vst3 {
namespace {

// The VST3 virtual key codes and key modifiers hosts pass to onKeyDown.
enum EVST3Key : int16
{
  // Key codes the host may pass as keyCode; only these are mapped to virtual keys, every other
  // code falls through to the character path.
  kVST3KeyBack = 1,
  kVST3KeyTab = 2,
  kVST3KeyReturn = 4,
  kVST3KeyEscape = 6,
  kVST3KeySpace = 7,
  kVST3KeyEnd = 9,
  kVST3KeyHome = 10,
  kVST3KeyLeft = 11,
  kVST3KeyUp = 12,
  kVST3KeyRight = 13,
  kVST3KeyDown = 14,
  kVST3KeyEnter = 19,
  kVST3KeyDelete = 22,
};
// Bit flags combined in the modifiers argument; for example 3 means Shift plus Alternate.
constexpr int16 kVST3ShiftKey = 1 << 0;
constexpr int16 kVST3AlternateKey = 1 << 1;
constexpr int16 kVST3CommandKey = 1 << 2; // Ctrl on Linux

// Fills `key` from a host key event and reports whether there is anything to pass on: mapped codes
// set mVK, while space and plain characters append UTF-8 text. Returns false for characters that
// produce nothing, so onKeyDown then reports the key as unused.
bool KeyFromHost(char16 character, int16 keyCode, int16 modifiers, IKeyPress& key)
{
  // Modifiers are set before the switch, so named keys and characters both carry them; the first
  // two IMouseMod arguments stay false.
  key.mMod = IMouseMod(false, false, (modifiers & kVST3ShiftKey) != 0, (modifiers & kVST3CommandKey) != 0,
                       (modifiers & kVST3AlternateKey) != 0);
  switch (keyCode)
  {
  case kVST3KeyBack: key.mVK = EVirtualKey::Backspace; return true;
  case kVST3KeyTab: key.mVK = EVirtualKey::Tab; return true;
  case kVST3KeyReturn:
  // Both return codes map to the one virtual key.
  case kVST3KeyEnter: key.mVK = EVirtualKey::Return; return true;
  case kVST3KeyEscape: key.mVK = EVirtualKey::Escape; return true;
  case kVST3KeyEnd: key.mVK = EVirtualKey::End; return true;
  case kVST3KeyHome: key.mVK = EVirtualKey::Home; return true;
  case kVST3KeyLeft: key.mVK = EVirtualKey::Left; return true;
  case kVST3KeyUp: key.mVK = EVirtualKey::Up; return true;
  case kVST3KeyRight: key.mVK = EVirtualKey::Right; return true;
  case kVST3KeyDown: key.mVK = EVirtualKey::Down; return true;
  case kVST3KeyDelete: key.mVK = EVirtualKey::Delete; return true;
  // Space has no virtual key here; forcing the character to ' ' lets the text path below produce
  // it even when the host sent a zero character.
  case kVST3KeySpace: character = u' '; break;
  default: break;
  }
  // A character of the basic plane; a lone surrogate is no character.
  const char32_t c = character;
  // Rejects controls below 0x20 and DEL; a zero character, from an unmapped code with no text,
  // also ends here as false.
  if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return false;
  // UTF-8 by range: one byte below 0x80, two below 0x800, else three, since a char16 never needs
  // four. Example: 0xE9 gives 0xC3 0xA9.
  if (c < 0x80)
    key.mUtf8 += static_cast<char>(c);
  else if (c < 0x800)
  {
    key.mUtf8 += static_cast<char>(0xC0 | (c >> 6));
    key.mUtf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  else
  {
    // Example: U+20AC gives 0xE2 0x82 0xAC.
    key.mUtf8 += static_cast<char>(0xE0 | (c >> 12));
    key.mUtf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    key.mUtf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  return true;
}

} // namespace

// Only the handler's own interface is handed out; addRef and release return a constant 1, so host
// references never free it.
tresult PLUGIN_API CVST3PlugView::CFdHandler::queryInterface(const TUID iid, void** obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::IEventHandler)
  QUERY_INTERFACE(iid, obj, Linux::IEventHandler::iid, Linux::IEventHandler)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CVST3PlugView::CTimer::queryInterface(const TUID iid, void** obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::ITimerHandler)
  QUERY_INTERFACE(iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
  *obj = nullptr;
  return kNoInterface;
}

// The callbacks are bound once here; the pipe and bus callbacks test their target because mDialog
// and mPortal exist only between attached() and Detach().
CVST3PlugView::CVST3PlugView(IPlugVST3& owner)
  : mOwner(owner)
  , mXHandler([this] { mWindow.ProcessEvents(); })
  , mPipeHandler([this] {
    if (mDialog) mDialog->OnPipeReadable();
  })
  , mBusHandler([this] {
    if (mPortal) mPortal->Process();
  })
  , mFrameTimer([this] { OnFrameTimer(); })
{
  // The owner is referenced and told of the view for the view's whole life; the destructor
  // reverses both in the opposite order.
  mOwner.addRef();
  mOwner.SetView(this);
}

CVST3PlugView::~CVST3PlugView()
{
  // Detach returns at once when not attached, so the destructor can call it unconditionally.
  Detach();
  mOwner.SetView(nullptr);
  mOwner.release();
}

tresult PLUGIN_API CVST3PlugView::queryInterface(const TUID iid, void** obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugView)
  QUERY_INTERFACE(iid, obj, IPlugView::iid, IPlugView)
  QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CVST3PlugView::addRef()
{
  // mRefs starts at 1, so the creator holds the first reference.
  return ++mRefs;
}

uint32 PLUGIN_API CVST3PlugView::release()
{
  // The decremented count is kept in a local, so nothing reads the member after delete.
  const uint32 left = --mRefs;
  if (left == 0) delete this;
  return left;
}

IGraphics* CVST3PlugView::Graphics() const
{
  // Null while the plug-in's UI is not open or is not an IGraphics.
  return IGraphics::From(mOwner.GetPlug().GetUI());
}

tresult PLUGIN_API CVST3PlugView::isPlatformTypeSupported(FIDString type)
{
  // Only X11 embedding is supported; a null type is rejected before strcmp.
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CVST3PlugView::attached(void* parent, FIDString type)
{
  // A second attach is refused, and setFrame must come first because the run loop is taken from
  // the frame.
  if (mAttached || !parent || isPlatformTypeSupported(type) != kResultTrue || !mFrame)
    return kResultFalse;
  void* obj = nullptr;
  // queryInterface hands back a reference, which mRunLoop keeps until Detach or the failure path
  // below releases it.
  if (mFrame->queryInterface(Linux::IRunLoop::iid, &obj) != kResultOk || !obj)
    return kResultFalse; // without the host's run loop nothing would drive the editor
  mRunLoop = static_cast<Linux::IRunLoop*>(obj);

  IPlugAPIBase& plug = mOwner.GetPlug();
  // The X11 parent arrives as a pointer-sized window ID.
  const auto parentWindow = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
  IGraphics* g = nullptr;
  // Graphics() is read only after OpenUI, so it sees the context just created.
  if (plug.OpenUI())
    g = Graphics();
  if (!g || !mWindow.Open(parentWindow, *g))
  {
    // No drawing context: no editor from now on.
    plug.CloseUI();
    // The editor is switched off for good only when a context existed but no X display can be
    // opened.
    if (g && !CX11Window::CanOpenDisplay()) plug.SetHasUI(false);
    mRunLoop->release();
    mRunLoop = nullptr;
    return kResultFalse;
  }

  // Nothing connects before the first request.
  mPortal = std::make_unique<CDesktopPortal>([this](int fd, bool watch) { WatchBus(fd, watch); });
  mPortal->SetParentWindow(parentWindow);
  mDialog = std::make_unique<CX11FileDialog>(
    [this](int fd, bool watch) { WatchPipe(fd, watch); },
    [this](const std::string& text) { ShowMessage(text, "Files"); },
    [this](const std::string& text, const std::string& caption, std::function<void(bool)> answer) {
      AskYesNo(text, caption, std::move(answer));
    });
  mDialog->SetParentWindow(parentWindow);
  mDialog->SetPortal(mPortal.get());
  // A file dialog the context already has is kept; Detach clears only this view's.
  if (!g->GetFileDialog()) g->SetFileDialog(mDialog.get());
  // In a host's window the desktop's way of opening pages replaces the
  // context's plain one.
  mDesktopOpener = std::make_unique<CDesktopUrlOpener>(mPortal.get(), mUrlOpener, [this](const std::string& text) {
    ShowMessage(text, "Open");
  });
  // Saved so Detach can restore the context's own opener, and only if the view's opener is still
  // installed then.
  mPreviousOpener = g->GetUrlOpener();
  g->SetUrlOpener(mDesktopOpener.get());
  // While the chooser is open, the window treats the editor as modal.
  mWindow.SetModalCheck([this] { return mDialog && mDialog->IsOpen(); });
  // Seeding the asked size with the window's own keeps FollowEditorSize from asking for a size the
  // window already has.
  mAskedWidth = mWindow.GetWidth();
  mAskedHeight = mWindow.GetHeight();

  mRunLoop->registerEventHandler(&mXHandler, mWindow.GetFileDescriptor());
  mRunLoop->registerTimer(&mFrameTimer, kFrameIntervalMs);
  // The instance's timer keeps running on the host context's run loop when
  // there is one; else it lives on the frame's while the editor is shown.
  if (!mOwner.HasIdleTimer())
    mOwnsIdleTimer = mOwner.AttachRunLoop(mFrame);
  // Set last, so every early return leaves mAttached false and Detach has nothing to undo.
  mAttached = true;
  return kResultOk;
}

tresult PLUGIN_API CVST3PlugView::removed()
{
  if (!mAttached) return kResultFalse;
  Detach();
  return kResultOk;
}

void CVST3PlugView::Detach()
{
  if (!mAttached) return;
  // Cleared first: OnFrameTimer checks it between steps, so a callback that detaches the view
  // mid-tick stops the rest of that tick.
  mAttached = false;
  IGraphics* g = Graphics();
  if (mDialog)
  {
    // The chooser ends unanswered: its completion would reach a closed editor.
    mDialog->Cancel();
    // Only this view's dialog is removed from the context; one installed by other code is left
    // alone.
    if (g && g->GetFileDialog() == mDialog.get()) g->SetFileDialog(nullptr);
  }
  if (g && g->GetUrlOpener() == mDesktopOpener.get()) g->SetUrlOpener(mPreviousOpener);
  mPreviousOpener = nullptr;
  // Closes what is still open at the portal and leaves the bus.
  if (mDialog) mDialog->SetPortal(nullptr);
  mPortal.reset();
  mDesktopOpener.reset();
  // The pipe handler is unregistered only if it was registered.
  if (mPipeWatched) mRunLoop->unregisterEventHandler(&mPipeHandler);
  mPipeWatched = false;
  mRunLoop->unregisterEventHandler(&mXHandler);
  mRunLoop->unregisterTimer(&mFrameTimer);
  if (mOwnsIdleTimer) mOwner.DetachRunLoop();
  mOwnsIdleTimer = false;
  mWindow.SetModalCheck(nullptr);
  // The window closes before CloseUI, and the run loop is released last because the unregistering
  // above needs it.
  mWindow.Close();
  mOwner.GetPlug().CloseUI();
  mDialog.reset();
  mRunLoop->release();
  mRunLoop = nullptr;
}

// Replaces any earlier watch, so at most one pipe descriptor is watched. A failed registration
// leaves mPipeWatched false, so nothing is unregistered later; with watch false it only stops
// watching.
void CVST3PlugView::WatchPipe(int fd, bool watch)
{
  if (!mRunLoop) return;
  if (mPipeWatched) mRunLoop->unregisterEventHandler(&mPipeHandler);
  mPipeWatched = false;
  if (watch) mPipeWatched = mRunLoop->registerEventHandler(&mPipeHandler, fd) == kResultOk;
}

// Same scheme as WatchPipe, for the portal's bus descriptor.
void CVST3PlugView::WatchBus(int fd, bool watch)
{
  if (!mRunLoop) return;
  if (mBusWatched) mRunLoop->unregisterEventHandler(&mBusHandler);
  mBusWatched = false;
  if (watch) mBusWatched = mRunLoop->registerEventHandler(&mBusHandler, fd) == kResultOk;
}

void CVST3PlugView::ShowMessage(const std::string& text, const char* title)
{
  // Without an open UI the message is dropped.
  if (IEditorUI* ui = mOwner.GetPlug().GetUI()) ui->ShowMessageBox(text, title, kMB_OK, nullptr);
}

void CVST3PlugView::AskYesNo(const std::string& text, const std::string& caption, std::function<void(bool)> answer)
{
  IEditorUI* ui = mOwner.GetPlug().GetUI();
  if (!ui) return; // no editor, no question: the answer never comes
  // The answer moves into the box's callback; Yes gives true, any other result false.
  ui->ShowMessageBox(text, caption, kMB_YESNO,
                     [answer = std::move(answer)](EMsgBoxResult result) { answer(result == kMsgBoxYes); });
}

void CVST3PlugView::OnFrameTimer()
{
  if (!mAttached) return;
  mWindow.ProcessEvents();
  // Event processing may have detached the view; this check repeats after each step.
  if (!mAttached) return;
  // Writes still waiting and calls that timed out; reads come by the handler.
  if (mPortal) mPortal->Process();
  if (!mAttached) return;
  if (mDialog) mDialog->Poll();
  // Resizing and the frame tick run after the dialog poll on every tick.
  FollowEditorSize();
  mWindow.OnFrameTick();
}

void CVST3PlugView::FollowEditorSize()
{
  // Example: if the image grows from 800x600 to 1000x750, the host is asked once; if it refuses,
  // later ticks match the asked size and stop asking until the size changes again.
  IGraphics* g = Graphics();
  if (!g) return;
  const int w = g->PixelWidth();
  const int h = g->PixelHeight();
  if (w == mWindow.GetWidth() && h == mWindow.GetHeight()) return;
  // Each new size is asked for once; a host that refuses keeps the window.
  if (w == mAskedWidth && h == mAskedHeight) return;
  mAskedWidth = w;
  mAskedHeight = h;
  ViewRect rect(0, 0, w, h);
  // The window is resized only on kResultTrue; an onSize the host calls inside resizeView may
  // already have set it.
  if (mFrame && mFrame->resizeView(this, &rect) == kResultTrue) mWindow.SetSize(w, h);
}

tresult PLUGIN_API CVST3PlugView::onWheel(float distance)
{
  // An unused wheel event returns false, so the host can handle it.
  return mAttached && mWindow.OnWheel(distance) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CVST3PlugView::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
  IKeyPress press;
  // Also false when detached or when the key yields nothing.
  if (!mAttached || !KeyFromHost(key, keyCode, modifiers, press)) return kResultFalse;
  return mWindow.OnKey(press) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CVST3PlugView::onKeyUp(char16, int16, int16)
{
  // Key releases are never consumed.
  return kResultFalse;
}

tresult PLUGIN_API CVST3PlugView::getSize(ViewRect* size)
{
  if (!size) return kInvalidArgument;
  // Both start at 0, so a path that finds no size falls through to the plug-in's editor size.
  int w = 0;
  int h = 0;
  if (mAttached)
  {
    w = mWindow.GetWidth();
    h = mWindow.GetHeight();
  }
  else
  {
    // Before the editor exists its size is that of a context made now, at
    // the plug-in's current GUI scale.
    IPlugAPIBase& plug = mOwner.GetPlug();
    if (IGraphics* open = Graphics())
    {
      w = open->PixelWidth();
      h = open->PixelHeight();
    }
    else if (plug.mMakeGraphicsFunc)
    {
      // A throwaway UI is built only to read its pixel size and is destroyed at the end of the
      // block.
      std::unique_ptr<IEditorUI> probe = plug.mMakeGraphicsFunc();
      if (IGraphics* made = IGraphics::From(probe.get()))
      {
        w = made->PixelWidth();
        h = made->PixelHeight();
      }
    }
    // Used when neither context reported a positive size.
    if (w <= 0 || h <= 0)
    {
      w = plug.GetEditorWidth();
      h = plug.GetEditorHeight();
    }
  }
  *size = ViewRect(0, 0, w, h);
  return kResultTrue;
}

tresult PLUGIN_API CVST3PlugView::onSize(ViewRect* newSize)
{
  if (!newSize) return kInvalidArgument;
  // Hosts call this from inside resizeView: it only follows, never asks.
  if (mAttached) mWindow.SetSize(newSize->getWidth(), newSize->getHeight());
  return kResultTrue;
}

tresult PLUGIN_API CVST3PlugView::onFocus(TBool)
{
  // Focus changes are accepted without action.
  return kResultOk;
}

tresult PLUGIN_API CVST3PlugView::setFrame(IPlugFrame* frame)
{
  // Stored without taking a reference; attached() requires it to be set.
  mFrame = frame;
  return kResultOk;
}

tresult PLUGIN_API CVST3PlugView::checkSizeConstraint(ViewRect* rect)
{
  // Any proposed rect is snapped to the current size at its own top-left. For example,
  // (10,10,500,500) with an 800x600 view becomes (10,10,810,610).
  if (!rect) return kInvalidArgument;
  ViewRect size;
  getSize(&size);
  rect->right = rect->left + size.getWidth();
  rect->bottom = rect->top + size.getHeight();
  return kResultTrue;
}

} // namespace velmora::vst3
