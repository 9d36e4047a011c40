#pragma once
// The test host's window mode: a top-level X window that implements the
// editor's IPlugFrame and offers Linux::IRunLoop on a poll() loop, as a Linux
// DAW does. The host runs the loop itself (RunFor, RunUntil); every callback
// runs on the calling thread. Single-threaded test use.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"

namespace velmora::vst3host {

// A run loop on poll(): descriptors the plug-in registered are watched, its
// timers fire when due.
class CPollRunLoop : public Steinberg::Linux::IRunLoop
{
public:
  virtual ~CPollRunLoop() = default;
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Lives in its host window: references never free it.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefs; }

  // One round: waits up to `maxWaitMs` (less when a timer is due sooner) for
  // a watched descriptor, calls the ready handlers, then the due timers.
  void RunOnce(int maxWaitMs);
  void RunFor(int ms);
  // Runs until `done` answers true; false when `timeoutMs` passed first.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs);

  size_t NumEventHandlers() const { return mHandlers.size(); }
  size_t NumTimers() const { return mTimers.size(); }
  // References the plug-in holds on the loop beyond the host's own.
  Steinberg::uint32 ExtraRefs() const { return mRefs - 1; }
  // A descriptor the host itself watches (its own X connection).
  void SetHostDescriptor(int fd, std::function<void()> onReady);

private:
  using Clock = std::chrono::steady_clock;
  struct STimer
  {
    Steinberg::Linux::ITimerHandler* mHandler;
    std::chrono::milliseconds mInterval;
    Clock::time_point mDue;
  };
  std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> mHandlers;
  std::vector<STimer> mTimers;
  Steinberg::uint32 mRefs = 1;
  int mHostFd = -1;
  std::function<void()> mOnHostFd;
};

class CX11HostWindow : public Steinberg::IPlugFrame
{
public:
  // A top-level window of w x h on $DISPLAY; null with a reason when there
  // is no display. With `offerRunLoop` false the frame offers no run loop.
  static std::unique_ptr<CX11HostWindow> Create(int w, int h, std::string& error, bool offerRunLoop = true);
  virtual ~CX11HostWindow();

  // setFrame, getSize (the window takes that size), attached().
  Steinberg::tresult Attach(Steinberg::IPlugView* view);
  // removed(), setFrame(null). Keeps no reference to the view.
  Steinberg::tresult Remove();

  CPollRunLoop& RunLoop() { return mRunLoop; }
  unsigned long Window() const { return mWindow; }
  // The first child window (the plug-in's), or 0.
  unsigned long ChildWindow() const;
  // Size of the top-level window as the host keeps it.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // The child window's pixels, 0xRRGGBB, row by row; false when it has none.
  bool Capture(std::vector<unsigned int>& pixels, int& w, int& h) const;
  // Destroys the top-level window (and so the plug-in's child) the way a host
  // does that tears its window down before calling removed().
  void DestroyWindowFirst();
  // True after the window manager asked to close the window.
  bool CloseRequested() const { return mCloseRequested; }

  // Sizes asked for through resizeView, and whether to agree.
  std::vector<Steinberg::ViewRect> mResizeRequests;
  bool mRefuseResize = false;

  // IPlugFrame
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefs; }

private:
  CX11HostWindow() = default;
  void DrainHostEvents();

  void* mDisplay = nullptr;
  unsigned long mWindow = 0;
  unsigned long mDeleteAtom = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool mOfferRunLoop = true;
  bool mCloseRequested = false;
  Steinberg::IPlugView* mView = nullptr;
  CPollRunLoop mRunLoop;
  Steinberg::uint32 mRefs = 1;
};

} // namespace velmora::vst3host
