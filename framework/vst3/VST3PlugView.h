#pragma once
// The editor in a VST3 host's window on Linux ("X11EmbedWindowID"). attached()
// opens the plug-in's editor through the delegate's lifecycle and puts it into
// a child window of the host's window (CX11Window); removed() closes and frees
// everything, so the next attached() builds anew.
//
// The host's run loop (Linux::IRunLoop, taken from the frame: some hosts offer
// it only there) drives it: the X connection's descriptor, a frame-clock timer,
// while a file chooser runs its output pipe, and while connected the session
// bus of the desktop portal (file chooser and opening of pages and files). When the host context
// offered no run loop at initialize, the instance's idle timer runs on the
// frame's run loop while the view is attached. Nothing here starts a thread.
//
// The size follows the plug-in's GUI scale, never the host: canResize is
// false; when the editor's image changes size the view asks the host with
// IPlugFrame::resizeView and resizes its window when the host agrees.
//
// Threads: the host's UI thread only.

#include "framework/graphics/X11FileDialog.h"
#include "framework/graphics/X11Window.h"
#include "framework/os/DesktopPortal.h"
#include "framework/os/UrlOpener.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <atomic>
#include <memory>

class IGraphics;

namespace velmora::vst3 {

class IPlugVST3;

class CVST3PlugView : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport
{
public:
  // Frame clock of the window while attached.
  static constexpr int kFrameIntervalMs = 16;

  // Keeps a reference to `owner` until the view is freed.
  explicit CVST3PlugView(IPlugVST3& owner);
  virtual ~CVST3PlugView();

  // Closes the editor as removed() would; the owner calls it when it is
  // terminated with the view still attached.
  void Detach();
  bool IsAttached() const { return mAttached; }
  CX11Window& GetWindow() { return mWindow; }
  CX11FileDialog* GetFileDialog() const { return mDialog.get(); }
  CDesktopPortal* GetPortal() const { return mPortal.get(); }

  // IPlugView
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IPlugViewContentScaleSupport: accepted and ignored, the GUI scale is the
  // plug-in's own.
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor) override { return Steinberg::kResultOk; }

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

private:
  // Run-loop callbacks, owned by the view; the host's references never free
  // them, and they are unregistered before the view lets go of the run loop.
  class CFdHandler : public Steinberg::Linux::IEventHandler
  {
  public:
    explicit CFdHandler(std::function<void()> onReady) : mOnReady(std::move(onReady)) {}
    virtual ~CFdHandler() = default;
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override { mOnReady(); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    std::function<void()> mOnReady;
  };
  class CTimer : public Steinberg::Linux::ITimerHandler
  {
  public:
    explicit CTimer(std::function<void()> onTimer) : mOnTimer(std::move(onTimer)) {}
    virtual ~CTimer() = default;
    void PLUGIN_API onTimer() override { mOnTimer(); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    std::function<void()> mOnTimer;
  };

  IGraphics* Graphics() const;
  void OnFrameTimer();
  // Asks the host for the editor's new size when its image changed size.
  void FollowEditorSize();
  void WatchPipe(int fd, bool watch);
  void WatchBus(int fd, bool watch);
  void ShowMessage(const std::string& text, const char* title);
  // The dialog's Yes/No question in the editor's drawn box; `answer(true)`
  // for Yes. Closing the editor answers No, after the dialog has dropped it.
  void AskYesNo(const std::string& text, const std::string& caption, std::function<void(bool)> answer);

  IPlugVST3& mOwner;
  std::atomic<Steinberg::uint32> mRefs{1};
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  bool mAttached = false;
  bool mOwnsIdleTimer = false;
  bool mPipeWatched = false;
  bool mBusWatched = false;
  int mAskedWidth = 0;
  int mAskedHeight = 0;
  CX11Window mWindow;
  // Made at attached(), destroyed first at Detach: the dialog and the opener
  // hold requests of the portal.
  std::unique_ptr<CDesktopPortal> mPortal;
  std::unique_ptr<CX11FileDialog> mDialog;
  XdgUrlOpener mUrlOpener;
  std::unique_ptr<CDesktopUrlOpener> mDesktopOpener;
  // The context's own opener, given back at Detach.
  IUrlOpener* mPreviousOpener = nullptr;
  CFdHandler mXHandler;
  CFdHandler mPipeHandler;
  CFdHandler mBusHandler;
  CTimer mFrameTimer;
};

} // namespace velmora::vst3
