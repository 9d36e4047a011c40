/*
 * Builds a 400-entry ascending table of preferred numbers from one decade of hundredths, and
 * answers counts and lookups over the subsequence that a band type's step selects.
 * FillPreferredNumberGrid must run before any reading function. CountPreferredBandCentres fills
 * the grid itself, while GetPreferredBandCentres expects a grid that is already filled. The
 * centres start at the entry found by counting all entries below 10 Hz, then advance by the type's
 * step.
 */
#include "formats/aax/PreferredNumbers.h"

#include <limits>

namespace
{
// One decade of R80 in hundredths.
constexpr int kR80[80] = {100, 103, 106, 109, 112, 115, 118, 122, 125, 128, 132, 136, 140, 145, 150, 155,
                          160, 165, 170, 175, 180, 185, 190, 195, 200, 206, 212, 218, 224, 230, 236, 243,
                          250, 258, 265, 272, 280, 290, 300, 307, 315, 325, 335, 345, 355, 365, 375, 387,
                          400, 412, 425, 437, 450, 462, 475, 487, 500, 515, 530, 545, 560, 580, 600, 615,
                          630, 650, 670, 690, 710, 730, 750, 775, 800, 825, 850, 875, 900, 925, 950, 975};

// The series is the entries whose index is a multiple of the step. With step 8, decades 1 to 3
// give 30 entries from 10 to 8000, and decade 4 adds 10000, 12500, 16000 and 20000, which makes 34
// in [10, 22050].
int CountInRange(const double* grid, int step, double low, double high) noexcept
{
  int n = 0;
  for (int i = 0; i < kPreferredGridSize; i += step)
    if (grid[i] >= low && grid[i] <= high)
      ++n;
  return n;
}

// Every entry is counted, whatever the type. On a filled grid this is the index of the first entry
// at or above `low`, so for 10 Hz it is 80.
int CountBelow(const double* grid, double low) noexcept
{
  int n = 0;
  for (int i = 0; i < kPreferredGridSize; ++i)
    if (grid[i] < low)
      ++n;
  return n;
}
} // namespace

int PreferredNumberStep(int type) noexcept
{
  switch (type)
  {
  case 0: return 8;
  case 1: return 4;
  case 2: return 2;
  default: return 1;
  }
}

void FillPreferredNumberGrid(double* grid) noexcept
{
  // Hundredths divided (first two decades) or multiplied exactly, so 1.03 is
  // the double nearest 1.03.
  constexpr double kDivisor[2] = {100.0, 10.0};
  constexpr double kFactor[3] = {1.0, 10.0, 100.0};
  for (int decade = 0; decade < 5; ++decade)
    for (int k = 0; k < 80; ++k)
      grid[decade * 80 + k] = decade < 2 ? kR80[k] / kDivisor[decade] : kR80[k] * kFactor[decade - 2];
}

double ReadPreferredNumberGrid(const double* grid, int row, int column, int type, double low, double high) noexcept
{
  const int step = PreferredNumberStep(type);
  if (row == -1)
    return CountInRange(grid, step, low, high);
  if (row == -2)
    return CountBelow(grid, low);
  // The index is computed in 64 bits so that row * step cannot overflow before the bounds test.
  // Type 1, row 3, column 1 gives index 13, which is 1.40.
  const long long index = static_cast<long long>(row) * step + column;
  if (row < 0 || column < 0 || index >= kPreferredGridSize)
    return std::numeric_limits<double>::quiet_NaN();
  return grid[index];
}

int CountPreferredBandCentres(double* grid, int type) noexcept
{
  FillPreferredNumberGrid(grid);
  return CountInRange(grid, PreferredNumberStep(type), kPreferredCentreLowHz, kPreferredCentreHighHz);
}

void GetPreferredBandCentres(const double* grid, int type, double* centres) noexcept
{
  const int step = PreferredNumberStep(type);
  const int count = CountInRange(grid, step, kPreferredCentreLowHz, kPreferredCentreHighHz);
  const int first = CountBelow(grid, kPreferredCentreLowHz);
  for (int i = 0; i < count; ++i)
    centres[i] = grid[first + i * step];
  // With step 1 the last entry in range is 21800 (hundredths 218 * 100), and it is overwritten
  // with 22050.
  if (count > 0)
    centres[count - 1] = kPreferredCentreHighHz;
}
