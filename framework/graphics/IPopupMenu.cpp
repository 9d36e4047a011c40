/*
 * Appends entries to the menu's list and looks them up by index. Each entry lives in its own heap
 * allocation, so a pointer AddItem returns stays valid until Clear or the menu's destruction.
 */
#include "framework/graphics/IPopupMenu.h"

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int flags)
{
  mItems.push_back(std::make_unique<Item>(text, flags, nullptr));
  return mItems.back().get();
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, IPopupMenu* submenu)
{
  mItems.push_back(std::make_unique<Item>(text, Item::kNoFlags, submenu));
  return mItems.back().get();
}

// Out-of-range indices, including the -1 that means nothing chosen, give null, so CheckItem
// ignores them.
IPopupMenu::Item* IPopupMenu::GetItem(int idx) const
{
  if (idx < 0 || idx >= NItems()) return nullptr;
  return mItems[static_cast<size_t>(idx)].get();
}

void IPopupMenu::CheckItem(int idx, bool checked)
{
  if (Item* item = GetItem(idx)) item->SetChecked(checked);
}
