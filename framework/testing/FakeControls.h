#pragma once
// Controls and a delegate for dispatch tests. FakeControl records every event
// it receives as a short line ("down 30,30", "wheel 1 S C", "over", ...);
// RecordingDelegate records what controls hand to the delegate ("begin 0",
// "perform 0 0.25", "end 0").

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IControl.h"

#include <string>
#include <vector>

class FakeControl : public IControl
{
public:
  explicit FakeControl(const IRECT& bounds, int paramIdx = -1) : IControl(bounds, paramIdx) {}

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(IPopupMenu* selectedMenu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  // Fills its rectangle with mColor.
  void Draw(IGraphics& g) override;

  std::vector<std::string> mLog;
  IColor mColor = COLOR_WHITE;
  // Chosen index of the last popup answer (-2: none yet, -1: dismissed).
  int mChosen = -2;
  IPopupMenu* mChosenMenu = nullptr;
};

class RecordingDelegate : public IEditorDelegate
{
public:
  // Parameters: 0 "Gain" (double, automatable), 1 "Mode" (enum of three),
  // 2 "Steps" (int 0..10), 3 "Scale" (double, cannot automate).
  RecordingDelegate();

  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

  std::vector<std::string> mLog;
};
