#pragma once
// The overlays the graphics context draws above its controls: the popup
// menu, the text entry and the message boxes. While one is open it takes the
// mouse and the keys before any control. UI thread only.

#include "framework/core/IEditorUI.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A drawn popup menu kept inside the editor; submenus open on hover, a click
// outside or Escape dismisses it.
class IPopupMenuControl : public IControl
{
public:
  static constexpr float kItemHeight = 20.0f;
  static constexpr float kSeparatorHeight = 9.0f;

  explicit IPopupMenuControl(IGraphics& g);

  // Opens `menu` under `anchor`; the answer reaches `control` through
  // OnPopupMenuSelection, or, for a prompt, its value through the graphics
  // context's SetControlValueFromUserInput.
  void Open(IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx, bool isPrompt);
  bool IsOpen() const { return !mPanels.empty(); }
  // Closes without a choice and answers the control with null.
  void Dismiss();
  // The panels shown, the root menu's first (for tests and drawing).
  int NPanels() const { return static_cast<int>(mPanels.size()); }
  IRECT GetPanelRect(int panel) const;
  // The rectangle of entry `item` of panel `panel`.
  IRECT GetItemRect(int panel, int item) const;
  IPopupMenu* GetPromptMenu() { return &mPromptMenu; }

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  void Draw(IGraphics& g) override;

private:
  struct SPanel
  {
    IPopupMenu* mMenu;
    IRECT mRect;
    int mHover = -1;
  };

  SPanel MakePanel(IPopupMenu& menu, float x, float y, float flipX) const;
  bool HitItem(float x, float y, int& panel, int& item) const;
  void Choose(int panel, int item);
  void Finish(IPopupMenu* chosen);

  std::vector<SPanel> mPanels;
  IControl* mTarget = nullptr;
  int mValIdx = 0;
  bool mIsPrompt = false;
  IPopupMenu mPromptMenu;
};

// A one-line edit field over a rectangle. Enter commits, Escape cancels, a
// click outside commits. The entry is limited to the control's text-entry
// length (in characters).
class ITextEntryControl : public IControl
{
public:
  // Space between the field's border and its text (editor units).
  static constexpr float kPadding = 2.0f;

  explicit ITextEntryControl(IGraphics& g);

  // The field lies over `bounds`, widened about its centre where needed so
  // that the control's text-entry length of digits (the widest characters of
  // a number) fits inside its border, and kept inside the editor.
  void Open(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx, bool isPrompt);
  bool IsOpen() const { return mTarget != nullptr; }
  const std::string& GetEditText() const { return mEdit; }
  void Commit();
  void Cancel();

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  void Draw(IGraphics& g) override;

private:
  int NChars() const;

  IControl* mTarget = nullptr;
  int mValIdx = 0;
  bool mIsPrompt = false;
  bool mAllSelected = false;
  std::string mEdit;
  size_t mCaret = 0; // byte offset
};

// Drawn modal message boxes. Show returns at once; the completion runs when
// the user closes the box (never inside Show). Boxes asked for while one is
// open queue in order. While any is open the controls beneath get no input.
class IMessageBoxControl : public IControl
{
public:
  using Completion = std::function<void(EMsgBoxResult)>;

  explicit IMessageBoxControl(IGraphics& g);

  void Show(const std::string& text, const std::string& caption, EMsgBoxType type, Completion completion);
  bool IsOpen() const { return !mQueue.empty(); }
  int NQueued() const { return static_cast<int>(mQueue.size()); }
  const std::string& GetCaption() const;
  const std::string& GetMessageText() const;
  // Closes the front box with `result` and runs its completion.
  void Close(EMsgBoxResult result);
  // Closes every box, open and queued, in order, each completion receiving
  // kMsgBoxNoResult.
  void DismissAll();
  // The buttons of the front box and their rectangles.
  std::vector<std::pair<EMsgBoxResult, IRECT>> GetButtons() const;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  void Draw(IGraphics& g) override;

private:
  struct SBox
  {
    std::string mText;
    std::string mCaption;
    EMsgBoxType mType;
    Completion mCompletion;
  };

  IRECT BoxRect() const;
  std::vector<std::string> WrappedLines() const;

  std::deque<SBox> mQueue;
};
