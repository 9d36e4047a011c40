#pragma once
// Multi-channel scratch buffers of the convolution set-up and the audio-file
// analysis.

#include <vector>

// `count` arrays of `len` doubles each, zero-filled (negative sizes count as
// 0). Allocates: set-up and UI threads only.
std::vector<std::vector<double>> AllocBuffers2D(int len, int count);
