// IGraphics: the control list, event dispatch, the frame clock with its
// tooltips, the overlays and services, and the plug-in's IEditorUI. The
// drawing half is in IGraphics.cpp.
#include "framework/graphics/IGraphics.h"

#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IOverlays.h"
#include "framework/graphics/IServices.h"
#include "parameters/IParam.h"

#include <algorithm>
#include <cmath>

namespace
{
// The corner grip's index in mMouseCapture and mMouseOver: it is held
// outside the control list.
constexpr int kResizerIdx = -2;
} // namespace

// --- Controls ---

IControl* IGraphics::AttachControl(IControl* control, int controlTag)
{
  // The control gets its context and tag before OnAttached and OnInit run, so both callbacks can
  // reach the context. The default tag of -1 is stored as well.
  control->SetGraphics(this);
  control->SetTag(controlTag);
  // The list's unique_ptr now owns the control. Attaching only appends, so the index a control
  // gets here never changes while the list stays.
  mControls.emplace_back(control);
  control->OnAttached();
  control->OnInit();
  return control;
}

IControl* IGraphics::GetControl(int idx) const
{
  // Negative indices give null here, including -1 (none) and kResizerIdx (-2). The corner grip is
  // reached only through mCornerResizer.
  if (idx < 0 || idx >= NControls()) return nullptr;
  return mControls[static_cast<size_t>(idx)].get();
}

IControl* IGraphics::GetControlWithTag(int controlTag) const
{
  // A negative tag, such as the default -1, matches nothing. Otherwise the first control in list
  // order carrying the tag wins.
  if (controlTag < 0) return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == controlTag) return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* control) const
{
  // This searches by address and gives -1 for anything not in the list, such as the corner grip or
  // an overlay.
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)].get() == control) return i;
  return -1;
}

void IGraphics::RemoveAllControls()
{
  // The capture and hover indices are reset before the list empties, so neither can point past the
  // list or at a destroyed grip.
  mMouseCapture = -1;
  mMouseOver = -1;
  mControls.clear();
  // The corner grip is destroyed as well; the overlays stay attached.
  mCornerResizer.reset();
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize)
{
  // Any grip attached before is destroyed here.
  mCornerResizer.reset(control);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  // The mode and layout flag are already set, so the grip's OnInit, OnResize and OnRescale see
  // them.
  control->SetGraphics(this);
  control->OnInit();
  control->OnResize();
  control->OnRescale();
}

void IGraphics::AttachTextEntryControl()
{
  // The control is created on first use; later calls keep the existing one and its state.
  if (!mTextEntry) mTextEntry = std::make_unique<ITextEntryControl>(*this);
}

void IGraphics::AttachPopupMenuControl()
{
  if (!mPopupControl) mPopupControl = std::make_unique<IPopupMenuControl>(*this);
}

void IGraphics::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  if (!enable) mShownTooltip.clear();
}

void IGraphics::UpdateTooltips()
{
  // Unlike HideTooltip, this marks nothing dirty, and it restarts the hover delay from zero.
  mShownTooltip.clear();
  mHoverMs = 0.0;
}

void IGraphics::HideMouseCursor(bool hide, bool lock)
{
  mCursorHidden = hide;
  // The cursor is locked only while it is hidden, so HideMouseCursor(false, ...) always unlocks
  // it.
  mCursorLocked = hide && lock;
}

void IGraphics::ReleaseMouseCapture()
{
  // Gestures are ended here because once capture is dropped, OnMouseUp finds no captured control
  // and cannot end them.
  if (mMouseCapture != -1)
  {
    if (IControl* c = CapturedControl()) EndGestures(*c);
  }
  mMouseCapture = -1;
  // The cursor is shown and unlocked even when nothing was captured.
  HideMouseCursor(false, false);
}

// --- Dispatch ---

IControl* IGraphics::ControlAt(float x, float y, int* idx) const
{
  // A control takes the mouse only when it is visible, does not ignore the mouse, is enabled (or
  // hovers while disabled) and is hit at the point.
  auto accepts = [x, y](const IControl& c) {
    return !c.IsHidden() && !c.GetIgnoreMouse() && (!c.IsDisabled() || c.GetMouseOverWhenDisabled()) && c.IsHit(x, y);
  };
  // The grip is tested before the list, so it wins over any control beneath it.
  if (mCornerResizer && accepts(*mCornerResizer))
  {
    *idx = kResizerIdx;
    return mCornerResizer.get();
  }
  // The search runs from the end, so the front-most control is picked. For example, if controls 0
  // and 3 are both hit, idx is 3.
  for (int i = NControls() - 1; i >= 0; --i)
  {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (accepts(*c))
    {
      *idx = i;
      return c;
    }
  }
  *idx = -1;
  return nullptr;
}

IControl* IGraphics::CapturedControl() const
{
  // -2 maps to the grip; -1 and any other index outside the list give null through GetControl.
  if (mMouseCapture == kResizerIdx) return mCornerResizer.get();
  return GetControl(mMouseCapture);
}

IControl* IGraphics::GetActiveOverlay() const
{
  // This order sets precedence when several overlays are open: a message box comes before a text
  // entry, and a text entry before a popup menu.
  if (mMessageBoxes && mMessageBoxes->IsOpen()) return mMessageBoxes.get();
  if (mTextEntry && mTextEntry->IsOpen()) return mTextEntry.get();
  if (mPopupControl && mPopupControl->IsOpen()) return mPopupControl.get();
  return nullptr;
}

void IGraphics::BeginGestures(const IControl& control)
{
  // One gesture opens per value slot bound to a parameter; slots with a negative index are
  // skipped.
  for (int v = 0; v < control.NVals(); ++v)
    if (control.GetParamIdx(v) >= 0) mDelegate.BeginInformHostOfParamChangeFromUI(control.GetParamIdx(v));
}

void IGraphics::EndGestures(const IControl& control)
{
  for (int v = 0; v < control.NVals(); ++v)
    if (control.GetParamIdx(v) >= 0) mDelegate.EndInformHostOfParamChangeFromUI(control.GetParamIdx(v));
}

void IGraphics::SetControlValueFromUserInput(IControl& control, double normalizedValue, int valIdx)
{
  // A negative valIdx counts as slot 0, both for the parameter lookup and for the value set.
  const int paramIdx = control.GetParamIdx(valIdx < 0 ? 0 : valIdx);
  // The begin/end pair wraps the single value, so the host sees one complete edit for a typed or
  // picked value.
  if (paramIdx >= 0) mDelegate.BeginInformHostOfParamChangeFromUI(paramIdx);
  control.SetValueFromUserInput(normalizedValue, valIdx < 0 ? 0 : valIdx);
  if (paramIdx >= 0) mDelegate.EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::HideTooltip()
{
  // When no tip shows, nothing is marked dirty, so no redraw follows.
  if (mShownTooltip.empty()) return;
  mShownTooltip.clear();
  // The tip lies over controls. Marking them dirty makes the next frame clear and redraw the area
  // it covered.
  SetAllControlsDirty();
}

void IGraphics::SetMouseOver(int idx)
{
  // An unchanged index keeps the hover timer running, so moving within one control still lets its
  // tooltip appear.
  if (idx == mMouseOver) return;
  IControl* old = mMouseOver == kResizerIdx ? mCornerResizer.get() : GetControl(mMouseOver);
  if (old) old->OnMouseOut();
  mMouseOver = idx;
  // Hovering another control, or none, restarts the tooltip delay and removes the old control's
  // tip.
  mHoverMs = 0.0;
  HideTooltip();
}

void IGraphics::OnOverlayClosed()
{
  // While another overlay is still open it keeps the input; hover is rebuilt only after the last
  // one closes.
  if (GetActiveOverlay()) return;
  int idx = -1;
  IControl* c = nullptr;
  // With mouse over off, or the pointer outside at (-1, -1), idx stays -1. The old hover then gets
  // OnMouseOut and nothing new is hovered.
  if (mEnableMouseOver && mMouseX >= 0.0f && mMouseY >= 0.0f) c = ControlAt(mMouseX, mMouseY, &idx);
  SetMouseOver(idx);
  // The same control may still be under the pointer: its tooltip waits the
  // whole delay again all the same.
  mHoverMs = 0.0;
  HideTooltip();
  if (c) c->OnMouseOver(mMouseX, mMouseY, IMouseMod());
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  // A press removes a shown tip before dispatch, whether an overlay or a control receives it.
  HideTooltip();
  // An open overlay gets the press and the controls get nothing; capture is left unchanged.
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseDown(x, y, mod);
    return;
  }
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  if (!c) return;
  // The pressed control captures the mouse, so drags and the release reach it even outside its
  // rectangle. Its gestures open here and close in OnMouseUp.
  mMouseCapture = idx;
  BeginGestures(*c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseUp(x, y, mod);
    return;
  }
  IControl* c = CapturedControl();
  if (!c) return;
  // Capture is dropped before the handler runs, so the control no longer counts as captured during
  // its own OnMouseUp.
  mMouseCapture = -1;
  c->OnMouseUp(x, y, mod);
  EndGestures(*c);
  // A grip drag that set mResizingInProgress ends here. The flag clears, and the grip and every
  // control get OnRescale once more.
  if (c == mCornerResizer.get() && mResizingInProgress)
  {
    mResizingInProgress = false;
    mCornerResizer->OnRescale();
    for (auto& control : mControls)
      control->OnRescale();
  }
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  // Without a captured control a drag reaches nothing; it does not fall through to the control
  // under the pointer.
  if (IControl* c = CapturedControl()) c->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // While an overlay is open, a double click reaches it as a plain press, and the position is not
  // recorded.
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseDown(x, y, mod);
    return;
  }
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  if (!c) return;
  // Such a control takes the double click as one more ordinary press, with capture and gestures as
  // in OnMouseDown.
  if (c->GetMouseDblAsSingleClick())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  // The position is recorded only on this path, since OnMouseDown records its own.
  mMouseX = x;
  mMouseY = y;
  // The double click takes the mouse like a press, so its release reaches
  // the same control.
  mMouseCapture = idx;
  BeginGestures(*c);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseOver(x, y, mod);
    return;
  }
  // With hover off the position is still kept, but no control is told and mMouseOver stays as it
  // was.
  if (!mEnableMouseOver) return;
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  // SetMouseOver runs first, so the control left hears OnMouseOut before the new one hears
  // OnMouseOver. A control that stays hovered gets OnMouseOver on every move.
  SetMouseOver(idx);
  if (c) c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  // The overlay hears the exit, but hover and position are reset either way.
  if (IControl* overlay = GetActiveOverlay()) overlay->OnMouseOut();
  SetMouseOver(-1);
  mMouseX = mMouseY = -1.0f;
}

void IGraphics::OnMouseMovedWhileBlocked(float x, float y)
{
  // Only the position is stored. No control is told and the hover index stays until
  // OnOverlayClosed rebuilds it.
  mMouseX = x;
  mMouseY = y;
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  mMouseX = x;
  mMouseY = y;
  if (IControl* overlay = GetActiveOverlay())
  {
    overlay->OnMouseWheel(x, y, mod, d);
    return;
  }
  // The wheel goes to the control under the pointer, whatever is captured, and each event is
  // wrapped in a gesture of its own.
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  if (!c) return;
  BeginGestures(*c);
  c->OnMouseWheel(x, y, mod, d);
  EndGestures(*c);
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  // An open overlay's answer is final: the controls never see the key, even one the overlay did
  // not use.
  if (IControl* overlay = GetActiveOverlay()) return overlay->OnKeyDown(x, y, key);
  int idx = -1;
  IControl* c = ControlAt(x, y, &idx);
  // The key goes to the control under (x, y); false when no control is there.
  return c && c->OnKeyDown(x, y, key);
}

// --- Frame clock ---

bool IGraphics::IsDirty(IRECT& area) const
{
  bool dirty = false;
  area = IRECT();
  auto add = [&](const IControl& c) {
    if (c.IsDirty())
    {
      area = area.Union(c.GetRECT());
      dirty = true;
    }
  };
  for (const auto& c : mControls)
    add(*c);
  if (mCornerResizer) add(*mCornerResizer);
  // Overlays count by their own dirty flag, whether open or not.
  for (IControl* overlay : {static_cast<IControl*>(mMessageBoxes.get()), static_cast<IControl*>(mTextEntry.get()),
                            static_cast<IControl*>(mPopupControl.get())})
    if (overlay && overlay->IsDirty())
    {
      area = area.Union(overlay->GetRECT());
      dirty = true;
    }
  return dirty;
}

void IGraphics::SetAllControlsDirty()
{
  // Every control and the grip are marked; the overlays are left as they are.
  for (auto& c : mControls)
    c->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
}

void IGraphics::Draw(const IRECT& area)
{
  if (!mContext) return;
  // The redraw is limited to the editor's bounds.
  const IRECT clip = area.Intersect(GetBounds());
  cairo_save(mContext);
  cairo_new_path(mContext);
  // Whole device pixels, so a partial redraw leaves no seams.
  const double s = mDrawScale;
  // Edges are snapped outward to device pixels. At scale 1.5, L = 10.3 is 15.45 px, floored to 15,
  // which is 10.0 units; R = 20.1 is 30.15 px, ceiled to 31, which is about 20.67 units.
  const double l = std::floor(clip.L * s) / s, t = std::floor(clip.T * s) / s;
  const double r = std::ceil(clip.R * s) / s, b = std::ceil(clip.B * s) / s;
  cairo_rectangle(mContext, l, t, r - l, b - t);
  cairo_clip(mContext);
  // CLEAR makes the clipped area transparent, so only what this pass draws remains there.
  cairo_set_operator(mContext, CAIRO_OPERATOR_CLEAR);
  cairo_paint(mContext);
  cairo_set_operator(mContext, CAIRO_OPERATOR_OVER);
  auto drawOne = [&](IControl& c) {
    if (!c.IsHidden() && c.GetRECT().Intersects(IRECT(l, t, r, b)))
    {
      const IRECT& cr = c.GetRECT();
      cairo_save(mContext);
      cairo_new_path(mContext);
      // Each control is also clipped to its own rectangle, snapped the same way, so it cannot
      // paint outside it.
      const double cl = std::floor(cr.L * s) / s, ct = std::floor(cr.T * s) / s;
      cairo_rectangle(mContext, cl, ct, std::ceil(cr.R * s) / s - cl, std::ceil(cr.B * s) / s - ct);
      cairo_clip(mContext);
      cairo_new_path(mContext);
      c.Draw(*this);
      cairo_restore(mContext);
    }
    // Every control loses its dirty flag, drawn or not. From OnFrame the area is the union of the
    // dirty rectangles, so each dirty control meets it.
    c.ClearDirty();
  };
  for (auto& c : mControls)
    drawOne(*c);
  if (mCornerResizer) drawOne(*mCornerResizer);
  // The tip is painted above the controls and the grip but below the overlays.
  DrawTooltip();
  // Overlays draw in this order, with the last on top, and unlike controls they are not clipped to
  // their own rectangles.
  for (IControl* overlay : {static_cast<IControl*>(mPopupControl.get()), static_cast<IControl*>(mTextEntry.get()),
                            static_cast<IControl*>(mMessageBoxes.get())})
    if (overlay)
    {
      cairo_save(mContext);
      if (!overlay->IsHidden()) overlay->Draw(*this);
      cairo_restore(mContext);
      overlay->ClearDirty();
    }
  cairo_restore(mContext);
  // Flushing completes pending drawing before the surface's pixels are read, as WritePNG and
  // GetPixel do.
  cairo_surface_flush(mSurface);
  ++mNFramesDrawn;
}

bool IGraphics::OnFrame(IRECT* drawnArea)
{
  // The timer stands still while a tip shows, while the mouse is captured, under an overlay or
  // while a file chooser is open.
  if (mEnableTooltips && mShownTooltip.empty() && mMouseCapture == -1 && !GetActiveOverlay() && !IsFileDialogOpen())
  {
    // At 50 fps each frame adds exactly 20 ms, so the tip appears on the 30th frame of hovering.
    mHoverMs += 1000.0 / mFPS;
    IControl* c = mMouseOver == kResizerIdx ? mCornerResizer.get() : GetControl(mMouseOver);
    if (c && !c->GetTooltip().empty() && mHoverMs >= kTooltipDelayMs)
    {
      mShownTooltip = c->GetTooltip();
      IText text(12.0f, COLOR_BLACK, kDefaultFont, EAlign::Near, EVAlign::Top);
      IRECT measured(0, 0, 1000, 100);
      MeasureText(text, mShownTooltip.c_str(), measured);
      // A tip wider than the editor is cut where it meets the editor's edges.
      const float w = std::min(measured.W() + 10.0f, static_cast<float>(mWidth) - 4.0f);
      // The tip starts 12 units right of and 16 below the pointer, and GetKeptInside then fits it
      // to the editor's bounds.
      const IRECT tip = IRECT::MakeXYWH(mMouseX + 12.0f, mMouseY + 16.0f, w, measured.H() + 6.0f);
      mTooltipRect = tip.GetKeptInside(GetBounds());
      SetAllControlsDirty();
    }
  }
  IRECT area;
  // With nothing dirty, nothing is drawn, even while a tip shows.
  if (!IsDirty(area)) return false;
  // The area is widened so the tip is always drawn whole.
  if (!mShownTooltip.empty()) area = area.Union(mTooltipRect);
  Draw(area);
  if (drawnArea) *drawnArea = area;
  return true;
}

void IGraphics::DrawTooltip()
{
  if (mShownTooltip.empty()) return;
  FillRoundRect(IColor(240, 250, 248, 236), mTooltipRect, 3.0f);
  DrawRoundRect(IColor(255, 60, 60, 60), mTooltipRect, 3.0f);
  IText text(12.0f, IColor(255, 20, 20, 20), kDefaultFont, EAlign::Center, EVAlign::Middle);
  // Text wider than the box, less 10 units of padding, is cut with an ellipsis.
  DrawText(text, EllipsizeText(text, mShownTooltip.c_str(), mTooltipRect.W() - 10.0f).c_str(), mTooltipRect);
}

// --- Services ---

void IGraphics::PromptForFile(std::string& fileName, std::string& path, int action, const char* extensions)
{
  // fileName is emptied first, so it stays empty without a service or on cancel.
  fileName.clear();
  // Capture is dropped first, which ends the pressed control's open gestures.
  ReleaseMouseCapture();
  if (!mFileDialog) return;
  mFileDialog->PromptForFile(fileName, path, action, extensions ? extensions : "");
}

void IGraphics::PromptForFile(const std::string& path, int action, const char* extensions,
                              IFileDialog::Completion done)
{
  ReleaseMouseCapture();
  if (!mFileDialog)
  {
    // Without a service the answer runs inside this call, with the starting folder passed back.
    if (done) done(std::string(), path);
    return;
  }
  // The chooser is a window of its own: meanwhile the editor gets no mouse
  // moves, and the control clicked must not show its tooltip beside it.
  HideTooltip();
  // The count stays raised until the answer comes, and while it is above zero OnFrame holds the
  // tooltip timer.
  ++mFileDialogsOpen;
  auto answer = [this, alive = std::weak_ptr<bool>(mAlive), done = std::move(done)](const std::string& file,
                                                                                   const std::string& folder) {
    // Once the context is destroyed, only the caller's callback runs and no member is touched.
    if (alive.expired())
    {
      if (done) done(file, folder); // the caller guards its own end
      return;
    }
    // The count drops before done runs, so done already sees the dialog as closed.
    --mFileDialogsOpen;
    if (done) done(file, folder);
    // done may destroy the context, so aliveness is checked again before hover is rebuilt.
    if (!alive.expired()) OnOverlayClosed();
  };
  mFileDialog->PromptForFileAsync(path, action, extensions ? extensions : "", std::move(answer));
}

bool IGraphics::OpenURL(const char* url)
{
  // False without an opener; a null url is passed on as an empty string.
  return mUrlOpener && mUrlOpener->OpenURL(url ? url : "");
}

// --- Overlays ---

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
  AttachPopupMenuControl();
  ReleaseMouseCapture();
  HideTooltip();
  mPopupControl->Open(control, menu, bounds, valIdx, false);
}

bool IGraphics::IsPopupMenuOpen() const
{
  return mPopupControl && mPopupControl->IsOpen();
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx)
{
  AttachTextEntryControl();
  ReleaseMouseCapture();
  HideTooltip();
  mTextEntry->Open(control, text, bounds, str, valIdx, false);
}

bool IGraphics::IsTextEntryOpen() const
{
  return mTextEntry && mTextEntry->IsOpen();
}

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx)
{
  if (valIdx < 0) valIdx = 0;
  const IParam* param = control.GetParam(valIdx);
  // A slot with no parameter gets no prompt, and capture and tooltip stay as they were.
  if (!param) return;
  ReleaseMouseCapture();
  HideTooltip();
  // An enumeration with display texts gets a menu. Anything else, an enumeration without texts
  // included, gets a text entry.
  if (param->NDisplayTexts() > 0 && param->Type() == IParam::kTypeEnum)
  {
    AttachPopupMenuControl();
    IPopupMenu& menu = *mPopupControl->GetPromptMenu();
    menu.Clear();
    // Both the current value and each text's value are truncated to int; the item whose value
    // matches is checked.
    const int current = static_cast<int>(param->Value());
    for (int i = 0; i < param->NDisplayTexts(); ++i)
    {
      double value = 0.0;
      const char* text = param->GetDisplayTextAtIdx(i, &value);
      menu.AddItem(text, static_cast<int>(value) == current ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    }
    mPopupControl->Open(control, menu, bounds, valIdx, true);
    return;
  }
  AttachTextEntryControl();
  std::string current;
  // The entry starts out holding the parameter's current display string.
  param->GetDisplay(current, false);
  mTextEntry->Open(control, control.GetText(), bounds, current.c_str(), valIdx, true);
}

void IGraphics::ShowMessageBox(const std::string& text, const std::string& caption, EMsgBoxType type,
                               Completion completion)
{
  // A box shows and unlocks the cursor but leaves the capture as it is.
  HideMouseCursor(false, false);
  HideTooltip();
  mMessageBoxes->Show(text, caption, type, std::move(completion));
}

bool IGraphics::IsMessageBoxOpen() const
{
  return mMessageBoxes->IsOpen();
}

void IGraphics::DismissMessageBoxes()
{
  mMessageBoxes->DismissAll();
}

// --- IEditorUI ---

void IGraphics::OnParamValueFromDelegate(int paramIdx, double normalizedValue)
{
  // Every slot of every listed control bound to paramIdx takes the value; the grip and the
  // overlays are not searched.
  for (auto& c : mControls)
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(normalizedValue, v);
}

bool IGraphics::GetControlValue(int controlIndex, double& value) const
{
  const IControl* c = GetControl(controlIndex);
  if (!c) return false;
  // Only slot 0 is reported.
  value = c->GetValue(0);
  return true;
}

void IGraphics::SetControlValue(int controlIndex, double value)
{
  IControl* c = GetControl(controlIndex);
  // The call does nothing for an index outside the list, a control that is not an IBitmapBase, or
  // one whose slot 0 is bound to a parameter.
  if (!c || !dynamic_cast<IBitmapBase*>(c) || c->GetParamIdx(0) >= 0) return;
  c->SetValue(value, 0);
  c->SetDirty(true);
}

void IGraphics::SetControlText(int controlIndex, const std::string& text)
{
  // The call does nothing for a control that is not an ITextControl.
  if (auto* c = dynamic_cast<ITextControl*>(GetControl(controlIndex))) c->SetStr(text.c_str());
}

std::string IGraphics::GetChosenFile(int controlIndex) const
{
  const auto* c = dynamic_cast<const IChosenFile*>(GetControl(controlIndex));
  // Empty when the control offers no chosen file.
  return c ? c->GetChosenFile() : std::string();
}
