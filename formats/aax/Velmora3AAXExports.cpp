// Operations of the plug-in class that only the AAX deliverable carries.
#include "engine/FFT.h"
#include "engine/Levels.h"
#include "engine/Reference.h"
#include "framework/os/WidePath.h"
#include "persistence/AudioAnalysis.h"
#include "plugin/Velmora3.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
std::string JoinPath(const std::string& folder, const char* file)
{
  std::string path = folder;
  // back() needs at least one character, and both callers return early on an empty folder.
  if (path.back() != '/')
    path += '/';
  return path + file;
}

double At(const std::vector<double>& v, int i)
{
  // An index past the end reads as 0.0, so curves shorter than the capture curve give zeros in
  // their columns.
  return i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : 0.0;
}
} // namespace

void Velmora3::ExportCurveDataCSV(const std::string& folder) const
{
  if (folder.empty())
    return;
  FILE* file = WideFOpen(WidePath(JoinPath(folder, "curve_data.csv")), "wb");
  if (!file)
    return;
  // The mode is read once, so every row uses the same reference source.
  const int mode = mReferenceMode.load();
  mDSP.ReadCurves([&](const SCurveSet& curves) {
    std::fputs("Frq (Hz);Mag Ref (dB);Mag FP (dB);Mag Diff (dB);Mag Final (dB);\n", file);
    const SCurve& capture = curves.mCaptureCurve;
    const SEPCREFDATA2& builtin = BuiltinReferenceForMode(mode);
    // The row count follows the capture curve.
    for (int i = 0; i < capture.mCount; ++i)
    {
      // Custom mode reads the stored reference curve. Other modes read row 2 of the built-in
      // reference for the mode, and 0 past its count. Both are amplitudes converted to dB on
      // output, while the correction is already in dB and is added to the capture's dB for the
      // final column.
      const double reference = mode == kRefModeCustom ? At(curves.mReferenceCurve.mMag, i)
                                                      : (i < builtin.mRow2.mCount ? builtin.mRow2.mMag[i] : 0.0);
      const double captureDB = AmpToDB(At(capture.mMag, i));
      const double correction = At(curves.mCorrectionCurve.mMag, i);
      std::fprintf(file, "%.2lf;%.2lf;%.2lf;%.2lf;%.2lf;\n", At(capture.mFreq, i), AmpToDB(reference), captureDB,
                   correction, captureDB + correction);
    }
  });
  std::fclose(file);
}

bool Velmora3::ExportRefDataCpp(const std::string& folder, const std::string& fileName, CMFFT& analyser,
                                double sampleRate) const
{
  if (folder.empty())
    return false;
  return ExportReferenceDataCpp(JoinPath(folder, "ref_data.cpp"), fileName, analyser, sampleRate);
}

double Velmora3::LinearMap(double x, double x0, double x1, double y0, double y1) noexcept
{
  const double k = (y1 - y0) / (x1 - x0);
  // The result is y1 + k * (x - x1). With x0 = 0, x1 = 10, y0 = 0, y1 = 100 and x = 5, k is 10 and
  // the result is 50.
  return y1 - k * x1 + k * x;
}

void Velmora3::MakeZeroPhase(double* values, int n)
{
  if (!values || n <= 0)
    return;
  int size = 1;
  // Rounds up to a power of two; n = 5 gives 8.
  while (size < n)
    size *= 2;
  // Interleaved real and imaginary pairs, with imaginary parts zero and the padding zero.
  std::vector<double> data(2 * static_cast<size_t>(size), 0.0);
  for (int k = 0; k < n; ++k)
    data[2 * static_cast<size_t>(k)] = values[k];
  // The magnitude spectrum of real values is even, so the transform's sign
  // convention does not change the result.
  FFTComplexInPlace(data.data(), size);
  const double scale = 1.0 / size;
  for (int k = 0; k < size; ++k)
  {
    const double re = data[2 * static_cast<size_t>(k)];
    const double im = data[2 * static_cast<size_t>(k) + 1];
    data[2 * static_cast<size_t>(k)] = std::sqrt(re * re + im * im) * scale;
    data[2 * static_cast<size_t>(k) + 1] = 0.0;
  }
  // Only the real parts of this second transform are read back.
  FFTComplexInPlace(data.data(), size);
  // Copies n consecutive values from (size - n) / 2; n = 5 and size = 8 read indices 1 to 5.
  const int start = (size - n) / 2;
  for (int k = 0; k < n; ++k)
    values[k] = data[2 * static_cast<size_t>(start + k)];
}

const char* Velmora3::FirstEmptyString(const char* const* list, int count) noexcept
{
  if (!list)
    return nullptr;
  for (int i = 0; i < count; ++i)
    if (list[i] && list[i][0] == '\0')
      return list[i];
  return nullptr;
}
