/*
 * Drives an AAX-built Velmora3 through its export helpers and static numeric utilities and checks
 * the results by hand. Each test builds an SExportPlug, fills curve bands through SetBand, exports
 * into the temporary folder and reads the file back through ReadFile and Lines. Expected CSV rows
 * come from Row, so both sides are rounded to the same two decimals. MakeZeroPhase is checked
 * against a direct DFT computed here rather than against any FFT.
 */
#include "engine/Reference.h"
#include "plugin/Velmora3.h"
#include "TempDataFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Returns the whole file as bytes; a file that cannot be opened yields an empty string, so a
// missing export fails the size or search checks.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on '\n' without keeping it; a final newline adds no empty line, so the count equals the
// rows written.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  return lines;
}

// Formats five values as the CSV writes them, each to two decimals and followed by ';', e.g.
// 11.2246 becomes "11.22;".
std::string Row(double a, double b, double c, double d, double e)
{
  char text[256];
  std::snprintf(text, sizeof(text), "%.2f;%.2f;%.2f;%.2f;%.2f;", a, b, c, d, e);
  return text;
}

struct SExportPlug
{
  // Declared before the plug-in, so the data folder is set before the plug-in is built and removed
  // only after it is destroyed.
  CTempDataFolder mFolder;
  Velmora3 mPlug{kAPIAAX};

  // Writes band i of the capture frequency and of the capture, correction and reference magnitudes
  // in one EditCurves call; i must be a valid band index.
  void SetBand(int i, double freq, double capture, double correction, double reference)
  {
    mPlug.DSP().EditCurves([&](SCurveSet& set) {
      set.mCaptureCurve.mFreq[static_cast<size_t>(i)] = freq;
      set.mCaptureCurve.mMag[static_cast<size_t>(i)] = capture;
      set.mCorrectionCurve.mMag[static_cast<size_t>(i)] = correction;
      set.mReferenceCurve.mMag[static_cast<size_t>(i)] = reference;
      return 0;
    });
  }
};
} // namespace

TEST(Velmora3AAXExports, CurveCSVHeaderAndRowsByHand)
{
  SExportPlug p;
  p.SetBand(0, 10.0, 1.0, 2.5, 0.5);
  p.SetBand(1, 11.2246, 0.0, -1.234, 0.5);
  p.mPlug.ExportCurveDataCSV(p.mFolder.Path());
  const std::vector<std::string> lines = Lines(ReadFile(p.mFolder.Path() + "/curve_data.csv"));
  // The header plus the band rows.
  ASSERT_EQ(lines.size(), 68u);
  EXPECT_EQ(lines[0], "Frq (Hz);Mag Ref (dB);Mag FP (dB);Mag Diff (dB);Mag Final (dB);");
  // Reference mode 0: built-in reference 0, 20 log10 of its band.
  const double ref0 = 20.0 * std::log10(kBuiltinReference0.mRow2.mMag[0]);
  const double ref1 = 20.0 * std::log10(kBuiltinReference0.mRow2.mMag[1]);
  // Band 0: a capture of 1.0 is 0 dB, the correction 2.5 is the difference, and the final value is
  // 0 + 2.5 = 2.5. Band 1 gives -144 + -1.234 = -145.234, printed as -145.23.
  EXPECT_EQ(lines[1], Row(10.0, ref0, 0.0, 2.5, 2.5));
  // A silent band is -144 dB.
  EXPECT_EQ(lines[2], Row(11.2246, ref1, -144.0, -1.234, -145.234));
}

TEST(Velmora3AAXExports, CurveCSVTakesTheCustomReferenceInMode4)
{
  SExportPlug p;
  p.SetBand(0, 10.0, 1.0, 0.0, 0.5);
  // The band is written again after the mode switch, so the export holds these values whatever the
  // switch does to the curves.
  p.mPlug.SetParameterValueFromUI(kParamReferenceMode, 1.0); // mode 4
  p.SetBand(0, 10.0, 1.0, 0.0, 0.5);
  // A trailing '/' on the folder still puts the file directly in it.
  p.mPlug.ExportCurveDataCSV(p.mFolder.Path() + "/");
  const std::vector<std::string> lines = Lines(ReadFile(p.mFolder.Path() + "/curve_data.csv"));
  ASSERT_GE(lines.size(), 2u);
  // A reference of 0.5 is 20 log10 0.5, about -6.02 dB; a capture of 1.0 is 0 dB, and a zero
  // correction leaves the final value at 0.
  EXPECT_EQ(lines[1], Row(10.0, 20.0 * std::log10(0.5), 0.0, 0.0, 0.0));
}

TEST(Velmora3AAXExports, NothingIsWrittenWithoutAFolderOrFile)
{
  SExportPlug p;
  // An empty folder and a folder that does not exist both produce no file and create no directory.
  p.mPlug.ExportCurveDataCSV("");
  p.mPlug.ExportCurveDataCSV(p.mFolder.Path() + "/missing/sub");
  EXPECT_FALSE(std::filesystem::exists(p.mFolder.Path() + "/missing"));
  CMFFT analyser;
  // The C++ reference export reports the same two cases with false.
  EXPECT_FALSE(p.mPlug.ExportRefDataCpp("", "name.wav", analyser, 44100.0));
  EXPECT_FALSE(p.mPlug.ExportRefDataCpp(p.mFolder.Path() + "/missing", "name.wav", analyser, 44100.0));
}

TEST(Velmora3AAXExports, RefDataCppGoesToRefDataInTheFolder)
{
  SExportPlug p;
  CMFFT analyser;
  // The output must name the source file and carry the expected tag string.
  ASSERT_TRUE(p.mPlug.ExportRefDataCpp(p.mFolder.Path(), "song.wav", analyser, 44100.0));
  const std::string text = ReadFile(p.mFolder.Path() + "/ref_data.cpp");
  EXPECT_NE(text.find("song.wav"), std::string::npos);
  EXPECT_NE(text.find("SEPCREFDATA2"), std::string::npos);
}

TEST(Velmora3AAXExports, LinearMapAndFirstEmptyString)
{
  // 5 is halfway through 0..10, giving 150; -1 lies one span below 1..3, giving -1 on 0..1, so
  // there is no clamping.
  EXPECT_DOUBLE_EQ(Velmora3::LinearMap(5.0, 0.0, 10.0, 100.0, 200.0), 150.0);
  EXPECT_DOUBLE_EQ(Velmora3::LinearMap(-1.0, 1.0, 3.0, 0.0, 1.0), -1.0);
  const char* list[] = {"a", "b", "", "c", ""};
  // Returns the empty entry itself, searching only the first count items; with count 2 none is
  // found, and a null list gives nullptr.
  EXPECT_EQ(Velmora3::FirstEmptyString(list, 5), list[2]);
  EXPECT_EQ(Velmora3::FirstEmptyString(list, 2), nullptr);
  EXPECT_EQ(Velmora3::FirstEmptyString(nullptr, 3), nullptr);
}

TEST(Velmora3AAXExports, MakeZeroPhaseMatchesADirectDFT)
{
  // Textbook construction: magnitudes of the N-point DFT of the zero-padded
  // values, scaled by 1/N, transformed back, middle n values taken.
  const struct
  {
    std::vector<double> values;
  } cases[] = {{{1.0, 0.0, 0.0, 0.0}}, {{0.0, 0.0, 1.0, 0.5, -0.25}}, {{0.3, -1.0, 2.0, 0.7, 0.1, -0.4, 0.9}}, {{4.0}}};
  for (const auto& c : cases)
  {
    const int n = static_cast<int>(c.values.size());
    // size is the smallest power of two at least n: 4 stays 4, 5 and 7 become 8, and 1 stays 1.
    int size = 1;
    while (size < n)
      size *= 2;
    std::vector<double> mag(static_cast<size_t>(size));
    for (int k = 0; k < size; ++k)
    {
      std::complex<double> sum;
      for (int j = 0; j < n; ++j)
        sum += c.values[static_cast<size_t>(j)] * std::polar(1.0, -2.0 * std::numbers::pi * j * k / size);
      // Magnitude of the DFT of the values zero-padded to size, divided by size.
      mag[static_cast<size_t>(k)] = std::abs(sum) / size;
    }
    std::vector<double> expected(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
      // The middle n of the size output samples start at (size - n) / 2; for n = 5 and size 8, t
      // runs from 1 to 5.
      const int t = (size - n) / 2 + k;
      double sum = 0.0;
      // A real input's magnitude spectrum is even, so the inverse transform reduces to this cosine
      // sum, and the 1/size scale is already in mag.
      for (int f = 0; f < size; ++f)
        sum += mag[static_cast<size_t>(f)] * std::cos(2.0 * std::numbers::pi * f * t / size);
      expected[static_cast<size_t>(k)] = sum;
    }
    std::vector<double> v = c.values;
    Velmora3::MakeZeroPhase(v.data(), n);
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(v[static_cast<size_t>(k)], expected[static_cast<size_t>(k)], 1e-12) << n << " " << k;
  }
}

TEST(Velmora3AAXExports, MakeZeroPhaseOfNoValuesDoesNothing)
{
  // Zero and negative counts must leave the array untouched.
  for (const int n : {0, -3, -1000})
  {
    double values[2] = {1.5, 2.5};
    Velmora3::MakeZeroPhase(values, n);
    EXPECT_EQ(values[0], 1.5) << n;
    EXPECT_EQ(values[1], 2.5) << n;
  }
}
