#pragma once
// IControl: the base of every editor control, and the stock bases the
// editor's controls derive from (bitmap, switch, knob, text, corner resizer).
//
// A control has a rectangle (drawn area) and a target rectangle (mouse area),
// one or more value slots holding normalised values (0..1), each optionally
// bound to a host parameter, a control tag, and flags. Threads: UI thread
// only; controls belong to the graphics context they are attached to.

#include "framework/graphics/IBitmap.h"
#include "framework/graphics/IGraphicsStructs.h"

#include <functional>
#include <string>
#include <vector>

class IGraphics;
class IEditorDelegate;
class IParam;
class IPopupMenu;

class IControl
{
public:
  // A control over `bounds` bound to `paramIdx` (-1: no parameter), one slot.
  explicit IControl(const IRECT& bounds, int paramIdx = -1);
  // A control over `bounds` with one slot per parameter index given.
  IControl(const IRECT& bounds, const std::vector<int>& params);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // --- Mouse and keys (defaults do nothing unless stated) ---
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // Default: every bound value back to its parameter's default.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key);
  // The popup menu opened for this control closed; null when dismissed.
  virtual void OnPopupMenuSelection(IPopupMenu* selectedMenu, int valIdx);
  // The text entry opened for this control committed `str`.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);

  // --- Lifecycle hooks ---
  virtual void OnInit() {}
  virtual void OnAttached() {}
  virtual void OnResize() {}
  virtual void OnRescale() {}

  virtual void Draw(IGraphics& g) = 0;
  // Hit test; default: inside the target rectangle.
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  // --- Values ---
  int NVals() const { return static_cast<int>(mVals.size()); }
  // Slot valIdx's value; slot 0 for an index outside the slots.
  double GetValue(int valIdx = 0) const;
  virtual void SetValue(double value, int valIdx = 0);
  // Redraws; with triggerAction the bound parameters of slot valIdx (-1: all
  // slots) receive the slot's value through the delegate, which informs the
  // host and calls the plug-in's OnParamChange with kUI, then the action
  // function runs. Every value is clamped to 0..1 first.
  virtual void SetDirty(bool triggerAction = true, int valIdx = -1);
  bool IsDirty() const { return mDirty; }
  void ClearDirty() { mDirty = false; }
  // Every bound slot (valIdx -1) or slot valIdx to its parameter's default,
  // then SetDirty(true).
  virtual void SetValueToDefault(int valIdx = -1);
  // A value that the delegate sends (normalised); redraws without action.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // A value that the user typed or chose; redraws with action.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  // The slot under (x, y); 0 unless a control has several.
  virtual int GetValIdxForPos(float, float) const { return NVals() > 1 ? -1 : 0; }

  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The parameter bound to slot valIdx, or null.
  const IParam* GetParam(int valIdx = 0) const;
  bool LinkedToParam(int paramIdx) const;

  // --- Geometry and flags ---
  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r) { mRECT = mTargetRECT = r; }

  int GetTag() const { return mTag; }
  void SetTag(int tag) { mTag = tag; }
  bool IsHidden() const { return mHide; }
  virtual void Hide(bool hide);
  bool IsDisabled() const { return mDisabled; }
  virtual void SetDisabled(bool disable);
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseOverWhenDisabled() const { return mMouseOverWhenDisabled; }
  const std::string& GetTooltip() const { return mTooltip; }
  void SetTooltip(const char* tooltip) { mTooltip = tooltip ? tooltip : ""; }
  const IText& GetText() const { return mText; }
  void SetText(const IText& text) { mText = text; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  bool GetPromptDisabled() const { return mDisablePrompt; }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  const IBlend& GetBlend() const { return mBlend; }
  void SetBlend(const IBlend& blend) { mBlend = blend; }
  bool GetMouseIsOver() const { return mMouseIsOver; }

  using ActionFunc = std::function<void(IControl*)>;
  void SetActionFunction(ActionFunc action) { mActionFunc = std::move(action); }

  // Set by IGraphics::AttachControl.
  void SetGraphics(IGraphics* g) { mGraphics = g; }
  IGraphics* GetUI() const { return mGraphics; }
  IEditorDelegate* GetDelegate() const;

protected:
  struct SVal
  {
    int mParamIdx = -1;
    double mValue = 0.0;
  };

  IGraphics* mGraphics = nullptr;
  IRECT mRECT;
  IRECT mTargetRECT;
  std::vector<SVal> mVals;
  int mTag = -1;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = false;
  bool mMouseOverWhenDisabled = false;
  bool mDisablePrompt = true;
  bool mMouseIsOver = false;
  std::string mTooltip;
  IText mText;
  int mTextEntryLength = 7;
  IBlend mBlend;
  ActionFunc mActionFunc;
};

// A control that lets the user choose a file (the editor's file selectors);
// the graphics context answers IEditorUI::GetChosenFile through it.
class IChosenFile
{
public:
  virtual ~IChosenFile() = default;
  // The UTF-8 path last chosen; empty after a cancel.
  virtual std::string GetChosenFile() const = 0;
};

// A control that shows frames of a filmstrip.
class IBitmapBase
{
public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
  virtual ~IBitmapBase() = default;

  // Frame 1 + int(0.5 + value x (N - 1)), limited to 1..N, centred in the
  // control's rectangle with its blend.
  void DrawBitmap(IGraphics& g, const IControl& control) const;
  static int FrameForValue(double value, int nFrames);
  const IBitmap& GetBitmap() const { return mBitmap; }

protected:
  IBitmap mBitmap;
};

// A control that steps through N states on a click.
class ISwitchControlBase : public IControl
{
public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = -1, int nStates = 2);
  // Steps the value by 1 / (N - 1), wrapping to 0 past 1, and SetDirty(true).
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  int NStates() const { return mNumStates; }

protected:
  int mNumStates;
  bool mMouseDown = false;
};

class IBSwitchControl : public ISwitchControlBase, public IBitmapBase
{
public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1);
  IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = -1);
  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
};

enum class EDirection
{
  Vertical = 0,
  Horizontal = 1,
  VerticalInverted = 2,
};

// A control dragged to change its value.
class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = -1, EDirection direction = EDirection::Vertical,
                   double gearing = 4.0);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  // One target-rectangle height of travel changes the value by 1 / gearing
  // (x 10 finer with Shift); a stepped parameter snaps toward zero.
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  // 0.01 per wheel unit (0.001 Shift, 0.1 Ctrl); a stepped parameter moves
  // one step.
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  double GetGearing() const { return mGearing; }
  void SetGearing(double gearing) { mGearing = gearing; }
  EDirection GetDirection() const { return mDirection; }
  bool GetHideCursorOnDrag() const { return mHideCursorOnDrag; }
  void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }
  virtual IRECT GetKnobDragBounds() const { return mTargetRECT; }

protected:
  EDirection mDirection;
  double mGearing;
  bool mHideCursorOnDrag = true;
  bool mMouseDown = false;
  double mMouseDragValue = 0.0;
};

class IBKnobControl : public IKnobControlBase, public IBitmapBase
{
public:
  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1,
                EDirection direction = EDirection::Vertical, double gearing = 4.0);
  IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = -1,
                EDirection direction = EDirection::Vertical, double gearing = 4.0);
  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
};

// A text over a background colour; ignores the mouse by default. A text
// wider than the rectangle is drawn cut, ending in an ellipsis.
class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
               const IColor& bgColor = COLOR_TRANSPARENT, bool setBoundsBasedOnStr = false);
  void Draw(IGraphics& g) override;
  // False when the text is drawn cut; true before the control is attached.
  bool TextFits() const;
  void OnInit() override;
  // Stores a new text (byte comparison), fits the bounds when asked to, and
  // redraws; an equal text changes nothing.
  virtual void SetStr(const char* str);
  const char* GetStr() const { return mStr.c_str(); }
  // Fits the rectangle to the measured text (around its old centre).
  void SetBoundsBasedOnStr();
  const IColor& GetBGColor() const { return mBGColor; }
  void SetBGColor(const IColor& color) { mBGColor = color; SetDirty(false); }

protected:
  std::string mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr;
};

// The grip in the editor's bottom-right corner; the graphics context holds
// it outside the control list, in front of every control.
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size);
  void OnResize() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  // Turns the drag into a resize of the editor in the resizer mode: scale
  // mode changes the draw scale, size mode the size.
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;
  float GetSize() const { return mSize; }

protected:
  float mSize;
  float mStartScale = 1.0f;
  float mStartW = 0.0f;
  float mStartH = 0.0f;
  float mDragX = 0.0f;
  float mDragY = 0.0f;
};
