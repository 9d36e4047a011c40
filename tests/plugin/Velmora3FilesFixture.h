#pragma once
// Helpers for the tests of the file actions, the audio-file jobs and the idle
// tick: access to the job and editor members, an instance with a recording
// editor, and small curve and WAV files on disk.

#include "framework/testing/TestEditorUI.h"
#include "persistence/AudioFixtures.h"
#include "plugin/Velmora3Fixture.h"
#include "plugin/Velmora3Jobs.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

struct Velmora3FilesTestAccess
{
  static int& JobState(Velmora3& p) { return p.mJobState; }
  static std::string& JobPath(Velmora3& p) { return p.mJobPath; }
  static std::string& JobMessage(Velmora3& p) { return p.mJobMessage; }
  static void SetPendingLatency(Velmora3& p, int samples) { p.mPendingLatency = samples; }
  static void RaiseMeterUpdate(Velmora3& p) { p.DSP().RaiseMeterUpdateForTest(); }
  static void RaiseResize(Velmora3& p) { p.mResizeRequest = true; }
  static bool ResizeRequest(const Velmora3& p) { return p.mResizeRequest; }
  static void SetReferenceMode(Velmora3& p, int mode) { p.mReferenceMode = mode; }
  // Gives the controls the plug-in addresses distinct indices, as the layout
  // does.
  static void LayOut(Velmora3& p)
  {
    p.mCtrlNeedle = 1;
    p.mCtrlCaptureLED = 2;
    p.mCtrlPeakText = 3;
    p.mCtrlUpdateIndicator = 4;
    p.mCtrlLoadFingerprint = 5;
    p.mCtrlSaveFingerprint = 6;
    p.mCtrlLoadReference = 7;
    p.mCtrlSaveReference = 8;
    p.mCtrlClipLED = 9;
  }
  static int Ctrl(const Velmora3& p, int tag)
  {
    switch (tag)
    {
    case kTagLoadFingerprint: return p.mCtrlLoadFingerprint;
    case kTagSaveFingerprint: return p.mCtrlSaveFingerprint;
    case kTagLoadReference: return p.mCtrlLoadReference;
    case kTagSaveReference: return p.mCtrlSaveReference;
    default: return -1;
    }
  }
  static int NeedleCtrl(const Velmora3& p) { return p.mCtrlNeedle; }
  static int CaptureLEDCtrl(const Velmora3& p) { return p.mCtrlCaptureLED; }
  static int ClipLEDCtrl(const Velmora3& p) { return p.mCtrlClipLED; }
  static int PeakTextCtrl(const Velmora3& p) { return p.mCtrlPeakText; }
};

using FA = Velmora3FilesTestAccess;

// An instance prepared at 44.1 kHz with a recording editor that is laid out
// but not open; OpenEditor opens it through the delegate's lifecycle.
struct SEditedPlug : SPlug
{
  TestEditorUI mUI;

  explicit SEditedPlug(int hostId = 1) : SPlug(kAPITest, hostId)
  {
    Prepare(44100.0, 512);
    FA::LayOut(*mPlug);
  }
  void OpenEditor()
  {
    mPlug->mMakeGraphicsFunc = [this] { return mUI.MakeView(); };
    mPlug->mLayoutFunc = nullptr;
    ASSERT_TRUE(mPlug->OpenUI());
  }
  void CloseEditor() { mPlug->CloseUI(); }
  std::string Folder() const { return mFolder.Path(); }
};

using Bytes = std::vector<uint8_t>;

inline void PutLE32(Bytes& b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}

inline void PutLEDouble(Bytes& b, double v)
{
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i)
    b.push_back(uint8_t(bits >> (8 * i)));
}

// A curve of the fingerprint layout: centres 10 x 2^(j/6) Hz, magnitudes
// base + 0.01 j.
inline SCurve LayoutCurve(double base)
{
  SCurve c;
  SCurve::Resize(&c, 67);
  for (int j = 0; j < 67; ++j)
  {
    c.mFreq[size_t(j)] = 10.0 * std::exp2(j / 6.0);
    c.mMag[size_t(j)] = base + 0.01 * j;
  }
  return c;
}

// The file bytes, field by field: magic, version, count, frequencies,
// magnitudes, all little-endian.
inline Bytes CurveFileBytes(uint32_t magic, const SCurve& c, int32_t version = 3)
{
  Bytes b;
  PutLE32(b, magic);
  PutLE32(b, uint32_t(version));
  PutLE32(b, uint32_t(c.mCount));
  for (double f : c.mFreq)
    PutLEDouble(b, f);
  for (double m : c.mMag)
    PutLEDouble(b, m);
  return b;
}

inline void WriteBytes(const std::string& path, const Bytes& b)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A mono 32-bit float WAV of `frames` frames of sample(i).
template <typename F>
Bytes MonoFloatWav(uint32_t rate, uint32_t frames, F sample)
{
  fixtures::SWavLayout s;
  s.tag = 3;
  s.bits = 32;
  s.rate = rate;
  s.channels = 1;
  Bytes samples;
  samples.reserve(size_t(frames) * 4);
  for (uint32_t i = 0; i < frames; ++i)
    fixtures::LE32(samples, std::bit_cast<uint32_t>(float(sample(i))));
  return fixtures::Wav(s, samples);
}

// A short quiet noise WAV, enough for one analysis frame.
inline Bytes SmallWav()
{
  uint32_t state = 99;
  return MonoFloatWav(44100, 3000, [&](uint32_t) {
    state = state * 1664525u + 1013904223u;
    return (double(state >> 8) / double(1u << 24) - 0.5) * 0.2;
  });
}
