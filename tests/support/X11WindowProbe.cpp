// x11_window_probe: what a test script needs to look at a host's windows on
// $DISPLAY (the host's own window tree, which the script cannot reach into).
//   x11_window_probe find <width> <height>
//       prints the id of the deepest viewable window of that size (the first
//       found, depth first from the root); exit status 1 when there is none
//   x11_window_probe grab <window> <out.png>
//       writes the window's pixels
//   x11_window_probe compare <a.png> <b.png> <tolerance>
//       prints "worst=<n> differing=<fraction>": the largest difference of one
//       colour channel, and the fraction of pixels with a channel more than
//       <tolerance> apart; exit status 2 when the sizes differ
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The deepest viewable window of that size under `w` (a host's frame may have
// the editor's size too; the editor's own window lies inside it).
::Window FindBySize(Display* d, ::Window w, int width, int height)
{
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
    return 0;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  ::Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n))
    for (unsigned int i = 0; i < n && !found; ++i)
      found = FindBySize(d, children[i], width, height);
  if (children)
    XFree(children);
  if (!found && a.width == width && a.height == height)
    found = w;
  return found;
}

int Find(Display* d, int width, int height)
{
  const ::Window w = FindBySize(d, DefaultRootWindow(d), width, height);
  if (!w)
    return 1;
  std::printf("0x%lx\n", w);
  return 0;
}

int Grab(Display* d, ::Window w, const char* path)
{
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
  {
    std::fprintf(stderr, "window 0x%lx is not viewable\n", w);
    return 1;
  }
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image)
    return 1;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
    {
      const auto p = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
      std::memcpy(data + y * stride + x * 4, &p, 4);
    }
  cairo_surface_mark_dirty(s);
  XDestroyImage(image);
  const bool ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok ? 0 : 1;
}

int Compare(const char* pathA, const char* pathB, int tolerance)
{
  cairo_surface_t* a = cairo_image_surface_create_from_png(pathA);
  cairo_surface_t* b = cairo_image_surface_create_from_png(pathB);
  int rc = 0;
  if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS || cairo_surface_status(b) != CAIRO_STATUS_SUCCESS)
  {
    std::fprintf(stderr, "cannot read %s or %s\n", pathA, pathB);
    rc = 1;
  }
  else if (cairo_image_surface_get_width(a) != cairo_image_surface_get_width(b) ||
           cairo_image_surface_get_height(a) != cairo_image_surface_get_height(b))
  {
    std::printf("sizes differ: %dx%d and %dx%d\n", cairo_image_surface_get_width(a), cairo_image_surface_get_height(a),
                cairo_image_surface_get_width(b), cairo_image_surface_get_height(b));
    rc = 2;
  }
  else
  {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    int worst = 0;
    long differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
      {
        // Both surfaces are 32 bits per pixel, opaque; the alpha byte is not compared.
        int d = 0;
        for (int c = 0; c < 3; ++c)
          d = std::max(d, std::abs(da[y * sa + x * 4 + c] - db[y * sb + x * 4 + c]));
        worst = std::max(worst, d);
        if (d > tolerance)
          ++differing;
      }
    std::printf("worst=%d differing=%.4f\n", worst, static_cast<double>(differing) / (static_cast<double>(w) * h));
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return rc;
}

int Usage()
{
  std::fprintf(stderr, "usage: x11_window_probe find <w> <h> | grab <window> <out.png> | compare <a.png> <b.png> <tol>\n");
  return 64;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
    return Usage();
  const std::string cmd = argv[1];
  if (cmd == "compare")
    return argc == 5 ? Compare(argv[2], argv[3], std::atoi(argv[4])) : Usage();
  if (!((cmd == "find" || cmd == "grab") && argc == 4))
    return Usage();
  Display* d = XOpenDisplay(nullptr);
  if (!d)
  {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const int rc = cmd == "find" ? Find(d, std::atoi(argv[2]), std::atoi(argv[3]))
                               : Grab(d, static_cast<::Window>(std::strtoul(argv[2], nullptr, 0)), argv[3]);
  XCloseDisplay(d);
  return rc;
}
