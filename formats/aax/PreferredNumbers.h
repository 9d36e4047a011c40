#pragma once
// The R80 series of preferred numbers (ISO 3) over five decades, 1.0 to
// 97500, as nominal band centres. Carried by the AAX deliverable only.
// A band type selects every n-th entry of the grid: type 0 every 8th (R10),
// 1 every 4th (R20), 2 every 2nd (R40), any other type every entry (R80).
// Pure apart from the grid: any thread; nothing allocates.

inline constexpr int kPreferredGridSize = 400;
inline constexpr double kPreferredCentreLowHz = 10.0;
inline constexpr double kPreferredCentreHighHz = 22050.0;

// Step n of a band type in the grid.
int PreferredNumberStep(int type) noexcept;

// Writes the 400 values in ascending order.
void FillPreferredNumberGrid(double* grid) noexcept;

// row -1: how many entries of the type's series lie in [low, high];
// row -2: how many of all 400 entries lie below low;
// any other row: the entry at row * n + column, NaN outside the grid.
double ReadPreferredNumberGrid(const double* grid, int row, int column, int type, double low, double high) noexcept;

// Fills the grid and counts the type's centres from 10 Hz to 22050 Hz: 34,
// 67, 134 or 268.
int CountPreferredBandCentres(double* grid, int type) noexcept;

// On a filled grid, writes CountPreferredBandCentres' number of centres: 10 Hz
// and every n-th entry above it, the last one replaced by 22050.
void GetPreferredBandCentres(const double* grid, int type, double* centres) noexcept;
