#pragma once
// A stand-in for the editor built from the framework's stock controls and
// the generated artwork at the editor's own rectangles: 27 controls in the
// list plus the corner grip. Used by velmora_render and the drawing
// benchmarks until the editor itself exists. UI thread.

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

// Ten parameters shaped like the plug-in's: 0 GUI scale, 1 tooltips,
// 2 activity state (3), 3 reference mode (0 .. 4, shown as the plug-in shows
// it), 4 AD mode (2), 5 gain dB, 6 mix %, 7 reset peak, 8 match peak,
// 9 update check.
class PreviewDelegate : public IEditorDelegate
{
public:
  PreviewDelegate();
};

struct SPreviewState
{
  int mActivity = 2;       // 0 capture, 1 idle, 2 processing
  int mReferenceMode = 1;  // 0..4
  bool mDigital = true;
  double mMix = 0.8;       // normalised
  double mGain = 0.5;      // normalised
  bool mCaptureValid = true;
  bool mClip = false;
  const char* mPeak = "-3.2";
  const char* mReferenceName = "Custom Style: studio_mix_ref.ref";
};

// Loads fonts and bitmaps into `g` and attaches the controls. Returns the
// index of the gain knob.
int BuildPreviewLayout(IGraphics& g, const SPreviewState& state = SPreviewState());
