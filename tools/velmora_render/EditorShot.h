#pragma once
// The real editor of a Velmora3 instance, opened headless in a chosen state
// and drawn into a PNG: for velmora_render, the screenshots in docs/ and the
// golden-image tests. UI thread (the caller's).

#include "plugin/Velmora3.h"

#include <memory>
#include <string>

class IGraphics;

struct SEditorShotState
{
  int mActivity = 2;      // 0 capture, 1 idle, 2 processing
  int mReferenceMode = 1; // 0..4
  bool mDigital = false;
  bool mCaptureValid = true;
  double mMix = 100.0;    // %
  double mGain = 0.0;     // dB
  double mPeakLevel = -6.0; // dBFS of the sine played before the shot; below -140: silence
  std::string mReferenceName = "studio_mix_ref.ref";
};

// An instance with its editor open at `scale` in `state`, its display values
// pushed by one idle tick. The instance lives as long as the object.
class CEditorShot
{
public:
  CEditorShot(const SEditorShotState& state, float scale);
  ~CEditorShot();
  CEditorShot(const CEditorShot&) = delete;
  CEditorShot& operator=(const CEditorShot&) = delete;

  Velmora3& Plug() { return *mPlug; }
  // Null when the editor could not open.
  IGraphics* Graphics() const { return mGraphics; }
  // Draws everything and writes the PNG. False on failure.
  bool Write(const std::string& path);

private:
  std::unique_ptr<Velmora3> mPlug;
  IGraphics* mGraphics = nullptr;
};
