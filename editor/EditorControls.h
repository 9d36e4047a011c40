#pragma once
// The editor's own controls on the graphics layer's bases: the bitmap
// controls (passive picture, update button, switch, push buttons, filmstrip
// knob, three radio buttons), the hidden parameter and file-selector areas,
// the text control, the bitmap corner grip, and four toolkit classes the
// layout does not use (click area, vector button, editable text, panel).
//
// Action tags reach the delegate's OnParamChange with kUI and sample offset
// -1; controls bound to a parameter hand their value to the delegate, which
// informs the host. Threads: UI thread only, like every control.

#include "editor/PluginInfo.h"
#include "framework/graphics/IControl.h"

#include <array>
#include <memory>
#include <string>

// Sends `tag` to the control's delegate as an editor action (tags below 0
// are ignored).
void SendActionTag(const IControl& control, int tag);

// A picture whose frame follows its value; the idle handler and the refresh
// write display values into it.
class IBBitmapControlNX : public IControl, public IBitmapBase
{
public:
  IBBitmapControlNX(float x, float y, const IBitmap& bitmap);
  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
};

// The update-check button: a press sends its tag; it shows frame 2 while
// hovered and ignores values written to it.
class IBUpdateControlNX : public IControl, public IBitmapBase
{
public:
  IBUpdateControlNX(float x, float y, const IBitmap& bitmap, int actionTag);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void SetValue(double, int = 0) override {}
  void Draw(IGraphics& g) override;
  bool IsHovered() const { return mHovered; }

private:
  int mActionTag;
  bool mHovered = false;
};

// A click-through switch: each press steps 1 / (N - 1), back to 0 above
// 1.001. A double click arrives as one more press.
class IBSwitchControlNX : public IBSwitchControl
{
public:
  IBSwitchControlNX(float x, float y, const IBitmap& bitmap, int paramIdx);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(IGraphics& g) override;

  bool mDraw = true;
  bool mHoverHighlight = false;
  IColor mHighlightColor{16, 255, 255, 255};

private:
  bool mHovered = false;
};

// A momentary bitmap button: value 1 while pressed, 0 after.
class IBPushControlNX : public IBSwitchControl
{
public:
  IBPushControlNX(float x, float y, const IBitmap& bitmap, int paramIdx);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
};

// An invisible momentary area over whatever lies beneath it.
class IBPushControlHiddenNX : public IControl
{
public:
  IBPushControlHiddenNX(const IRECT& bounds, int paramIdx);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics&) override {}

private:
  bool mPressed = false;
};

// A filmstrip knob with an optional value text (on hover, in a box the size
// of four zeros) and typed entry on double click.
class IBKnobMultiControlNX : public IBKnobControl
{
public:
  // Typed entry takes this many characters: every valid "Mix" and "Gain"
  // value ("-24.0", "100.0") fits.
  static constexpr int kTextEntryLength = 5;

  IBKnobMultiControlNX(float x, float y, int paramIdx, const IBitmap& bitmap, const IText& textStyle,
                       const IColor& textBackgroundColor, double gearing, bool noPrompt, bool showValueOnHover,
                       bool showLabel, float rightOffset);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void SetValueFromUserInput(double value, int valIdx = 0) override;
  void Draw(IGraphics& g) override;

  // The box the value text is drawn into and typed in (editor units).
  IRECT GetValueTextRect() const;
  // The value text as drawn ("-3.5 dB"); empty without a parameter.
  std::string GetValueText() const;
  bool IsHovered() const { return mHovered; }

  bool mShowLabel;
  bool mShowValueOnHover;
  bool mShowValueAlways = false;
  bool mTextBackground = true;
  IColor mTextBackgroundColor;
  int mValueTextPosition = 1; // 0 top edge, 1 centred, 2 bottom edge
  std::string mValueTextTemplate = "0000";
  bool mWheelIntegerSteps = false;
  int mSavedMouseOverIndex = -1;
  float mValueTextRightOffset;

private:
  void StepValue(int direction, const IMouseMod& mod);

  bool mHovered = false;
};

// Three picture buttons for one enumerated parameter; button v + 1 shows
// frame 2 for the parameter's value v.
class IBRadioButtonsControl3 : public IControl
{
public:
  IBRadioButtonsControl3(const IRECT& bounds, int paramIdx, const IRECT& rect1, const IBitmap& bitmap1,
                         const IRECT& rect2, const IBitmap& bitmap2, const IRECT& rect3, const IBitmap& bitmap3);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

  std::array<IRECT, 3> mButtonRects;
  std::array<IBitmap, 3> mButtonBitmaps;
  bool mCycleWithOff = false;
};

// An area-less control bound to a parameter that no visible control shows.
class IVParameterControlHiddenNX : public IControl
{
public:
  IVParameterControlHiddenNX(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) {}
  void Draw(IGraphics&) override {}
};

// An invisible area: a press opens the file dialog, then sends the tag,
// whether a file was chosen or the dialog cancelled. Each selector starts
// its next dialog in the folder of its own last choice.
class IVFileSelectorControlHiddenNX : public IControl, public IChosenFile
{
public:
  IVFileSelectorControlHiddenNX(const IRECT& bounds, const char* startFolder, const char* extensions, int action,
                                int actionTag);
  // Sends the pre-action tag, then asks the graphics context's dialog without
  // waiting for it: the action tag follows once the dialog has closed (with
  // the chosen path, or an empty one on cancel), so a host is never held
  // while a desktop chooser is open. A dialog answering after this control
  // is gone reaches nothing. UI thread.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics&) override {}
  std::string GetChosenFile() const override { return mFileName; }

  std::string mPath;
  std::string mFileName;
  std::string mExtensions;
  int mAction;
  int mActionTag;
  int mPreActionTag = -1;

private:
  // Expires with the control; an answer checks it before touching members.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// A text whose owner replaces it; redraws only when the text changes.
class IVTextControlNX : public ITextControl
{
public:
  IVTextControlNX(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor)
    : ITextControl(bounds, str, text, bgColor)
  {
  }
  void SetStr(const char* str) override { ITextControl::SetStr(str); }
};

// The bitmap grip in the bottom-right corner. In sizing mode 2 every drag and
// double click is a scale change: a rescale sends mRescaleScaleTag, a double
// click mDblClickScaleTag.
class IBCornerResizerControlNX : public ICornerResizerControl, public IBitmapBase
{
public:
  IBCornerResizerControlNX(const IRECT& graphicsBounds, const IBitmap& bitmap);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnRescale() override;
  void OnResize() override;
  void Draw(IGraphics& g) override;

  int mRescaleSizeTag = -1;
  int mDblClickSizeTag = -1;
  int mRescaleScaleTag = kTagScaleFromEditor;
  int mDblClickScaleTag = kTagResetGUIScale;
  int mSizingMode = 2;
  float mDrawOffsetX = 0.0f;
  float mDrawOffsetY = 0.0f;

private:
  void ChooseMode(const IMouseMod& mod);
};

// --- Toolkit classes the layout does not use ---

// An invisible area that sends its tag on a press.
class IVClickControlHiddenNX : public IControl
{
public:
  IVClickControlHiddenNX(const IRECT& bounds, int actionTag) : IControl(bounds), mActionTag(actionTag) {}
  void OnMouseDown(float, float, const IMouseMod&) override { SendActionTag(*this, mActionTag); }
  void Draw(IGraphics&) override {}

  int mActionTag;
};

struct SButtonStyleNX
{
  bool mDrawFrame = true;
  float mCornerRadius = 3.0f;
  float mFrameThickness = 1.0f;
  IColor mFillColor{255, 70, 70, 70};
  IColor mFrameColor{255, 0, 0, 0};
  IText mOffText;
  IText mOnText;
};

// A drawn button: momentary (sends its tag) or toggling (steps its value).
class IVButtonControlNX : public ISwitchControlBase
{
public:
  IVButtonControlNX(const IRECT& bounds, int actionTag, const SButtonStyleNX& style, const char* offText,
                    const char* onText);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

  SButtonStyleNX mStyle;
  int mActionTag;
  bool mToggle = false;
  bool mDrawBody = true;
  bool mUseOnOffTexts = true;
  std::string mOffText;
  std::string mOnText;
};

// A text the user edits in place; the tag follows each committed edit.
class IVEditableTextControlNX : public ITextControl
{
public:
  IVEditableTextControlNX(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                          int actionTag);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

  int mActionTag;
};

// A filled, optionally framed rectangle.
class IVPanelControlNX : public IControl
{
public:
  IVPanelControlNX(const IRECT& bounds, const IColor& fill, bool drawFrame = false, float cornerRadius = 0.0f,
                   float frameThickness = 1.0f, const IColor& frameColor = COLOR_BLACK);
  void Draw(IGraphics& g) override;

  IColor mFill;
  bool mDrawFrame;
  float mCornerRadius;
  float mFrameThickness;
  IColor mFrameColor;
};
