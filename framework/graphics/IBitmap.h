#pragma once
// Bitmaps: a decoded image at its stored resolution (APIBitmap) and the
// filmstrip view that controls draw from (IBitmap).
//
// Images are stored at double resolution and reported at half size, in
// editor units. Drawing at a draw scale other than the stored one resamples
// each frame on its own into a per-scale copy, so frames never bleed into
// each other; the copy is kept for later draws at the same scale.
//
// Threads: an APIBitmap belongs to the graphics context that loaded it and is
// used on its UI thread only.

#include <cairo.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <memory>
#include <string>

class APIBitmap
{
public:
  // Takes ownership of `surface` (ARGB32); `scale` is its resolution factor
  // (2 for the double-resolution files).
  APIBitmap(cairo_surface_t* surface, int scale);
  ~APIBitmap();
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  cairo_surface_t* Surface() const { return mSurface; }
  int Width() const;  // pixels
  int Height() const; // pixels
  int Scale() const { return mScale; }

  // The image resampled for `drawScale`, frame by frame: each of the
  // `nFrames` frames becomes round(frame size in editor units x drawScale)
  // pixels. Made on first use per scale and frame layout, then cached.
  cairo_surface_t* GetScaled(float drawScale, int nFrames, bool framesAreHorizontal) const;
  // How many resampled copies have been made (for tests and benchmarks); a
  // scale that needs no resampling makes none.
  int NResamples() const { return mNResamples; }

private:
  cairo_surface_t* mSurface;
  int mScale;
  mutable std::map<std::tuple<float, int, bool>, cairo_surface_t*> mScaled;
  mutable int mNResamples = 0;
};

class IBitmap
{
public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<APIBitmap> api, int nFrames, bool framesAreHorizontal, std::string name)
    : mAPI(std::move(api)), mN(nFrames < 1 ? 1 : nFrames), mFramesAreHorizontal(framesAreHorizontal),
      mName(std::move(name))
  {
  }

  bool IsValid() const { return mAPI != nullptr; }
  APIBitmap* GetAPIBitmap() const { return mAPI.get(); }
  const std::string& GetName() const { return mName; }

  // Size in editor units (stored pixels divided by the stored resolution).
  int W() const { return mAPI ? mAPI->Width() / mAPI->Scale() : 0; }
  int H() const { return mAPI ? mAPI->Height() / mAPI->Scale() : 0; }
  int N() const { return mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  // One frame's size in editor units.
  int FW() const { return mFramesAreHorizontal ? W() / mN : W(); }
  int FH() const { return mFramesAreHorizontal ? H() : H() / mN; }

private:
  std::shared_ptr<APIBitmap> mAPI;
  int mN = 1;
  bool mFramesAreHorizontal = false;
  std::string mName;
};
