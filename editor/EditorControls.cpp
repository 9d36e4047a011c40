/*
 * Bitmap and vector editor controls that replace the base controls' mouse handling and drawing.
 * Clicks either change the control's own value through SetValue and SetDirty(true), or fire an
 * action tag through SendActionTag, which calls the delegate's OnParamChange with kUI; some
 * controls do both. Hover handlers flip mHovered and call SetDirty(false), and Draw picks frame 2
 * of a multi-frame bitmap for the hovered or lit state. The file selector and the knob's value
 * entry hand work to IGraphics prompts whose results arrive later through callbacks.
 */
#include "editor/EditorControls.h"

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "parameters/IParam.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rectangle starts at (x, y) and spans bitmap.FW() by bitmap.FH().
IRECT FrameRectAt(float x, float y, const IBitmap& bitmap)
{
  return IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH()));
}

// Frame numbers start at 1; 2 is used only while hovered and when bitmap.N() exceeds 1, so a
// bitmap with N() of 1 always draws frame 1.
int HoverFrame(bool hovered, const IBitmap& bitmap)
{
  return hovered && bitmap.N() > 1 ? 2 : 1;
}
} // namespace

void SendActionTag(const IControl& control, int tag)
{
  // Negative tags mean no action; with no delegate nothing is sent either.
  if (tag < 0)
    return;
  if (IEditorDelegate* dlg = control.GetDelegate())
    dlg->OnParamChange(tag, kUI, -1);
}

// --- IBBitmapControlNX ---

IBBitmapControlNX::IBBitmapControlNX(float x, float y, const IBitmap& bitmap)
  : IControl(FrameRectAt(x, y, bitmap)), IBitmapBase(bitmap)
{
}

// --- IBUpdateControlNX ---

IBUpdateControlNX::IBUpdateControlNX(float x, float y, const IBitmap& bitmap, int actionTag)
  : IControl(FrameRectAt(x, y, bitmap)), IBitmapBase(bitmap), mActionTag(actionTag)
{
}

void IBUpdateControlNX::OnMouseDown(float, float, const IMouseMod&)
{
  // Only fires the action tag; the control's value is never changed.
  SendActionTag(*this, mActionTag);
}

void IBUpdateControlNX::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mHovered = true;
  IControl::OnMouseOver(x, y, mod);
  // Hover changes pass false to SetDirty, while value changes in this file pass true.
  SetDirty(false);
}

void IBUpdateControlNX::OnMouseOut()
{
  mHovered = false;
  IControl::OnMouseOut();
  SetDirty(false);
}

void IBUpdateControlNX::Draw(IGraphics& g)
{
  g.DrawBitmapFrame(mBitmap, mRECT, HoverFrame(mHovered, mBitmap), &mBlend);
}

// --- IBSwitchControlNX ---

IBSwitchControlNX::IBSwitchControlNX(float x, float y, const IBitmap& bitmap, int paramIdx)
  : IBSwitchControl(x, y, bitmap, paramIdx)
{
}

void IBSwitchControlNX::OnMouseDown(float, float, const IMouseMod&)
{
  const int n = mBitmap.N();
  // Steps by 1/(N()-1) and wraps past 1: with N() of 3 the value goes 0, 0.5, 1.0, then 1.5 resets
  // to 0. The 1.001 margin keeps a sum of rounded steps that lands just above 1.0 on the last
  // state. With N() of 1 or less the step is 1.0, so the value alternates 0 and 1.
  const double value = GetValue() + (n > 1 ? 1.0 / (n - 1) : 1.0);
  SetValue(value);
  if (value > 1.001)
    SetValue(0.0);
  SetDirty(true);
}

void IBSwitchControlNX::OnMouseUp(float, float, const IMouseMod&)
{
  // Release only clears mMouseDown; the value chosen on press stays.
  mMouseDown = false;
  SetDirty(false);
}

void IBSwitchControlNX::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mHovered = true;
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void IBSwitchControlNX::OnMouseOut()
{
  mHovered = false;
  IControl::OnMouseOut();
  SetDirty(false);
}

void IBSwitchControlNX::Draw(IGraphics& g)
{
  if (!mDraw)
    return;
  if (mHoverHighlight && mHovered)
  {
    // The highlight is a rounded rectangle of the bitmap's FW() by FH() size centred in mRECT,
    // drawn first so the bitmap lies on top of it.
    const IRECT r = mRECT.GetCentredInside(static_cast<float>(mBitmap.FW()), static_cast<float>(mBitmap.FH()));
    g.FillRoundRect(mHighlightColor, r, 2.0f, &mBlend);
  }
  DrawBitmap(g, *this);
}

// --- IBPushControlNX ---

IBPushControlNX::IBPushControlNX(float x, float y, const IBitmap& bitmap, int paramIdx)
  : IBSwitchControl(x, y, bitmap, paramIdx)
{
}

void IBPushControlNX::OnMouseDown(float, float, const IMouseMod&)
{
  // Momentary: 1.0 while pressed, back to 0.0 on release, each change pushed with SetDirty(true).
  mMouseDown = true;
  SetValue(1.0);
  SetDirty(true);
}

void IBPushControlNX::OnMouseUp(float, float, const IMouseMod&)
{
  mMouseDown = false;
  SetValue(0.0);
  SetDirty(true);
}

// --- IBPushControlHiddenNX ---

IBPushControlHiddenNX::IBPushControlHiddenNX(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) {}

void IBPushControlHiddenNX::OnMouseDown(float, float, const IMouseMod&)
{
  // Same momentary behaviour with no drawing of its own; mPressed records the press.
  mPressed = true;
  SetValue(1.0);
  SetDirty(true);
}

void IBPushControlHiddenNX::OnMouseUp(float, float, const IMouseMod&)
{
  mPressed = false;
  SetValue(0.0);
  SetDirty(true);
}

// --- IBKnobMultiControlNX ---

IBKnobMultiControlNX::IBKnobMultiControlNX(float x, float y, int paramIdx, const IBitmap& bitmap,
                                           const IText& textStyle, const IColor& textBackgroundColor, double gearing,
                                           bool noPrompt, bool showValueOnHover, bool showLabel, float rightOffset)
  : IBKnobControl(x, y, bitmap, paramIdx, EDirection::Vertical, gearing), mShowLabel(showLabel),
    mShowValueOnHover(showValueOnHover), mTextBackgroundColor(textBackgroundColor), mValueTextRightOffset(rightOffset)
{
  mHideCursorOnDrag = true;
  SetText(textStyle);
  DisablePrompt(noPrompt);
  SetTextEntryLength(kTextEntryLength);
}

void IBKnobMultiControlNX::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  // In integer-step mode each wheel event moves one step whatever the size of d; a d of 0 counts
  // as a step down.
  if (mWheelIntegerSteps)
  {
    StepValue(d > 0.0f ? 1 : -1, mod);
    SetDirty(true);
    return;
  }
  IKnobControlBase::OnMouseWheel(x, y, mod, d);
}

void IBKnobMultiControlNX::StepValue(int direction, const IMouseMod& mod)
{
  const IParam* param = GetParam();
  if (!param)
    return;
  // Rounds the current real value onto a grid of 1/q, then adds c. Plain: 3.4 becomes 3, then 4.
  // mod.C: multiples of 3, so 7.2 becomes 6, then 9. mod.S: tenths, so 2.37 becomes 2.4, then 2.5.
  // mod.C wins when both are set.
  double q = 1.0, c = direction;
  if (mod.C)
  {
    q = 1.0 / 3.0;
    c = 3.0 * direction;
  }
  else if (mod.S)
  {
    q = 10.0;
    c = 0.1 * direction;
  }
  SetValue(param->ToNormalized(std::round(param->Value() * q) / q + c));
}

void IBKnobMultiControlNX::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mHovered = true;
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void IBKnobMultiControlNX::OnMouseOut()
{
  mHovered = false;
  IControl::OnMouseOut();
  SetDirty(false);
}

IRECT IBKnobMultiControlNX::GetValueTextRect() const
{
  // Without mGraphics nothing is measured and the box takes the knob's own size.
  IRECT measured = mRECT;
  if (mGraphics)
    mGraphics->MeasureText(mText, mValueTextTemplate.c_str(), measured);
  const float w = measured.W(), h = measured.H();
  // The left edge sits half the measured width left of mRECT.MW(); position 0 puts the box at the
  // top of mRECT, 2 at the bottom, and any other value centres it on mRECT.MH().
  const float l = mRECT.MW() - 0.5f * w;
  switch (mValueTextPosition)
  {
  case 0: return IRECT(l, mRECT.T, l + w, mRECT.T + h);
  case 2: return IRECT(l, mRECT.B - h, l + w, mRECT.B);
  default: return IRECT(l, mRECT.MH() - 0.5f * h, l + w, mRECT.MH() + 0.5f * h);
  }
}

std::string IBKnobMultiControlNX::GetValueText() const
{
  const IParam* param = GetParam();
  if (!param)
    return {};
  std::string text;
  param->GetDisplay(text);
  // The label follows after one space when enabled and non-empty: "-24.0" and "dB" give "-24.0
  // dB".
  if (mShowLabel && param->GetLabel()[0] != '\0')
  {
    text += ' ';
    text += param->GetLabel();
  }
  return text;
}

void IBKnobMultiControlNX::Draw(IGraphics& g)
{
  DrawBitmap(g, *this);
  // Value text shows while hovered with mShowValueOnHover, or always with mShowValueAlways, and
  // only for a knob bound to a parameter.
  if (!((mHovered && mShowValueOnHover) || mShowValueAlways) || !GetParam())
    return;
  const std::string text = GetValueText();
  // A text wider than the knob ("-24.0 dB") is drawn smaller, so it stays on
  // the knob.
  IText style = g.ShrinkTextToWidth(mText, text.c_str(), mRECT.W() - 2.0f);
  // Disabled knobs draw their text at half alpha.
  if (mDisabled)
    style.mFGColor.A /= 2;
  IRECT box = GetValueTextRect();
  // The background fills the unshifted box; the right offset below moves only the text, and only
  // for far-aligned styles.
  if (mTextBackground)
    g.FillRect(mTextBackgroundColor, box);
  if (style.mAlign == EAlign::Far)
    box.R += mValueTextRightOffset;
  if (!text.empty())
    g.DoDrawText(style, text.c_str(), box);
}

void IBKnobMultiControlNX::OnMouseDblClick(float x, float y, const IMouseMod&)
{
  if (mDisablePrompt || !mGraphics)
    return;
  // The mouse-over index is saved here because the text entry takes it; SetValueFromUserInput puts
  // it back while the value lands.
  mSavedMouseOverIndex = mGraphics->GetMouseOver();
  IRECT box = GetValueTextRect();
  // The entry box matches where Draw puts the value text, right offset included.
  if (mText.mAlign == EAlign::Far)
    box.R += mValueTextRightOffset;
  mGraphics->PromptUserInput(*this, box, GetValIdxForPos(x, y));
}

void IBKnobMultiControlNX::SetValueFromUserInput(double value, int valIdx)
{
  // The entry took the mouse-over index away; the knob's own hover state
  // belongs to it while the value lands.
  const int current = mGraphics ? mGraphics->GetMouseOver() : -1;
  // The saved index is restored only around SetValue and SetDirty, then the index the entry left
  // is put back; an unchanged value skips both calls.
  if (mGraphics)
    mGraphics->SetMouseOverIndex(mSavedMouseOverIndex);
  if (value != GetValue(valIdx))
  {
    SetValue(value, valIdx);
    SetDirty(true, valIdx);
  }
  if (mGraphics)
    mGraphics->SetMouseOverIndex(current);
}

// --- IBRadioButtonsControl3 ---

IBRadioButtonsControl3::IBRadioButtonsControl3(const IRECT& bounds, int paramIdx, const IRECT& rect1,
                                               const IBitmap& bitmap1, const IRECT& rect2, const IBitmap& bitmap2,
                                               const IRECT& rect3, const IBitmap& bitmap3)
  : IControl(bounds, paramIdx), mButtonRects{rect1, rect2, rect3}, mButtonBitmaps{bitmap1, bitmap2, bitmap3}
{
  // A double-click counts as another single click, so fast clicks still switch buttons.
  mDblAsSingleClick = true;
}

void IBRadioButtonsControl3::Draw(IGraphics& g)
{
  const IParam* param = GetParam();
  if (!param)
    return;
  // The parameter's real value picks the lit button. With mCycleWithOff, 0 means none lit and 1 to
  // 3 light buttons 0 to 2; without it, values outside 0 to 2 draw nothing at all.
  int lit = static_cast<int>(param->Value());
  if (mCycleWithOff)
    lit -= 1;
  else if (lit < 0 || lit > 2)
    return;
  for (int i = 0; i < 3; ++i)
  {
    const IBitmap& bitmap = mButtonBitmaps[static_cast<size_t>(i)];
    if (!bitmap.IsValid())
      continue;
    const int frame = i == lit && bitmap.N() > 1 ? 2 : 1;
    const IRECT& r = mButtonRects[static_cast<size_t>(i)];
    const IRECT dest(r.L, r.T, r.L + static_cast<float>(bitmap.FW()), r.T + static_cast<float>(bitmap.FH()));
    const bool horizontal = bitmap.GetFramesAreHorizontal();
    // Frame 2 is taken (frame-1)*FW() along x when frames are horizontal, or (frame-1)*FH() along
    // y otherwise; frame 1 uses offset 0.
    g.DrawBitmap(bitmap, dest, horizontal ? (frame - 1) * bitmap.FW() : 0, horizontal ? 0 : (frame - 1) * bitmap.FH(),
                 &mBlend);
  }
}

void IBRadioButtonsControl3::OnMouseDown(float x, float y, const IMouseMod&)
{
  const IParam* param = GetParam();
  if (!param)
    return;
  for (int i = 0; i < 3; ++i)
  {
    const IRECT& r = mButtonRects[static_cast<size_t>(i)];
    // An all-zero rectangle marks an unused button. Hits are half-open, so a point on the right or
    // bottom edge misses.
    if (r.L == 0.0f && r.T == 0.0f && r.R == 0.0f && r.B == 0.0f)
      continue;
    if (!(x >= r.L && x < r.R && y >= r.T && y < r.B))
      continue;
    int index = i;
    // With mCycleWithOff a click on the lit button turns all off: at value 2, button 1 gives 0 and
    // button 0 gives 1. The loop does not stop at a hit, so overlapping rectangles each apply in
    // order and the last wins.
    if (mCycleWithOff)
      index = i + 1 == static_cast<int>(param->Value()) ? 0 : i + 1;
    SetValue(param->ToNormalized(index));
    SetDirty(true);
  }
}

// --- IVFileSelectorControlHiddenNX ---

IVFileSelectorControlHiddenNX::IVFileSelectorControlHiddenNX(const IRECT& bounds, const char* startFolder,
                                                             const char* extensions, int action, int actionTag)
  : IControl(bounds), mPath(startFolder ? startFolder : ""), mExtensions(extensions ? extensions : ""),
    mAction(action), mActionTag(actionTag)
{
}

void IVFileSelectorControlHiddenNX::OnMouseDown(float, float, const IMouseMod&)
{
  // Only actions 0 and 1 open a prompt; any other value makes the click do nothing.
  if (mAction != 0 && mAction != 1)
    return;
  mFileName.clear();
  // The pre-action tag fires before the prompt, after the previous file name is cleared.
  SendActionTag(*this, mPreActionTag);
  // The callback can run after the control is destroyed; it holds only a weak reference to mAlive
  // and returns at once when that has expired.
  auto finish = [this, alive = std::weak_ptr<bool>(mAlive)](const std::string& fileName, const std::string& folder) {
    if (alive.expired())
      return;
    mFileName = fileName;
    mPath = folder;
    SendActionTag(*this, mActionTag);
    SetDirty(true);
  };
  if (mGraphics)
    mGraphics->PromptForFile(mPath, mAction, mExtensions.c_str(), finish);
  else
    finish(std::string(), mPath);
}

// --- IBCornerResizerControlNX ---

IBCornerResizerControlNX::IBCornerResizerControlNX(const IRECT& graphicsBounds, const IBitmap& bitmap)
  : ICornerResizerControl(graphicsBounds, static_cast<float>(bitmap.W())), IBitmapBase(bitmap)
{
}

void IBCornerResizerControlNX::ChooseMode(const IMouseMod& mod)
{
  if (!mGraphics)
    return;
  // Mode 0 picks Scale when mod.C is set and Size otherwise; 1 forces Size, 2 forces Scale, and
  // any other value leaves the current mode.
  if (mSizingMode == 0)
    mGraphics->SetResizerMode(mod.C ? EUIResizerMode::Scale : EUIResizerMode::Size);
  else if (mSizingMode == 1)
    mGraphics->SetResizerMode(EUIResizerMode::Size);
  else if (mSizingMode == 2)
    mGraphics->SetResizerMode(EUIResizerMode::Scale);
}

void IBCornerResizerControlNX::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mGraphics)
    return;
  // The base starts the drag with its own choice of mode; ours replaces it.
  ICornerResizerControl::OnMouseDown(x, y, mod);
  ChooseMode(mod);
  mGraphics->SetResizingInProgress(true);
}

void IBCornerResizerControlNX::OnMouseDblClick(float, float, const IMouseMod& mod)
{
  if (!mGraphics)
    return;
  ChooseMode(mod);
  // The tag follows the mode just chosen; an mSizingMode of -1 or below sends nothing.
  if (mSizingMode > -1)
    SendActionTag(*this, mGraphics->GetResizerMode() == EUIResizerMode::Scale ? mDblClickScaleTag : mDblClickSizeTag);
}

void IBCornerResizerControlNX::OnRescale()
{
  if (!mGraphics || mSizingMode <= -1)
    return;
  SendActionTag(*this, mGraphics->GetResizerMode() == EUIResizerMode::Scale ? mRescaleScaleTag : mRescaleSizeTag);
}

void IBCornerResizerControlNX::OnResize()
{
  if (!mGraphics)
    return;
  // Keeps the control in the bottom-right corner as a square of side bitmap.W(): an 800 by 600 UI
  // with W() of 16 gives (784, 584, 800, 600).
  const float w = static_cast<float>(mGraphics->Width());
  const float h = static_cast<float>(mGraphics->Height());
  const float s = static_cast<float>(mBitmap.W());
  SetTargetAndDrawRECTs(IRECT(w - s, h - s, w, h));
}

void IBCornerResizerControlNX::Draw(IGraphics& g)
{
  // Frame 2 shows while the mouse is over the control or any resize is in progress, provided N()
  // exceeds 1.
  const bool active = GetMouseIsOver() || g.GetResizingInProgress();
  const int frame = active && mBitmap.N() > 1 ? 2 : 1;
  const IRECT r = mRECT.GetTranslated(mDrawOffsetX, mDrawOffsetY);
  const IRECT dest(r.L, r.T, r.L + static_cast<float>(mBitmap.FW()), r.T + static_cast<float>(mBitmap.FH()));
  const bool horizontal = mBitmap.GetFramesAreHorizontal();
  g.DrawBitmap(mBitmap, dest, horizontal ? (frame - 1) * mBitmap.FW() : 0, horizontal ? 0 : (frame - 1) * mBitmap.FH(),
               &mBlend);
}

// --- IVButtonControlNX ---

IVButtonControlNX::IVButtonControlNX(const IRECT& bounds, int actionTag, const SButtonStyleNX& style,
                                     const char* offText, const char* onText)
  : ISwitchControlBase(bounds, -1, 2), mStyle(style), mActionTag(actionTag), mOffText(offText ? offText : ""),
    mOnText(onText ? onText : "")
{
  // The off-state text style is taken from the style, and the value prompt is switched off.
  mText = style.mOffText;
  DisablePrompt(true);
}

void IVButtonControlNX::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Toggle buttons defer to the switch base; momentary ones fire the action on press and hold 1.0
  // until release.
  if (mToggle)
  {
    ISwitchControlBase::OnMouseDown(x, y, mod);
    return;
  }
  SendActionTag(*this, mActionTag);
  SetValue(1.0);
  SetDirty(true);
}

void IVButtonControlNX::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mToggle)
  {
    ISwitchControlBase::OnMouseUp(x, y, mod);
    return;
  }
  SetValue(0.0);
  SetDirty(true);
}

void IVButtonControlNX::Draw(IGraphics& g)
{
  if (mDrawBody)
  {
    if (mStyle.mCornerRadius > 0.0f)
      g.FillRoundRect(mStyle.mFillColor, mRECT, mStyle.mCornerRadius);
    else
      g.FillRect(mStyle.mFillColor, mRECT);
    if (mStyle.mDrawFrame)
    {
      if (mStyle.mCornerRadius > 0.0f)
        g.DrawRoundRect(mStyle.mFrameColor, mRECT, mStyle.mCornerRadius, &mBlend, mStyle.mFrameThickness);
      else
        g.DrawRect(mStyle.mFrameColor, mRECT, &mBlend, mStyle.mFrameThickness);
    }
  }
  // With on/off texts the on state uses mStyle.mOnText without dimming, while the off state uses
  // mText at half alpha when disabled; otherwise the parameter's display string is drawn, if
  // non-empty.
  if (mUseOnOffTexts)
  {
    if (GetValue() > 0.0)
    {
      if (!mOnText.empty())
        g.DoDrawText(mStyle.mOnText, mOnText.c_str(), mRECT);
      return;
    }
    IText text = mText;
    if (mDisabled)
      text.mFGColor.A /= 2;
    if (!mOffText.empty())
      g.DoDrawText(text, mOffText.c_str(), mRECT);
    return;
  }
  if (const IParam* param = GetParam())
  {
    std::string display;
    param->GetDisplay(display);
    if (!display.empty())
      g.DoDrawText(mText, display.c_str(), mRECT);
  }
}

// --- IVEditableTextControlNX ---

IVEditableTextControlNX::IVEditableTextControlNX(const IRECT& bounds, const char* str, const IText& text,
                                                 const IColor& bgColor, int actionTag)
  : ITextControl(bounds, str, text, bgColor), mActionTag(actionTag)
{
  // Clearing mIgnoreMouse lets clicks reach OnMouseDown and open the entry.
  mIgnoreMouse = false;
}

void IVEditableTextControlNX::OnMouseDown(float, float, const IMouseMod&)
{
  if (mGraphics)
    mGraphics->CreateTextEntry(*this, mText, mRECT, mStr.c_str(), 0);
}

void IVEditableTextControlNX::OnTextEntryCompletion(const char* str, int)
{
  SetStr(str);
  // The new string is stored before the action fires, so the delegate handling the tag sees the
  // edited text.
  SendActionTag(*this, mActionTag);
  SetDirty(true);
}

// --- IVPanelControlNX ---

IVPanelControlNX::IVPanelControlNX(const IRECT& bounds, const IColor& fill, bool drawFrame, float cornerRadius,
                                   float frameThickness, const IColor& frameColor)
  : IControl(bounds), mFill(fill), mDrawFrame(drawFrame), mCornerRadius(cornerRadius),
    mFrameThickness(frameThickness), mFrameColor(frameColor)
{
}

void IVPanelControlNX::Draw(IGraphics& g)
{
  // Fill first, then an optional frame on top; a positive corner radius rounds both.
  if (mCornerRadius > 0.0f)
    g.FillRoundRect(mFill, mRECT, mCornerRadius);
  else
    g.FillRect(mFill, mRECT);
  if (!mDrawFrame)
    return;
  if (mCornerRadius > 0.0f)
    g.DrawRoundRect(mFrameColor, mRECT, mCornerRadius, &mBlend, mFrameThickness);
  else
    g.DrawRect(mFrameColor, mRECT, &mBlend, mFrameThickness);
}
