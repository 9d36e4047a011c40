/*
 * Allocates zeroed two-dimensional double buffers, clamping negative sizes to zero first.
 */
#include "engine/Buffers.h"

#include <algorithm>
#include <cstddef>

std::vector<std::vector<double>> AllocBuffers2D(int len, int count)
{
  const auto n = static_cast<std::size_t>(std::max(len, 0));
  return std::vector<std::vector<double>>(static_cast<std::size_t>(std::max(count, 0)), std::vector<double>(n, 0.0));
}
