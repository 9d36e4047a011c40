/*
 * Implements a poll()-based run loop that a plug-in can register descriptors and timers with, and
 * an X11 top-level window that serves as the editor's plug frame. Create opens the display, maps
 * the window and gives the X connection's descriptor to the loop, so each round drains X events
 * and notices a close request. Attach gives the view its frame, sizes the window to the view and
 * embeds it. Remove undoes this, and the destructor calls Remove before destroying the window and
 * closing the display. resizeView records each request and, unless refused, resizes the window and
 * calls onSize inside the call.
 */
#include "tools/vst3host/HostWindow.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

#include "tools/vst3host/X11Capture.h"

namespace velmora::vst3host {

using namespace Steinberg;

namespace {
// The header keeps mDisplay as void* and includes no Xlib header; this casts it back.
Display* Dpy(void* d)
{
  return static_cast<Display*>(d);
}
} // namespace

// --- CPollRunLoop ---

tresult PLUGIN_API CPollRunLoop::queryInterface(const TUID iid, void** obj)
{
  // FUnknown is answered with the IRunLoop pointer as well, since that is the only interface the
  // loop has.
  QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::IRunLoop)
  QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CPollRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  // Duplicates are not checked: the same handler registered twice gets two entries, each holding
  // its own reference.
  if (!handler || fd < 0)
    return kInvalidArgument;
  handler->addRef();
  mHandlers.emplace_back(handler, fd);
  return kResultOk;
}

tresult PLUGIN_API CPollRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  bool found = false;
  // Erases every entry for the handler and releases once per entry, so a handler watching two
  // descriptors is dropped entirely.
  for (auto it = mHandlers.begin(); it != mHandlers.end();)
  {
    if (it->first == handler)
    {
      handler->release();
      it = mHandlers.erase(it);
      found = true;
    }
    else
      ++it;
  }
  return found ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API CPollRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  // The first firing is one interval after registration: 50 ms registered at t is due at t+50.
  if (!handler || milliseconds == 0)
    return kInvalidArgument;
  handler->addRef();
  const std::chrono::milliseconds interval(milliseconds);
  mTimers.push_back({handler, interval, Clock::now() + interval});
  return kResultOk;
}

tresult PLUGIN_API CPollRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  bool found = false;
  for (auto it = mTimers.begin(); it != mTimers.end();)
  {
    if (it->mHandler == handler)
    {
      handler->release();
      it = mTimers.erase(it);
      found = true;
    }
    else
      ++it;
  }
  return found ? kResultOk : kInvalidArgument;
}

void CPollRunLoop::SetHostDescriptor(int fd, std::function<void()> onReady)
{
  mHostFd = fd;
  mOnHostFd = std::move(onReady);
}

void CPollRunLoop::RunOnce(int maxWaitMs)
{
  const auto now = Clock::now();
  // poll() with a negative timeout would block indefinitely, so a negative wait becomes 0.
  int wait = std::max(0, maxWaitMs);
  for (const STimer& t : mTimers)
  {
    // An overdue timer gives a negative value, clamped to 0. With maxWaitMs 10 and a timer due in
    // 4 ms, the wait is 4.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.mDue - now).count();
    wait = std::min(wait, static_cast<int>(std::max<long long>(0, left)));
  }
  std::vector<pollfd> fds;
  // A copy, so callbacks that register or unregister handlers neither invalidate this iteration
  // nor shift the index match between handlers and fds.
  const auto handlers = mHandlers;
  for (const auto& h : handlers)
    fds.push_back({h.second, POLLIN, 0});
  // The host descriptor goes last, so fds[i] lines up with handlers[i] for every i below
  // handlers.size().
  if (mHostFd >= 0)
    fds.push_back({mHostFd, POLLIN, 0});
  poll(fds.data(), fds.size(), wait);
  for (size_t i = 0; i < handlers.size(); ++i)
  {
    if (!fds[i].revents)
      continue;
    // A handler an earlier callback unregistered is not called.
    const bool stillThere = std::any_of(mHandlers.begin(), mHandlers.end(),
                                        [&](const auto& h) { return h.first == handlers[i].first; });
    if (stillThere)
      handlers[i].first->onFDIsSet(handlers[i].second);
  }
  // Called each round whether or not poll flagged the descriptor, because events Xlib has already
  // read into its queue leave the socket quiet.
  if (mHostFd >= 0 && mOnHostFd)
    mOnHostFd();
  // Taken after the wait and the callbacks, so timers that fell due during them fire in this
  // round.
  const auto later = Clock::now();
  const auto timers = mTimers;
  for (const STimer& t : timers)
  {
    if (t.mDue > later)
      continue;
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const STimer& x) { return x.mHandler == t.mHandler; });
    if (it == mTimers.end())
      continue;
    // The next due time counts from now, not from the old due time: interval 50, due at 100, round
    // at 130 gives 180, with no burst of catch-up firings. It is set before onTimer, which may
    // change mTimers and invalidate `it`.
    it->mDue = later + it->mInterval;
    t.mHandler->onTimer();
  }
}

void CPollRunLoop::RunFor(int ms)
{
  // ms of 0 or less runs no round.
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end)
    RunOnce(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

bool CPollRunLoop::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // done is checked before each round, so a condition that is already true returns at once. Rounds
  // of at most 10 ms bound how late the timeout is noticed.
  while (!done())
  {
    if (Clock::now() >= end)
      return false;
    RunOnce(10);
  }
  return true;
}

// --- CX11HostWindow ---

std::unique_ptr<CX11HostWindow> CX11HostWindow::Create(int w, int h, std::string& error, bool offerRunLoop)
{
  // Opens the display named by $DISPLAY.
  Display* d = XOpenDisplay(nullptr);
  if (!d)
  {
    error = "cannot open the X display";
    return nullptr;
  }
  std::unique_ptr<CX11HostWindow> window(new CX11HostWindow());
  window->mDisplay = d;
  window->mWidth = w;
  window->mHeight = h;
  window->mOfferRunLoop = offerRunLoop;
  const int screen = DefaultScreen(d);
  window->mWindow = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), 0, BlackPixel(d, screen), BlackPixel(d, screen));
  XStoreName(d, window->mWindow, "Velmora3 test host");
  // With WM_DELETE_WINDOW registered, a close from the window manager arrives as a ClientMessage
  // instead of ending the connection.
  Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  window->mDeleteAtom = deleteAtom;
  XSetWMProtocols(d, window->mWindow, &deleteAtom, 1);
  XSelectInput(d, window->mWindow, StructureNotifyMask);
  XMapWindow(d, window->mWindow);
  // Ensures the window exists on the server before a plug-in embeds into it.
  XSync(d, False);
  // A raw pointer is enough: the run loop is a member of the window and dies with it.
  CX11HostWindow* self = window.get();
  window->mRunLoop.SetHostDescriptor(ConnectionNumber(d), [self] { self->DrainHostEvents(); });
  return window;
}

CX11HostWindow::~CX11HostWindow()
{
  // Detaches the view first, so it hears removed() while its parent window still exists.
  Remove();
  if (mDisplay)
  {
    // mWindow is 0 after DestroyWindowFirst, so the window is not destroyed twice.
    if (mWindow)
      XDestroyWindow(Dpy(mDisplay), mWindow);
    XCloseDisplay(Dpy(mDisplay));
  }
}

void CX11HostWindow::DestroyWindowFirst()
{
  XDestroyWindow(Dpy(mDisplay), mWindow);
  XSync(Dpy(mDisplay), False);
  // From here on, ChildWindow returns 0, resizeView refuses, and the destructor only closes the
  // display.
  mWindow = 0;
}

void CX11HostWindow::DrainHostEvents()
{
  Display* d = Dpy(mDisplay);
  while (XPending(d) > 0)
  {
    XEvent e;
    XNextEvent(d, &e);
    // A WM_PROTOCOLS message carries the protocol atom in data.l[0].
    if (e.type == ClientMessage && static_cast<unsigned long>(e.xclient.data.l[0]) == mDeleteAtom)
      mCloseRequested = true;
  }
}

tresult CX11HostWindow::Attach(IPlugView* view)
{
  // Only one view at a time. A second Attach returns kResultFalse.
  if (!view || mView)
    return kResultFalse;
  // The frame is set before attached(), so the view can call resizeView while it attaches.
  view->setFrame(this);
  ViewRect size;
  // When getSize fails or reports zero, the window keeps the size given to Create.
  if (view->getSize(&size) == kResultTrue && size.getWidth() > 0 && size.getHeight() > 0)
  {
    mWidth = size.getWidth();
    mHeight = size.getHeight();
    XResizeWindow(Dpy(mDisplay), mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
    XSync(Dpy(mDisplay), False);
  }
  const tresult result = view->attached(reinterpret_cast<void*>(mWindow), kPlatformTypeX11EmbedWindowID);
  if (result != kResultOk)
  {
    // After a refusal, mView stays null, so Remove will not call removed() on this view.
    view->setFrame(nullptr);
    return result;
  }
  mView = view;
  return result;
}

tresult CX11HostWindow::Remove()
{
  if (!mView)
    return kResultFalse;
  // removed() is called before the frame is cleared, so the view can still reach its frame while
  // it detaches.
  const tresult result = mView->removed();
  mView->setFrame(nullptr);
  mView = nullptr;
  return result;
}

unsigned long CX11HostWindow::ChildWindow() const
{
  if (!mWindow)
    return 0;
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  unsigned long child = 0;
  // Takes the first entry of the list XQueryTree returns, which is the bottom-most child in
  // stacking order.
  if (XQueryTree(Dpy(mDisplay), mWindow, &root, &parent, &children, &n) && n > 0)
    child = children[0];
  if (children)
    XFree(children);
  return child;
}

bool CX11HostWindow::Capture(std::vector<unsigned int>& pixels, int& w, int& h) const
{
  const unsigned long child = ChildWindow();
  return child && CaptureX11Window(Dpy(mDisplay), child, pixels, w, h);
}

tresult PLUGIN_API CX11HostWindow::resizeView(IPlugView* view, ViewRect* newSize)
{
  if (!view || !newSize)
    return kInvalidArgument;
  // Recorded before any refusal, so tests see every request, including those refused or made after
  // the window is gone.
  mResizeRequests.push_back(*newSize);
  if (mRefuseResize || !mWindow)
    return kResultFalse;
  mWidth = newSize->getWidth();
  mHeight = newSize->getHeight();
  XResizeWindow(Dpy(mDisplay), mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
  XSync(Dpy(mDisplay), False);
  // As hosts do: the view hears its new size from inside this call.
  view->onSize(newSize);
  return kResultTrue;
}

tresult PLUGIN_API CX11HostWindow::queryInterface(const TUID iid, void** obj)
{
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
  QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
  if (mOfferRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
  {
    mRunLoop.addRef();
    *obj = static_cast<Linux::IRunLoop*>(&mRunLoop);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

} // namespace velmora::vst3host
