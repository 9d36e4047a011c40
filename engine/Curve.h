#pragma once
// The curve record every curve of the plug-in uses: capture (linear
// magnitudes), correction (dB) and reference (linear magnitudes).

#include <cstddef>
#include <vector>

struct SCurve
{
  int mCount = 0;           // number of bands; 0 in a fresh record
  std::vector<double> mMag; // mCount band values
  std::vector<double> mFreq;// mCount band centre frequencies in Hz

  // Gives the record `count` bands with both arrays zero-filled; a count of 0
  // changes nothing. Allocates: set-up threads only.
  static void Resize(SCurve* curve, int count)
  {
    if (count <= 0)
      return;
    curve->mCount = count;
    curve->mMag.assign(static_cast<std::size_t>(count), 0.0);
    curve->mFreq.assign(static_cast<std::size_t>(count), 0.0);
  }
};
