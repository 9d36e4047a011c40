/*
 * Fills `correction` with the dB difference between the reference and the captured magnitudes.
 * Inside [lowHz, min(fs/2, highHz)] each value is clamped to ±kMaxCorrectionDB, and outside it the
 * value is 0. The whole curve is then shifted so that the lowest and highest values inside
 * [normLowHz, normHighHz] sit evenly around 0 dB. The bin count is the smallest of `count` and the
 * sizes of both curves.
 */
#include "plugin/CorrectionCurve.h"

#include "engine/Levels.h"

#include <algorithm>

void ComputeCorrectionCurve(int count, const double* refMag, const double* refFreq, double lowHz,
                            double highHz, double normLowHz, double normHighHz, const SCurve* capture,
                            SCurve* correction, double fs) noexcept
{
  if (!refMag || !refFreq || !capture || !correction)
    return;
  count = std::min({count, capture->mCount, correction->mCount,
                    static_cast<int>(capture->mMag.size()), static_cast<int>(correction->mMag.size())});
  if (count <= 0)
    return;

  // The band never goes above the Nyquist frequency.
  const double upperHz = std::min(fs * 0.5, highHz);
  double* c = correction->mMag.data();
  const double* fingerprint = capture->mMag.data();

  for (int j = 0; j < count; ++j)
  {
    const double f = refFreq[j];
    const double difference = AmpToDB(refMag[j]) - AmpToDB(fingerprint[j]);
    c[j] = (f >= lowHz && f <= upperHz) ? std::clamp(difference, -kMaxCorrectionDB, kMaxCorrectionDB) : 0.0;
  }

  bool anyInWindow = false;
  double lo = 0.0, hi = 0.0;
  for (int j = 0; j < count; ++j)
  {
    const double f = refFreq[j];
    if (f < normLowHz || f > normHighHz)
      continue;
    // Points in the window that fell outside the correction band are 0 and still count for lo and
    // hi.
    if (!anyInWindow)
    {
      lo = hi = c[j];
      anyInWindow = true;
    }
    lo = std::min(lo, c[j]);
    hi = std::max(hi, c[j]);
  }
  // With no bin in the window, the curve is left unshifted.
  if (!anyInWindow)
    return;

  // Example: lo = -4 and hi = 2 give a shift of -1, so the window then spans -3 to 3 dB.
  const double shift = (lo + hi) * 0.5;
  for (int j = 0; j < count; ++j)
    c[j] -= shift;
}
