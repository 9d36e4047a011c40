#pragma once
// The pixels an X window shows, read back from the server, for a host that
// compares what an editor drew. Xlib's macros (None, Bool) collide with
// names elsewhere: include this after every other header of ours.

#include <cstddef>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora::vst3host {

// The pixels of `window` as 0xRRGGBB, row by row; false when the window is
// gone or cannot be read. The caller syncs the connection first when it
// needs what was just drawn.
inline bool CaptureX11Window(Display* display, ::Window window, std::vector<unsigned int>& pixels, int& w, int& h)
{
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a))
    return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  if (!image)
    return false;
  w = a.width;
  h = a.height;
  pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
        static_cast<unsigned int>(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return true;
}

} // namespace velmora::vst3host
