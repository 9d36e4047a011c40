/*
 * Menus form a tree: each Item owns its submenu through a unique_ptr, so destroying or clearing a
 * menu deletes every menu below it. The chosen index is a plain field the caller sets; it starts
 * at -1, Clear resets it to -1, and nothing checks it against the entries.
 */
#pragma once
// IPopupMenu: an ordered list of entries, each with a text, flags and an
// optional submenu it owns. UI thread only.

#include <memory>
#include <string>
#include <vector>

class IPopupMenu
{
public:
  class Item
  {
  public:
    enum Flags
    {
      kNoFlags = 0,
      kDisabled = 1 << 0,
      kTitle = 1 << 1,
      kChecked = 1 << 2,
      kSeparator = 1 << 3,
    };

    // A null text becomes empty. The submenu pointer is adopted, so it must be heap-allocated and
    // owned by nothing else.
    Item(const char* text, int flags, IPopupMenu* submenu) : mText(text ? text : ""), mFlags(flags), mSubmenu(submenu)
    {
    }

    const char* GetText() const { return mText.c_str(); }
    int GetFlags() const { return mFlags; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return mFlags & kChecked; }
    bool GetIsSeparator() const { return mFlags & kSeparator; }
    bool GetIsTitle() const { return mFlags & kTitle; }
    // Sets or clears only the kChecked bit; the other flags keep their values.
    void SetChecked(bool checked) { mFlags = checked ? (mFlags | kChecked) : (mFlags & ~kChecked); }
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }

  private:
    std::string mText;
    int mFlags;
    std::unique_ptr<IPopupMenu> mSubmenu;
  };

  explicit IPopupMenu(const char* rootTitle = "") : mRootTitle(rootTitle ? rootTitle : "") {}

  Item* AddItem(const char* text, int flags = Item::kNoFlags);
  // Takes ownership of `submenu`.
  Item* AddItem(const char* text, IPopupMenu* submenu);
  // A separator is an entry with empty text and only the kSeparator flag.
  Item* AddSeparator() { return AddItem("", Item::kSeparator); }
  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int idx) const;
  // Deletes every entry and its submenu.
  void Clear() { mItems.clear(); mChosenItemIdx = -1; }
  void CheckItem(int idx, bool checked);

  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int idx) { mChosenItemIdx = idx; }
  // Null when nothing is chosen or the stored index is out of range.
  Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }
  const char* GetRootTitle() const { return mRootTitle.c_str(); }

private:
  std::string mRootTitle;
  std::vector<std::unique_ptr<Item>> mItems;
  int mChosenItemIdx = -1;
};
