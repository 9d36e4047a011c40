#include "framework/graphics/X11Window.h"

#include "framework/graphics/IGraphics.h"
#include "framework/os/CodePage.h"

#include <cmath>

// Xlib defines macros (None, Bool, Status) that collide with our names: it
// comes after every header of ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

namespace
{
Display* Dpy(void* d)
{
  return static_cast<Display*>(d);
}

// Catches the errors of our own requests; the process-wide handler the host
// (or its toolkit) installed is restored when the trap ends.
class CXErrorTrap
{
public:
  explicit CXErrorTrap(Display* display) : mDisplay(display)
  {
    sErrors = 0;
    mPrevious = XSetErrorHandler(&CXErrorTrap::Handler);
  }
  ~CXErrorTrap()
  {
    XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
  }
  bool Failed()
  {
    XSync(mDisplay, False);
    return sErrors != 0;
  }

private:
  static int Handler(Display*, XErrorEvent*)
  {
    ++sErrors;
    return 0;
  }
  static inline int sErrors = 0;
  Display* mDisplay;
  XErrorHandler mPrevious;
};

// The key press of an X key symbol: a key the overlays know, or a printable
// character; false for anything else (function keys, lone modifiers).
bool KeyFromKeySym(KeySym sym, const char* latin1, int nLatin1, IKeyPress& key)
{
  switch (sym)
  {
  case XK_Return:
  case XK_KP_Enter: key.mVK = EVirtualKey::Return; return true;
  case XK_Escape: key.mVK = EVirtualKey::Escape; return true;
  case XK_BackSpace: key.mVK = EVirtualKey::Backspace; return true;
  case XK_Delete:
  case XK_KP_Delete: key.mVK = EVirtualKey::Delete; return true;
  case XK_Left:
  case XK_KP_Left: key.mVK = EVirtualKey::Left; return true;
  case XK_Right:
  case XK_KP_Right: key.mVK = EVirtualKey::Right; return true;
  case XK_Up:
  case XK_KP_Up: key.mVK = EVirtualKey::Up; return true;
  case XK_Down:
  case XK_KP_Down: key.mVK = EVirtualKey::Down; return true;
  case XK_Home:
  case XK_KP_Home: key.mVK = EVirtualKey::Home; return true;
  case XK_End:
  case XK_KP_End: key.mVK = EVirtualKey::End; return true;
  case XK_Tab: key.mVK = EVirtualKey::Tab; return true;
  default: break;
  }
  unsigned long cp = 0;
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
    cp = sym; // Latin-1 key symbols are their code points
  else if ((sym & 0xFF000000UL) == 0x01000000UL)
    cp = sym & 0x00FFFFFFUL;
  else if (nLatin1 == 1 && static_cast<unsigned char>(latin1[0]) >= 0x20 && latin1[0] != 0x7F)
    cp = static_cast<unsigned char>(latin1[0]); // keypad digits and signs
  if (cp == 0) return false;
  // A code point UTF-8 cannot carry leaves the text empty: the overlays ignore it.
  if (cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) AppendUTF8(key.mUtf8, static_cast<char32_t>(cp));
  return true;
}
} // namespace

bool CX11Window::CanOpenDisplay()
{
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

bool CX11Window::Open(unsigned long parent, IGraphics& graphics)
{
  Close();
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  mDisplay = d;
  mGraphics = &graphics;
  mParent = parent;
  mWidth = std::max(1, graphics.PixelWidth());
  mHeight = std::max(1, graphics.PixelHeight());
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  mVisual = visual;
  bool created = false;
  {
    // The trap ends (and syncs) before a failed connection is closed.
    CXErrorTrap trap(d);
    XWindowAttributes parentAttributes;
    if (parent && XGetWindowAttributes(d, parent, &parentAttributes) && !trap.Failed())
    {
      XSetWindowAttributes a{};
      a.background_pixmap = 0; // no background: the editor paints everything
      a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
                     | KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
      // Our own colormap and border: the host's window may have another visual.
      a.colormap = DefaultColormap(d, screen);
      a.border_pixel = 0;
      mWindow = XCreateWindow(d, parent, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 0,
                              DefaultDepth(d, screen), InputOutput, visual,
                              CWBackPixmap | CWBorderPixel | CWEventMask | CWColormap, &a);
      created = !trap.Failed();
    }
    if (created)
    {
      static char empty[1] = {0};
      const Pixmap blank = XCreateBitmapFromData(d, mWindow, empty, 1, 1);
      XColor black{};
      mInvisibleCursor = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
      XFreePixmap(d, blank);
      XMapWindow(d, mWindow);
    }
  }
  if (!created)
  {
    // A parent that is no window (any more): nothing of ours is left.
    XCloseDisplay(d);
    mDisplay = nullptr;
    mWindow = 0;
    mGraphics = nullptr;
    return false;
  }
  mSurface = cairo_xlib_surface_create(d, mWindow, visual, mWidth, mHeight);
  graphics.SetAllControlsDirty();
  graphics.OnFrame();
  Present(0, 0, mWidth, mHeight);
  return true;
}

void CX11Window::Close()
{
  if (!mDisplay) return;
  Display* d = Dpy(mDisplay);
  if (mSurface)
  {
    // Cairo keeps per-display caches in the surface's device; they go with
    // the device, before the connection closes.
    cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(mSurface));
    cairo_surface_finish(mSurface);
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
    if (device)
    {
      cairo_device_finish(device);
      cairo_device_destroy(device);
    }
  }
  {
    // The host may have destroyed its window (and so ours) already.
    CXErrorTrap trap(d);
    if (mWindow) XDestroyWindow(d, mWindow);
    if (mInvisibleCursor) XFreeCursor(d, mInvisibleCursor);
  }
  XCloseDisplay(d);
  mDisplay = nullptr;
  mWindow = 0;
  mInvisibleCursor = 0;
  mGraphics = nullptr;
  mButtonsDown = 0;
  mCursorShownHidden = false;
}

int CX11Window::GetFileDescriptor() const
{
  return mDisplay ? ConnectionNumber(Dpy(mDisplay)) : -1;
}

void CX11Window::ProcessEvents()
{
  if (!mDisplay) return;
  Display* d = Dpy(mDisplay);
  // Reads what arrived on the connection, then hands out everything queued.
  while (XPending(d) > 0)
  {
    XEvent e;
    XNextEvent(d, &e);
    HandleEvent(&e);
    if (!mDisplay) return;
  }
}

bool CX11Window::OnFrameTick()
{
  if (!mDisplay || !mGraphics) return false;
  ProcessEvents();
  IRECT area;
  if (!mGraphics->OnFrame(&area)) return false;
  const float s = mGraphics->GetDrawScale();
  const int x = static_cast<int>(std::floor(area.L * s));
  const int y = static_cast<int>(std::floor(area.T * s));
  const int r = static_cast<int>(std::ceil(area.R * s));
  const int b = static_cast<int>(std::ceil(area.B * s));
  Present(x, y, r - x, b - y);
  return true;
}

void CX11Window::Present(int x, int y, int w, int h)
{
  if (!mSurface || !mGraphics || !mGraphics->GetSurface() || w <= 0 || h <= 0) return;
  cairo_t* cr = cairo_create(mSurface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, mGraphics->GetSurface(), 0, 0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mSurface);
  XFlush(Dpy(mDisplay));
}

void CX11Window::SetSize(int w, int h)
{
  if (!mDisplay || w <= 0 || h <= 0 || (w == mWidth && h == mHeight)) return;
  mWidth = w;
  mHeight = h;
  {
    CXErrorTrap trap(Dpy(mDisplay));
    XResizeWindow(Dpy(mDisplay), mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  cairo_xlib_surface_set_size(mSurface, w, h);
  Present(0, 0, w, h);
}

IMouseMod CX11Window::ModsFromState(unsigned int state) const
{
  return IMouseMod((state & Button1Mask) != 0, (state & Button3Mask) != 0, (state & ShiftMask) != 0,
                   (state & ControlMask) != 0, (state & Mod1Mask) != 0);
}

bool CX11Window::OnKey(const IKeyPress& key)
{
  if (!mGraphics || (mIsModal && mIsModal())) return false;
  const float s = mGraphics->GetDrawScale();
  const bool used = mGraphics->OnKeyDown(mMouseX / s, mMouseY / s, key);
  UpdateCursor();
  return used;
}

bool CX11Window::OnWheel(float distance)
{
  if (!mGraphics || (mIsModal && mIsModal())) return false;
  const float s = mGraphics->GetDrawScale();
  mGraphics->OnMouseWheel(mMouseX / s, mMouseY / s, IMouseMod(), distance);
  return true;
}

void CX11Window::HandleEvent(void* xevent)
{
  XEvent& e = *static_cast<XEvent*>(xevent);
  if (e.xany.window != mWindow || !mGraphics) return;
  IGraphics& g = *mGraphics;
  const float s = g.GetDrawScale();
  const bool modal = mIsModal && mIsModal();
  switch (e.type)
  {
  case Expose:
    Present(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
    break;
  case ButtonPress:
  {
    const XButtonEvent& b = e.xbutton;
    mMouseX = b.x;
    mMouseY = b.y;
    if (modal) break;
    if (b.button == Button4 || b.button == Button5)
    {
      g.OnMouseWheel(b.x / s, b.y / s, ModsFromState(b.state), b.button == Button4 ? 1.0f : -1.0f);
      break;
    }
    if (b.button < Button1 || b.button > Button3) break;
    {
      // Keys go to the editor after a click (text entry), unless the host
      // keeps the focus and passes them on.
      CXErrorTrap trap(Dpy(mDisplay));
      XSetInputFocus(Dpy(mDisplay), mWindow, RevertToParent, CurrentTime);
    }
    IMouseMod mod = ModsFromState(b.state);
    mod.L = b.button == Button1;
    mod.R = b.button == Button3;
    const bool isDouble = b.button == mLastPressButton && b.time - mLastPressTime <= kDoubleClickMs
                          && std::abs(b.x - mLastPressX) <= kDoubleClickDistance
                          && std::abs(b.y - mLastPressY) <= kDoubleClickDistance;
    mButtonsDown |= 1u << b.button;
    if (isDouble)
    {
      // A third press starts counting anew.
      mLastPressButton = 0;
      g.OnMouseDblClick(b.x / s, b.y / s, mod);
    }
    else
    {
      mLastPressButton = b.button;
      mLastPressTime = b.time;
      mLastPressX = b.x;
      mLastPressY = b.y;
      g.OnMouseDown(b.x / s, b.y / s, mod);
    }
    break;
  }
  case ButtonRelease:
  {
    const XButtonEvent& b = e.xbutton;
    if (b.button < Button1 || b.button > Button3) break;
    const bool wasDown = (mButtonsDown & (1u << b.button)) != 0;
    mButtonsDown &= ~(1u << b.button);
    if (!wasDown) break;
    IMouseMod mod = ModsFromState(b.state);
    mod.L = b.button == Button1;
    mod.R = b.button == Button3;
    g.OnMouseUp(b.x / s, b.y / s, mod);
    mMouseX = b.x;
    mMouseY = b.y;
    break;
  }
  case MotionNotify:
  {
    // Only the latest position of a burst of motion counts; a burst ends at
    // any other event, so a press queued between two moves keeps its place.
    while (XEventsQueued(Dpy(mDisplay), QueuedAlready) > 0)
    {
      XEvent next;
      XPeekEvent(Dpy(mDisplay), &next);
      if (next.type != MotionNotify || next.xany.window != mWindow) break;
      XNextEvent(Dpy(mDisplay), &e);
    }
    const XMotionEvent& m = e.xmotion;
    const int dx = m.x - mMouseX;
    const int dy = m.y - mMouseY;
    mMouseX = m.x;
    mMouseY = m.y;
    if (modal)
    {
      g.OnMouseMovedWhileBlocked(m.x / s, m.y / s);
      break;
    }
    if (mButtonsDown & ((1u << Button1) | (1u << Button2) | (1u << Button3)))
    {
      if (dx || dy) g.OnMouseDrag(m.x / s, m.y / s, dx / s, dy / s, ModsFromState(m.state));
    }
    else
      g.OnMouseOver(m.x / s, m.y / s, ModsFromState(m.state));
    break;
  }
  case LeaveNotify:
    if (!mButtonsDown && e.xcrossing.mode == NotifyNormal) g.OnMouseOut();
    break;
  case EnterNotify:
    mMouseX = e.xcrossing.x;
    mMouseY = e.xcrossing.y;
    if (modal)
      g.OnMouseMovedWhileBlocked(mMouseX / s, mMouseY / s);
    else if (!mButtonsDown)
      g.OnMouseOver(mMouseX / s, mMouseY / s, ModsFromState(e.xcrossing.state));
    break;
  case KeyPress:
  {
    if (modal) break;
    char latin1[8] = {};
    KeySym sym = 0;
    const int n = XLookupString(&e.xkey, latin1, sizeof(latin1), &sym, nullptr);
    IKeyPress key;
    key.mMod = ModsFromState(e.xkey.state);
    if (KeyFromKeySym(sym, latin1, n, key)) g.OnKeyDown(mMouseX / s, mMouseY / s, key);
    break;
  }
  default: break;
  }
  UpdateCursor();
}

void CX11Window::UpdateCursor()
{
  if (!mDisplay || !mGraphics) return;
  const bool hidden = mGraphics->IsCursorHidden();
  if (hidden == mCursorShownHidden) return;
  Display* d = Dpy(mDisplay);
  CXErrorTrap trap(d);
  if (hidden)
  {
    // A knob drag: the pointer vanishes and comes back where it was taken.
    mHiddenAtX = mLastPressX;
    mHiddenAtY = mLastPressY;
    mCursorWasLocked = mGraphics->IsCursorLocked();
    XDefineCursor(d, mWindow, mInvisibleCursor);
  }
  else
  {
    XUndefineCursor(d, mWindow);
    if (mCursorWasLocked)
    {
      XWarpPointer(d, 0, mWindow, 0, 0, 0, 0, mHiddenAtX, mHiddenAtY);
      mMouseX = mHiddenAtX;
      mMouseY = mHiddenAtY;
    }
  }
  mCursorShownHidden = hidden;
}
