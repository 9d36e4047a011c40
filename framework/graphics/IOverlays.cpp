/*
 * Draws three overlays on top of the editor: a cascading popup menu, a one-line text entry field
 * and a queue of message boxes. Each control is bound to an IGraphics at construction and stays
 * hidden until Open or Show gives it a rectangle. Input is routed to it while it is up. Once it is
 * done it records the outcome. For prompts, that outcome becomes a parameter value through
 * SetControlValueFromUserInput. Otherwise it goes to the target control's callback. Closing marks
 * every control dirty and then calls IGraphics::OnOverlayClosed.
 */
#include "framework/graphics/IOverlays.h"

#include "framework/graphics/IGraphics.h"
#include "framework/os/CodePage.h"
#include "parameters/IParam.h"

#include <algorithm>

namespace
{
// Shared by the menu panels, the hover highlight and the message boxes; the panel fill has alpha
// 248, just short of opaque.
const IColor kPanelColor(248, 34, 36, 40);
const IColor kFrameColor(255, 86, 90, 98);
const IColor kItemTextColor(255, 226, 228, 232);
const IColor kDisabledTextColor(255, 120, 122, 128);
const IColor kHoverColor(255, 64, 104, 150);
constexpr float kMenuFontSize = 13.0f;
// Left inset of item text, which leaves room for the check mark drawn at L+7..L+16; it is added on
// both sides when a panel's width is measured.
constexpr float kMenuPadding = 22.0f;

IText MenuText(EAlign align = EAlign::Near)
{
  return IText(kMenuFontSize, kItemTextColor, kDefaultFont, align, EVAlign::Middle);
}

// Number of characters in `s`, a malformed byte counting as one.
int Utf8Length(const std::string& s)
{
  // Steps through the string by UTF8CharLength from each lead byte; an empty string gives 0.
  int n = 0;
  for (size_t pos = 0; pos < s.size(); pos += UTF8CharLength(s, pos))
    ++n;
  return n;
}

// Walks forward from the start and keeps the last character start before pos, so a multi-byte
// character is stepped over whole; pos 0 gives 0. Example: "aé" with pos 3 returns 1, the start of
// the two-byte é.
size_t PrevCharStart(const std::string& s, size_t pos)
{
  size_t start = 0;
  for (size_t next = 0; next < pos && next < s.size(); next += UTF8CharLength(s, next))
    start = next;
  return start;
}

size_t NextCharStart(const std::string& s, size_t pos)
{
  // At or past the end it stays at the end, so Right or Delete at the end do nothing.
  if (pos >= s.size()) return s.size();
  return pos + UTF8CharLength(s, pos);
}
} // namespace

// --- Popup menu ---

IPopupMenuControl::IPopupMenuControl(IGraphics& g) : IControl(IRECT())
{
  SetGraphics(&g);
  mDirty = false;
}

// Width is the widest item label plus padding on both sides, at least 60; height is 4 plus every
// row, matching the 2-unit inset GetItemRect uses at the top. A negative flipX means no leftward
// placement, which top-level panels use. Example: x 700, width 150, editor right edge 800, flipX
// 500 gives left 350.
IPopupMenuControl::SPanel IPopupMenuControl::MakePanel(IPopupMenu& menu, float x, float y, float flipX) const
{
  float width = 60.0f;
  float height = 4.0f;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    if (item->GetIsSeparator())
    {
      height += kSeparatorHeight;
      continue;
    }
    IRECT r(0, 0, 2000, kItemHeight);
    width = std::max(width, mGraphics->MeasureText(MenuText(), item->GetText(), r) + 2 * kMenuPadding);
    height += kItemHeight;
  }
  const IRECT bounds = mGraphics->GetBounds();
  float left = x;
  // A submenu that does not fit to the right opens to the left of its parent.
  if (left + width > bounds.R && flipX >= 0.0f) left = flipX - width;
  IRECT rect = IRECT::MakeXYWH(left, y, width, height);
  // A panel that runs off the bottom is moved up; GetKeptInside then clamps it to the editor on
  // every side.
  if (rect.B > bounds.B) rect = rect.GetTranslated(0.0f, bounds.B - rect.B);
  return SPanel{&menu, rect.GetKeptInside(bounds)};
}

IRECT IPopupMenuControl::GetPanelRect(int panel) const
{
  // Any out-of-range index gives an empty rectangle.
  return panel >= 0 && panel < NPanels() ? mPanels[static_cast<size_t>(panel)].mRect : IRECT();
}

// Recomputes the row's position by summing row heights from the panel top, separators being
// shorter, so each call is linear in the item count; an unknown item gives an empty rectangle.
IRECT IPopupMenuControl::GetItemRect(int panel, int item) const
{
  if (panel < 0 || panel >= NPanels()) return IRECT();
  const SPanel& p = mPanels[static_cast<size_t>(panel)];
  float y = p.mRect.T + 2.0f;
  for (int i = 0; i < p.mMenu->NItems(); ++i)
  {
    const float h = p.mMenu->GetItem(i)->GetIsSeparator() ? kSeparatorHeight : kItemHeight;
    if (i == item) return IRECT(p.mRect.L, y, p.mRect.R, y + h);
    y += h;
  }
  return IRECT();
}

// Earlier panels are discarded, and the chosen index is reset so a dismissed menu reports -1. The
// first panel hangs from the anchor's bottom-left corner, and the control covers the whole editor,
// so a click outside every panel still reaches OnMouseDown and dismisses.
void IPopupMenuControl::Open(IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx, bool isPrompt)
{
  mPanels.clear();
  mTarget = &control;
  mValIdx = valIdx;
  mIsPrompt = isPrompt;
  menu.SetChosenItemIdx(-1);
  mPanels.push_back(MakePanel(menu, anchor.L, anchor.B, -1.0f));
  SetRECT(mGraphics->GetBounds());
  SetDirty(false);
}

bool IPopupMenuControl::HitItem(float x, float y, int& panel, int& item) const
{
  // Searches from the last-opened panel, because submenus are drawn over their parents; a point in
  // a panel's margin yields that panel with item -1.
  for (int p = NPanels() - 1; p >= 0; --p)
  {
    if (!mPanels[static_cast<size_t>(p)].mRect.Contains(x, y)) continue;
    panel = p;
    item = -1;
    for (int i = 0; i < mPanels[static_cast<size_t>(p)].mMenu->NItems(); ++i)
      if (GetItemRect(p, i).Contains(x, y)) item = i;
    return true;
  }
  return false;
}

void IPopupMenuControl::OnMouseOver(float x, float y, const IMouseMod&)
{
  int panel = -1, item = -1;
  // Points outside all panels change nothing, so moving off a submenu leaves it open.
  if (!HitItem(x, y, panel, item)) return;
  SPanel& p = mPanels[static_cast<size_t>(panel)];
  // Re-hovering the same row while its submenu is open returns early, so the submenu is not
  // rebuilt and keeps its own hover.
  if (p.mHover == item && NPanels() > panel + 1) return;
  p.mHover = item;
  // Drops every panel deeper than the hovered one before a new submenu may be added.
  mPanels.resize(static_cast<size_t>(panel) + 1);
  const IPopupMenu::Item* entry = p.mMenu->GetItem(item);
  if (entry && entry->GetSubmenu() && entry->GetEnabled())
  {
    const IRECT r = GetItemRect(panel, item);
    // The submenu overlaps the parent's right edge by 2 and aligns with the row's top; the
    // parent's left edge is passed as the flip point for opening leftwards.
    mPanels.push_back(MakePanel(*entry->GetSubmenu(), p.mRect.R - 2.0f, r.T - 2.0f, p.mRect.L + 2.0f));
  }
  SetDirty(false);
}

void IPopupMenuControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  int panel = -1, item = -1;
  // A click outside every panel dismisses the whole menu.
  if (!HitItem(x, y, panel, item))
  {
    Dismiss();
    return;
  }
  const IPopupMenu::Item* entry = mPanels[static_cast<size_t>(panel)].mMenu->GetItem(item);
  if (!entry || entry->GetIsSeparator() || !entry->GetEnabled()) return;
  // Clicking a submenu row opens it as hovering would, and never chooses it.
  if (entry->GetSubmenu())
  {
    OnMouseOver(x, y, mod);
    return;
  }
  Choose(panel, item);
}

bool IPopupMenuControl::OnKeyDown(float, float, const IKeyPress& key)
{
  // Every key returns true, so the open menu consumes all key presses; arrows and Return act on
  // the deepest panel.
  if (key.mVK == EVirtualKey::Escape)
  {
    Dismiss();
    return true;
  }
  if ((key.mVK == EVirtualKey::Down || key.mVK == EVirtualKey::Up) && !mPanels.empty())
  {
    // Steps to the next entry that can be chosen, wrapping around.
    SPanel& p = mPanels.back();
    const int n = p.mMenu->NItems();
    const int step = key.mVK == EVirtualKey::Down ? 1 : -1;
    int i = p.mHover;
    for (int tries = 0; tries < n; ++tries)
    {
      // With no hover, Down starts at 0 and Up at n-1; otherwise it wraps, e.g. n 5, hover 4, Down
      // gives (4+1+5)%5 = 0. The loop is capped at n tries, so a menu with nothing choosable keeps
      // its hover.
      i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
      const IPopupMenu::Item* entry = p.mMenu->GetItem(i);
      if (entry && !entry->GetIsSeparator() && entry->GetEnabled())
      {
        p.mHover = i;
        break;
      }
    }
    SetDirty(false);
    return true;
  }
  if (key.mVK == EVirtualKey::Return && !mPanels.empty())
  {
    const SPanel& p = mPanels.back();
    const IPopupMenu::Item* entry = p.mMenu->GetItem(p.mHover);
    // Return on a submenu row, separator or disabled item does nothing.
    if (entry && !entry->GetIsSeparator() && entry->GetEnabled() && !entry->GetSubmenu())
      Choose(NPanels() - 1, p.mHover);
    return true;
  }
  return true;
}

void IPopupMenuControl::Choose(int panel, int item)
{
  // The index is set on the menu that owns the row, which may be a submenu, and that menu is what
  // Finish reports.
  IPopupMenu* menu = mPanels[static_cast<size_t>(panel)].mMenu;
  menu->SetChosenItemIdx(item);
  Finish(menu);
}

void IPopupMenuControl::Dismiss()
{
  if (IsOpen()) Finish(nullptr);
}

void IPopupMenuControl::Finish(IPopupMenu* chosen)
{
  // Target, index and prompt flag are copied before the state is cleared, so the menu is already
  // closed when the target is called back.
  IControl* target = mTarget;
  const int valIdx = mValIdx;
  const bool isPrompt = mIsPrompt;
  mPanels.clear();
  mTarget = nullptr;
  SetDirty(false);
  mGraphics->SetAllControlsDirty();
  if (target && isPrompt)
  {
    const IParam* param = target->GetParam(valIdx);
    if (chosen && param)
    {
      double value = 0.0;
      param->GetDisplayTextAtIdx(chosen->GetChosenItemIdx(), &value);
      mGraphics->SetControlValueFromUserInput(*target, param->ToNormalized(value), valIdx);
    }
  }
  else if (target)
  {
    // Without a prompt the target is always told, with a null menu when dismissed, and the call
    // sits between begin and end of a gesture.
    mGraphics->BeginGestures(*target);
    target->OnPopupMenuSelection(chosen, valIdx);
    mGraphics->EndGestures(*target);
  }
  mGraphics->OnOverlayClosed();
}

void IPopupMenuControl::Draw(IGraphics& g)
{
  // Panels are painted in open order, so each submenu lies over its parent; each gets a
  // translucent shadow offset by (2, 3) first.
  for (int p = 0; p < NPanels(); ++p)
  {
    const SPanel& panel = mPanels[static_cast<size_t>(p)];
    g.FillRoundRect(IColor(60, 0, 0, 0), panel.mRect.GetTranslated(2.0f, 3.0f), 4.0f);
    g.FillRoundRect(kPanelColor, panel.mRect, 4.0f);
    g.DrawRoundRect(kFrameColor, panel.mRect, 4.0f);
    for (int i = 0; i < panel.mMenu->NItems(); ++i)
    {
      const IPopupMenu::Item* item = panel.mMenu->GetItem(i);
      const IRECT r = GetItemRect(p, i);
      if (item->GetIsSeparator())
      {
        g.DrawLine(kFrameColor, r.L + 6.0f, r.MH(), r.R - 6.0f, r.MH());
        continue;
      }
      // The highlight is inset by 2 and skipped for disabled rows, which are also drawn in the
      // dimmed colour.
      if (i == panel.mHover && item->GetEnabled()) g.FillRect(kHoverColor, r.GetPadded(-2.0f));
      IText text = MenuText();
      if (!item->GetEnabled()) text.mFGColor = kDisabledTextColor;
      g.DrawText(text, item->GetText(), IRECT(r.L + kMenuPadding, r.T, r.R - 8.0f, r.B));
      // Check mark and submenu arrow are drawn as shapes: the menu font need
      // not have those glyphs.
      cairo_t* cr = g.GetContext();
      if (item->GetChecked())
      {
        const float x = r.L + 7.0f, y = r.MH();
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + 3.0, y + 3.5);
        cairo_line_to(cr, x + 9.0, y - 4.0);
        g.PathStroke(kItemTextColor, 1.6f);
      }
      if (item->GetSubmenu())
      {
        const float x = r.R - 12.0f, y = r.MH();
        cairo_new_path(cr);
        cairo_move_to(cr, x, y - 4.0);
        cairo_line_to(cr, x + 5.0, y);
        cairo_line_to(cr, x, y + 4.0);
        cairo_close_path(cr);
        g.PathFill(kItemTextColor);
      }
    }
  }
}

// --- Text entry ---

ITextEntryControl::ITextEntryControl(IGraphics& g) : IControl(IRECT())
{
  SetGraphics(&g);
  mDirty = false;
}

// Counts characters, not bytes, so the length limit in OnKeyDown applies to what the user sees.
int ITextEntryControl::NChars() const
{
  return Utf8Length(mEdit);
}

void ITextEntryControl::Open(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx,
                             bool isPrompt)
{
  mTarget = &control;
  mValIdx = valIdx;
  mIsPrompt = isPrompt;
  mText = text;
  mEdit = str ? str : "";
  mCaret = mEdit.size();
  // The whole text starts selected with the caret at its end, so the first typed character
  // replaces it.
  mAllSelected = true;
  IRECT field = bounds;
  const int length = control.GetTextEntryLength();
  // With a length limit, the field is widened about its centre to hold that many '0' characters
  // plus a 1-unit border and kPadding on each side. It is never narrowed, e.g. limit 5 with 8-unit
  // digits needs 40 + 2*(1+kPadding).
  if (length > 0)
  {
    IRECT measured = bounds;
    const float widest = mGraphics->MeasureText(text, std::string(static_cast<size_t>(length), '0').c_str(), measured);
    const float w = widest + 2.0f * (1.0f + kPadding);
    if (w > field.W())
      field = IRECT(field.MW() - 0.5f * w, field.T, field.MW() + 0.5f * w, field.B);
  }
  SetRECT(field.GetKeptInside(mGraphics->GetBounds()));
  SetDirty(false);
}

void ITextEntryControl::Commit()
{
  if (!IsOpen()) return;
  IControl* target = mTarget;
  // The text is copied and mTarget cleared before the callback, so the entry is closed when the
  // target runs.
  const std::string str = mEdit;
  mTarget = nullptr;
  mGraphics->SetAllControlsDirty();
  if (mIsPrompt)
  {
    // Prompt text is parsed by the parameter and applied normalized; without a parameter at
    // mValIdx the text is dropped.
    if (const IParam* param = target->GetParam(mValIdx))
      mGraphics->SetControlValueFromUserInput(*target, param->ToNormalized(param->StringToValue(str.c_str())), mValIdx);
  }
  else
    target->OnTextEntryCompletion(str.c_str(), mValIdx);
  mGraphics->OnOverlayClosed();
}

void ITextEntryControl::Cancel()
{
  if (!IsOpen()) return;
  // Closes without telling the target anything.
  mTarget = nullptr;
  mGraphics->SetAllControlsDirty();
  mGraphics->OnOverlayClosed();
}

void ITextEntryControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  // A click outside the field commits it; a click inside does not move the caret.
  if (!mRECT.Contains(x, y)) Commit();
}

bool ITextEntryControl::OnKeyDown(float, float, const IKeyPress& key)
{
  switch (key.mVK)
  {
  case EVirtualKey::Return: Commit(); return true;
  case EVirtualKey::Escape: Cancel(); return true;
  case EVirtualKey::Backspace:
    // With everything selected, both Backspace and Delete clear the whole text.
    if (mAllSelected)
    {
      mEdit.clear();
      mCaret = 0;
    }
    else if (mCaret > 0)
    {
      // Removes the whole UTF-8 character before the caret, not one byte.
      const size_t start = PrevCharStart(mEdit, mCaret);
      mEdit.erase(start, mCaret - start);
      mCaret = start;
    }
    break;
  case EVirtualKey::Delete:
    if (mAllSelected)
    {
      mEdit.clear();
      mCaret = 0;
    }
    else if (mCaret < mEdit.size())
      mEdit.erase(mCaret, NextCharStart(mEdit, mCaret) - mCaret);
    break;
  case EVirtualKey::Left: mCaret = PrevCharStart(mEdit, mCaret); break;
  case EVirtualKey::Right: mCaret = NextCharStart(mEdit, mCaret); break;
  case EVirtualKey::Home: mCaret = 0; break;
  case EVirtualKey::End: mCaret = mEdit.size(); break;
  case EVirtualKey::None:
  {
    // Empty input and control characters, whose lead byte is below 0x20, are ignored.
    if (key.mUtf8.empty() || static_cast<unsigned char>(key.mUtf8[0]) < 0x20) return true;
    if (mAllSelected)
    {
      mEdit.clear();
      mCaret = 0;
    }
    const int limit = mTarget ? mTarget->GetTextEntryLength() : 0;
    // The limit is checked after a selection was cleared, so typing over selected text always
    // fits. Example: limit 3, "12" plus "é" makes 3 and is accepted; "123" plus "4" is refused.
    if (limit > 0 && NChars() + Utf8Length(key.mUtf8) > limit) return true;
    mEdit.insert(mCaret, key.mUtf8);
    mCaret += key.mUtf8.size();
    break;
  }
  // Other keys such as Tab, Up and Down are swallowed without touching the text or the selection.
  default: return true;
  }
  // Any edit or caret move ends the select-all state.
  mAllSelected = false;
  SetDirty(false);
  return true;
}

void ITextEntryControl::Draw(IGraphics& g)
{
  if (!IsOpen()) return;
  g.FillRect(mText.mTextEntryBGColor, mRECT);
  g.DrawRect(IColor(255, 64, 104, 150), mRECT);
  // Whatever is typed stays inside the border.
  const IRECT inner = mRECT.GetPadded(-1.0f);
  // The clip is saved and restored around the text, so it does not leak into later drawing.
  cairo_t* cr = g.GetContext();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, inner.L, inner.T, inner.W(), inner.H());
  cairo_clip(cr);
  cairo_new_path(cr);
  IText text = mText;
  text.mFGColor = mText.mTextEntryFGColor;
  IRECT all = mRECT;
  // MeasureText fills `all` with the drawn text's extent; that extent is the selection highlight
  // and the origin of the caret.
  g.MeasureText(text, mEdit.c_str(), all);
  if (mAllSelected && !mEdit.empty()) g.FillRect(IColor(255, 150, 190, 235), all);
  g.DrawText(text, mEdit.c_str(), mRECT);
  IRECT head = mRECT;
  const std::string before = mEdit.substr(0, mCaret);
  // The caret's x is the width of the bytes before it, added to the text's left edge; an empty
  // prefix skips measuring.
  const float w = before.empty() ? 0.0f : g.MeasureText(text, before.c_str(), head);
  const float x = all.L + w;
  // The caret spans the text's height, kept inside the border and shortened by kPadding at both
  // ends.
  g.DrawLine(mText.mTextEntryFGColor, x, std::max(all.T, inner.T) + kPadding, x, std::min(all.B, inner.B) - kPadding);
  cairo_restore(cr);
}

// --- Message boxes ---

namespace
{
constexpr float kBoxWidth = 360.0f;
constexpr float kBoxLineHeight = 16.0f;
constexpr float kButtonWidth = 76.0f;
constexpr float kButtonHeight = 24.0f;

// The first button is the one Return picks and the one drawn highlighted; unknown types get a
// single OK.
std::vector<std::pair<EMsgBoxResult, const char*>> ButtonsOf(EMsgBoxType type)
{
  switch (type)
  {
  case kMB_OKCANCEL: return {{kMsgBoxOK, "OK"}, {kMsgBoxCancel, "Cancel"}};
  case kMB_YESNOCANCEL: return {{kMsgBoxYes, "Yes"}, {kMsgBoxNo, "No"}, {kMsgBoxCancel, "Cancel"}};
  case kMB_YESNO: return {{kMsgBoxYes, "Yes"}, {kMsgBoxNo, "No"}};
  case kMB_RETRYCANCEL: return {{kMsgBoxRetry, "Retry"}, {kMsgBoxCancel, "Cancel"}};
  case kMB_OK:
  default: return {{kMsgBoxOK, "OK"}};
  }
}

// Escape answers Cancel where offered, No for yes/no boxes and OK otherwise.
EMsgBoxResult EscapeResult(EMsgBoxType type)
{
  switch (type)
  {
  case kMB_OKCANCEL:
  case kMB_YESNOCANCEL:
  case kMB_RETRYCANCEL: return kMsgBoxCancel;
  case kMB_YESNO: return kMsgBoxNo;
  default: return kMsgBoxOK;
  }
}
} // namespace

IMessageBoxControl::IMessageBoxControl(IGraphics& g) : IControl(IRECT())
{
  SetGraphics(&g);
  mDirty = false;
}

void IMessageBoxControl::Show(const std::string& text, const std::string& caption, EMsgBoxType type,
                              Completion completion)
{
  // Boxes queue and only the front one is shown; mouse capture is released so a drag in progress
  // does not continue beneath the box.
  mQueue.push_back(SBox{text, caption, type, std::move(completion)});
  mGraphics->ReleaseMouseCapture();
  SetRECT(mGraphics->GetBounds());
  SetDirty(false);
}

const std::string& IMessageBoxControl::GetCaption() const
{
  // A static empty string lets the returned reference stay valid when nothing is queued.
  static const std::string kEmpty;
  return mQueue.empty() ? kEmpty : mQueue.front().mCaption;
}

const std::string& IMessageBoxControl::GetMessageText() const
{
  static const std::string kEmpty;
  return mQueue.empty() ? kEmpty : mQueue.front().mText;
}

void IMessageBoxControl::Close(EMsgBoxResult result)
{
  if (mQueue.empty()) return;
  // The box is removed before its completion runs, so a completion that calls Show queues behind
  // the remaining boxes.
  SBox box = std::move(mQueue.front());
  mQueue.pop_front();
  SetDirty(false);
  mGraphics->SetAllControlsDirty();
  if (box.mCompletion) box.mCompletion(result);
  mGraphics->OnOverlayClosed();
}

void IMessageBoxControl::DismissAll()
{
  // Each pending completion is called with kMsgBoxNoResult, front first.
  while (!mQueue.empty())
    Close(kMsgBoxNoResult);
}

// Splits the front box's text at line breaks, then fills lines greedily word by word up to the box
// width less 32, the two 16-unit margins Draw uses. A word wider than that keeps a line to itself
// and is not broken, and empty paragraphs give empty lines, e.g. "a\n\nb" gives "a", "", "b".
std::vector<std::string> IMessageBoxControl::WrappedLines() const
{
  std::vector<std::string> lines;
  if (mQueue.empty()) return lines;
  const IText text(13.0f, kItemTextColor, kDefaultFont, EAlign::Near, EVAlign::Top);
  auto width = [&](const std::string& s) {
    IRECT r(0, 0, 4000, 100);
    return mGraphics->MeasureText(text, s.c_str(), r);
  };
  const std::string& all = mQueue.front().mText;
  size_t start = 0;
  while (start <= all.size())
  {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string para = all.substr(start, end - start);
    std::string line;
    size_t pos = 0;
    while (pos <= para.size())
    {
      size_t space = para.find(' ', pos);
      if (space == std::string::npos) space = para.size();
      const std::string word = para.substr(pos, space - pos);
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && width(candidate) > kBoxWidth - 32.0f)
      {
        lines.push_back(line);
        line = word;
      }
      else
        line = candidate;
      pos = space + 1;
    }
    lines.push_back(line);
    if (end == all.size()) break;
    start = end + 1;
  }
  // A trailing line break adds no empty line at the end.
  while (lines.size() > 1 && lines.back().empty())
    lines.pop_back();
  return lines;
}

IRECT IMessageBoxControl::BoxRect() const
{
  // 34 for the caption band, 16 per line, 18 gap, the button row and a 14 margin; two lines give
  // 122. The box is shrunk to leave 8 units of editor around it and is centred.
  const float h = 34.0f + kBoxLineHeight * static_cast<float>(WrappedLines().size()) + 18.0f + kButtonHeight + 14.0f;
  const IRECT bounds = mGraphics->GetBounds();
  return bounds.GetCentredInside(std::min(kBoxWidth, bounds.W() - 8.0f), std::min(h, bounds.H() - 8.0f));
}

std::vector<std::pair<EMsgBoxResult, IRECT>> IMessageBoxControl::GetButtons() const
{
  std::vector<std::pair<EMsgBoxResult, IRECT>> out;
  if (mQueue.empty()) return out;
  const auto buttons = ButtonsOf(mQueue.front().mType);
  const IRECT box = BoxRect();
  // Buttons are right-aligned 14 from the edge with 8 between them. Example: two buttons and a
  // right edge of 580 start at 406, giving 406..482 and 490..566.
  float x = box.R - 14.0f - (kButtonWidth + 8.0f) * static_cast<float>(buttons.size()) + 8.0f;
  for (const auto& b : buttons)
  {
    out.emplace_back(b.first, IRECT(x, box.B - 14.0f - kButtonHeight, x + kButtonWidth, box.B - 14.0f));
    x += kButtonWidth + 8.0f;
  }
  return out;
}

void IMessageBoxControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  // Clicks off the buttons are swallowed, as the box covers the whole editor.
  for (const auto& [result, rect] : GetButtons())
    if (rect.Contains(x, y))
    {
      Close(result);
      return;
    }
}

bool IMessageBoxControl::OnKeyDown(float, float, const IKeyPress& key)
{
  // Returns false only when no box is up; otherwise every key is consumed.
  if (mQueue.empty()) return false;
  if (key.mVK == EVirtualKey::Return)
    Close(ButtonsOf(mQueue.front().mType).front().first);
  else if (key.mVK == EVirtualKey::Escape)
    Close(EscapeResult(mQueue.front().mType));
  return true;
}

void IMessageBoxControl::Draw(IGraphics& g)
{
  if (mQueue.empty()) return;
  // Dims the whole editor behind the box.
  g.FillRect(IColor(140, 0, 0, 0), g.GetBounds());
  const IRECT box = BoxRect();
  g.FillRoundRect(IColor(90, 0, 0, 0), box.GetTranslated(3.0f, 4.0f), 6.0f);
  g.FillRoundRect(IColor(255, 40, 42, 47), box, 6.0f);
  g.DrawRoundRect(kFrameColor, box, 6.0f);
  const IText caption(14.0f, COLOR_WHITE, kDefaultFont, EAlign::Near, EVAlign::Middle);
  g.DrawText(caption, mQueue.front().mCaption.c_str(), IRECT(box.L + 16.0f, box.T + 6.0f, box.R - 16.0f, box.T + 28.0f));
  g.DrawLine(kFrameColor, box.L + 1.0f, box.T + 30.0f, box.R - 1.0f, box.T + 30.0f);
  const IText body(13.0f, kItemTextColor, kDefaultFont, EAlign::Near, EVAlign::Top);
  float y = box.T + 38.0f;
  for (const std::string& line : WrappedLines())
  {
    g.DrawText(body, line.c_str(), IRECT(box.L + 16.0f, y, box.R - 16.0f, y + kBoxLineHeight));
    y += kBoxLineHeight;
  }
  // Labels and rectangles share ButtonsOf's order, so index i of both names the same button.
  const auto labels = ButtonsOf(mQueue.front().mType);
  const auto buttons = GetButtons();
  for (size_t i = 0; i < buttons.size(); ++i)
  {
    g.FillRoundRect(i == 0 ? kHoverColor : IColor(255, 62, 65, 72), buttons[i].second, 3.0f);
    g.DrawText(MenuText(EAlign::Center), labels[i].second, buttons[i].second);
  }
}
