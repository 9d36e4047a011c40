#pragma once
// IGraphics: the editor's graphics context. It renders with Cairo into an
// ARGB32 image of (width x height) x draw scale pixels, owns the editor's
// controls and dispatches mouse and key events to them, and draws its own
// overlays (popup menu, text entry, message boxes, tooltip) above them.
//
// Coordinates are editor units of the unscaled editor; the context multiplies
// by the draw scale. A window (or a test) feeds events in editor units and
// calls OnFrame at the frame rate; OnFrame redraws only what is dirty.
//
// It is the plug-in's IEditorUI while the editor is open (the delegate owns
// it between OpenUI and CloseUI); From gives the graphics context back.
//
// Threads: everything here runs on the UI thread, the thread that created the
// context. Nothing is locked.

#include "framework/core/IEditorUI.h"
#include "framework/graphics/IBitmap.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "framework/graphics/IResources.h"
#include "framework/graphics/IServices.h"

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IEditorDelegate;
class IControl;
class ICornerResizerControl;
class IPopupMenu;
class IPopupMenuControl;
class ITextEntryControl;
class IMessageBoxControl;

enum class EUIResizerMode
{
  Scale,
  Size,
};

class IGraphics : public IEditorUI
{
public:
  // Milliseconds of the frame clock before a hovered control's tooltip shows.
  static constexpr double kTooltipDelayMs = 600.0;

  IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.0f);
  ~IGraphics() override;
  // The graphics context behind an editor, or null when it is none.
  static IGraphics* From(IEditorUI* ui) { return dynamic_cast<IGraphics*>(ui); }
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IEditorDelegate* GetDelegate() const { return &mDelegate; }

  // --- Resources ---
  // The table LoadFont and LoadBitmap read from; must outlive the context.
  void SetResources(const SResourceTable* table) { mResources = table; }
  // Makes the font in resource `fileName` available as `fontID`. False when the
  // resource is missing or not a font; an id loaded before stays.
  bool LoadFont(const char* fontID, const char* fileName);
  bool LoadFont(const char* fontID, const unsigned char* data, size_t size);
  // Loads the double-resolution variant of `fileName` ("name@2x.png") from the
  // resources; an invalid bitmap when it is missing or not a PNG.
  // `targetScale` is accepted for compatibility; 0 means the default.
  IBitmap LoadBitmap(const char* fileName, int nStates = 1, bool framesAreHorizontal = false, int targetScale = 0);
  // A bitmap from PNG bytes stored at `scale` x resolution.
  IBitmap LoadBitmapFromPNG(const unsigned char* data, size_t size, int nStates, bool framesAreHorizontal,
                            int scale, const char* name = "");

  // --- Size and scale ---
  int Width() const { return mWidth; }   // editor units
  int Height() const { return mHeight; } // editor units
  float GetDrawScale() const override { return mDrawScale; }
  int PixelWidth() const;
  int PixelHeight() const;
  // Pixels of `units` editor units at draw scale `scale`, as PixelWidth and
  // PixelHeight count them (a scale that is not positive counts as 1). Any
  // thread.
  static int ScaledPixels(int units, float scale);
  IRECT GetBounds() const { return IRECT(0.0f, 0.0f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  int FPS() const { return mFPS; }
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH);
  void SetScaleConstraints(float lo, float hi);
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  // Resizes to w x h at `scale`, each kept within its limits; recreates the
  // image, tells every control (OnResize, then OnRescale), asks the delegate
  // to lay out again when the corner resizer asked for it, and redraws all.
  void Resize(int w, int h, float scale) override;
  bool IsDrawContextReady() const { return mSurface != nullptr; }
  // The rendered image (ARGB32, premultiplied).
  cairo_surface_t* GetSurface() const { return mSurface; }
  // Writes the current image as PNG. False on failure.
  bool WritePNG(const char* path) const;
  // A pixel of the image as (A, R, G, B), un-premultiplied; transparent
  // outside the image.
  IColor GetPixel(int x, int y) const;

  // --- Drawing (editor units; blend null = default) ---
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend = nullptr);
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.0f);
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend = nullptr,
                     float thickness = 1.0f);
  void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.0f);
  void PathClear();
  void PathRect(const IRECT& bounds);
  void PathRoundRect(const IRECT& bounds, float cornerRadius);
  // Fills the current path and clears it.
  void PathFill(const IColor& color, const IBlend* blend = nullptr);
  // Strokes the current path and clears it.
  void PathStroke(const IColor& color, float thickness, const IBlend* blend = nullptr);
  // Draws the part of `bitmap` at (srcX, srcY) (editor units, the frame's
  // offset) into `dest`; at the draw scale a frame lands on whole pixels.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY, const IBlend* blend = nullptr);
  // Frame `frame` (1-based) drawn centred in `bounds`.
  void DrawBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend = nullptr);
  // Width and height of `str` in `text`'s font and size; `bounds` becomes a
  // rectangle of that size placed in it by the alignment. Returns the width.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const;
  // Draws `str` aligned in `bounds`.
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
  void DoDrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr)
  {
    DrawText(text, str, bounds, blend);
  }
  // `str` (invalid UTF-8 as DrawText shows it) cut after a whole character
  // and ended with an ellipsis so that it is at most `width` wide in `text`;
  // `str` itself when it fits, empty when not even the ellipsis fits.
  std::string EllipsizeText(const IText& text, const char* str, float width) const;
  // `text` at the size that makes `str` at most `width` wide; `text` itself
  // when it fits.
  IText ShrinkTextToWidth(const IText& text, const char* str, float width) const;

  // --- Controls ---
  // Takes ownership; appends to the list (later controls lie in front).
  IControl* AttachControl(IControl* control, int controlTag = -1);
  int NControls() const { return static_cast<int>(mControls.size()); }
  // The control at `idx`, or null outside the list.
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int controlTag) const;
  int GetControlIdx(const IControl* control) const;
  void RemoveAllControls();
  // Takes ownership of the grip; sets the resizer mode, then calls the grip's
  // OnInit, OnResize and OnRescale.
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  void AttachTextEntryControl();
  void AttachPopupMenuControl();
  IPopupMenuControl* GetPopupMenuControl() const { return mPopupControl.get(); }
  ITextEntryControl* GetTextEntryControl() const { return mTextEntry.get(); }

  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mEnableTooltips; }
  // Rebuilds the tooltip state after the flag changed (hides a shown tip).
  void UpdateTooltips();
  // The tooltip text shown now, or empty.
  const std::string& GetShownTooltip() const { return mShownTooltip; }
  bool PlatformSupportsMultiTouch() const { return false; }
  void HideMouseCursor(bool hide = true, bool lock = true);
  bool IsCursorHidden() const { return mCursorHidden; }
  bool IsCursorLocked() const { return mCursorLocked; }
  // The captured control (if any) lets the mouse go and a hidden cursor shows.
  void ReleaseMouseCapture();
  int GetMouseCapture() const { return mMouseCapture; }
  // Index of the control under the mouse (-1 none; the corner resizer is -2).
  int GetMouseOver() const { return mMouseOver; }
  void SetMouseOverIndex(int idx) { mMouseOver = idx; }

  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  void SetResizerMode(EUIResizerMode mode) { mResizerMode = mode; }
  bool GetResizingInProgress() const { return mResizingInProgress; }
  void SetResizingInProgress(bool inProgress) { mResizingInProgress = inProgress; }

  // --- Events, in editor units ---
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // A double click; delivered as one more mouse down to a control that asks
  // for that.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // The mouse moved with no button down.
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  // The mouse left the editor.
  void OnMouseOut();
  // The mouse moved while the desktop's file chooser holds the editor (the
  // window passes no events on then): only the position is kept, so hover
  // follows the pointer once the chooser has closed.
  void OnMouseMovedWhileBlocked(float x, float y);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  // True when the key was used.
  bool OnKeyDown(float x, float y, const IKeyPress& key);

  // --- Frame clock ---
  // One frame: advances the tooltip timer by 1000 / FPS ms and redraws what is
  // dirty. True when something was drawn; then `drawnArea` (if given) is the
  // redrawn rectangle in editor units, the part a window must present.
  bool OnFrame(IRECT* drawnArea = nullptr);
  // Union of the dirty controls' rectangles; false when nothing is dirty.
  bool IsDirty(IRECT& area) const;
  // Redraws `area`: every visible control that meets it, then the overlays.
  // A control draws only inside its rectangle (widened to whole device
  // pixels), so redrawing that rectangle replaces everything it drew before.
  void Draw(const IRECT& area);
  void DrawAll() { Draw(GetBounds()); }
  void SetAllControlsDirty();
  int NFramesDrawn() const { return mNFramesDrawn; }

  // --- Overlays ---
  // Shows `menu` at `bounds`; the answer comes through the control's
  // OnPopupMenuSelection (null when dismissed).
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  bool IsPopupMenuOpen() const override;
  // An edit field over `bounds` holding `str`; the answer comes through the
  // control's OnTextEntryCompletion.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx = 0);
  bool IsTextEntryOpen() const;
  // For the parameter bound to the control's slot: a popup of its display
  // texts when it is an enumeration, else a text entry; the result reaches
  // the control's SetValueFromUserInput.
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);

  // A drawn modal box with `caption`, the several-line UTF-8 `text` and the
  // buttons of `type`. Returns at once; `completion` (may be empty) runs when
  // the user closes the box, never inside this call. Boxes asked for while
  // one is open queue in order; while any is open the controls get no input.
  void ShowMessageBox(const std::string& text, const std::string& caption, EMsgBoxType type,
                      Completion completion) override;
  bool IsMessageBoxOpen() const;
  // Closes every open and queued box, running each completion with
  // kMsgBoxNoResult, in order.
  void DismissMessageBoxes() override;

  // --- IEditorUI: what the plug-in asks by control index ---
  // Every control bound to the parameter takes the value (no action).
  void OnParamValueFromDelegate(int paramIdx, double normalizedValue) override;
  bool GetControlValue(int controlIndex, double& value) const override;
  // Value slot 0, then SetDirty(true), on a bitmap control bound to no
  // parameter only.
  void SetControlValue(int controlIndex, double value) override;
  // ITextControl::SetStr on a text control.
  void SetControlText(int controlIndex, const std::string& text) override;
  // The file chosen in a control that offers one (IChosenFile).
  std::string GetChosenFile(int controlIndex) const override;
  IMessageBoxControl* GetMessageBoxControl() const { return mMessageBoxes.get(); }

  // --- Services ---
  // A window sets the desktop's services unless the layout set its own.
  void SetFileDialog(IFileDialog* dialog) { mFileDialog = dialog; }
  void SetUrlOpener(IUrlOpener* opener) { mUrlOpener = opener; }
  IFileDialog* GetFileDialog() const { return mFileDialog; }
  IUrlOpener* GetUrlOpener() const { return mUrlOpener; }
  // A modal file dialog (action 0 open, 1 save) starting in `path`. On
  // confirmation `fileName` is the full path and `path` its folder; on cancel
  // `fileName` is empty. Without a dialog service `fileName` is emptied.
  void PromptForFile(std::string& fileName, std::string& path, int action, const char* extensions);
  // The same without blocking the host: `done` gets the full path (empty on
  // cancel) and the folder once the dialog has closed; without a dialog
  // service it is answered at once with an empty path. In a window the
  // chooser is a process of its own and the editor waits for it from the
  // host's run loop. No tooltip shows while it is open; once it has
  // answered, hover follows the pointer as after an overlay.
  void PromptForFile(const std::string& path, int action, const char* extensions, IFileDialog::Completion done);
  bool IsFileDialogOpen() const { return mFileDialogsOpen > 0; }
  bool OpenURL(const char* url);

  // Called by the overlays when they answer; gestures wrap typed values.
  void SetControlValueFromUserInput(IControl& control, double normalizedValue, int valIdx);
  // Gestures: begin / end an edit of every parameter bound to the control.
  void BeginGestures(const IControl& control);
  void EndGestures(const IControl& control);

  // The overlay that takes input before the controls, or null.
  IControl* GetActiveOverlay() const;
  // Called by an overlay once it has closed and its answer has run. While an
  // overlay is open the mouse moves reach it, not the controls; so, unless
  // another overlay is open now, hover and tooltip follow the pointer's last
  // position (-1, -1 once it left the editor) again: the control hovered
  // before gets OnMouseOut, the one under the pointer OnMouseOver, a shown
  // tooltip goes and the tooltip delay starts anew.
  void OnOverlayClosed();

  // Fonts loaded so far (for the overlays and the artwork generator).
  cairo_font_face_t* GetFontFace(const std::string& fontID) const;
  cairo_t* GetContext() const { return mContext; }

private:
  void CreateSurface();
  void ApplyBlend(const IBlend* blend);
  void SetColor(const IColor& color, const IBlend* blend);
  IControl* ControlAt(float x, float y, int* idx) const;
  IControl* CapturedControl() const;
  void SetMouseOver(int idx);
  // Takes a shown tooltip away (and redraws where it was).
  void HideTooltip();
  void DrawTooltip();

  IEditorDelegate& mDelegate;
  int mWidth;
  int mHeight;
  int mFPS;
  float mDrawScale;
  int mMinWidth, mMaxWidth, mMinHeight, mMaxHeight;
  float mMinScale = 0.5f;
  float mMaxScale = 3.0f;
  cairo_surface_t* mSurface = nullptr;
  cairo_t* mContext = nullptr;
  const SResourceTable* mResources = nullptr;
  std::map<std::string, cairo_font_face_t*> mFonts;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  std::unique_ptr<IPopupMenuControl> mPopupControl;
  std::unique_ptr<ITextEntryControl> mTextEntry;
  std::unique_ptr<IMessageBoxControl> mMessageBoxes;
  bool mLayoutOnResize = false;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mResizingInProgress = false;

  int mMouseCapture = -1;
  int mMouseOver = -1;
  int mFileDialogsOpen = 0; // prompts not answered yet
  // Held weakly by the prompts' answers: one that comes after the context is
  // gone reaches nothing of it.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  float mMouseX = -1.0f;
  float mMouseY = -1.0f;
  bool mEnableMouseOver = false;
  bool mEnableTooltips = false;
  double mHoverMs = 0.0;
  std::string mShownTooltip;
  IRECT mTooltipRect;
  bool mCursorHidden = false;
  bool mCursorLocked = false;
  int mNFramesDrawn = 0;

  IFileDialog* mFileDialog = nullptr;
  IUrlOpener* mUrlOpener = nullptr;
};
