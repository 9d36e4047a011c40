#pragma once
// A VST2 host's window for window tests: a top-level window on an X
// connection of the host's own, whose id a test hands to effEditOpen, and
// the captured pixels of any window. Use it from one thread.

#include <cstdint>
#include <vector>

// Xlib's macros (None, Bool) collide with our names: include this header
// after every header of ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

class CX11ParentWindow
{
public:
  CX11ParentWindow()
  {
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
      return;
    const int screen = DefaultScreen(mDisplay);
    mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 650, 470, 0,
                                  BlackPixel(mDisplay, screen), BlackPixel(mDisplay, screen));
    XMapWindow(mDisplay, mWindow);
    // The pointer starts outside the window, whatever an earlier test on the
    // same server left: no hover state in a fresh editor.
    XWarpPointer(mDisplay, 0, RootWindow(mDisplay, screen), 0, 0, 0, 0, DisplayWidth(mDisplay, screen) - 1,
                 DisplayHeight(mDisplay, screen) - 1);
    XSync(mDisplay, False);
  }
  ~CX11ParentWindow()
  {
    if (!mDisplay)
      return;
    XDestroyWindow(mDisplay, mWindow);
    XCloseDisplay(mDisplay);
  }
  CX11ParentWindow(const CX11ParentWindow&) = delete;
  CX11ParentWindow& operator=(const CX11ParentWindow&) = delete;

  ::Window Id() const { return mWindow; }
  void* Handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow)); }

  std::vector<::Window> Children()
  {
    XSync(mDisplay, False);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    std::vector<::Window> result;
    if (XQueryTree(mDisplay, mWindow, &root, &parent, &children, &n))
      result.assign(children, children + n);
    if (children)
      XFree(children);
    return result;
  }

  // The pixels of `window` as 0xRRGGBB.
  bool Capture(::Window window, std::vector<unsigned int>& pixels, int& w, int& h)
  {
    XSync(mDisplay, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(mDisplay, window, &a))
      return false;
    XImage* image = XGetImage(mDisplay, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
      return false;
    w = a.width;
    h = a.height;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[static_cast<size_t>(y * w + x)] = static_cast<unsigned int>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return true;
  }

private:
  Display* mDisplay = nullptr;
  ::Window mWindow = 0;
};

