/*
 * Implements the plug-in menu button: each press rebuilds the popup from current parameter values,
 * recording the position of every item it adds and the identity of every submenu. When the popup
 * answers, OnPopupMenuSelection maps the chosen index back through those records to an action tag,
 * a URL or local file to open, a parameter toggle, or a submenu choice. The handler trusts only
 * the records of the latest build, so ResetPositions must precede each rebuild.
 */
#include "editor/IBInfoMenuNX.h"

#include "editor/EditorControls.h"
#include "editor/FileUri.h"
#include "framework/core/IEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "framework/os/UrlOpener.h"
#include "framework/os/WidePath.h"
#include "parameters/IParam.h"

#include <algorithm>

IBInfoMenuNX::IBInfoMenuNX(const IBitmap& bitmap, const std::string& dataFolder, const std::string& changelogURL,
                           const std::vector<int>& toggleParams, const std::vector<int>& extraItemTags,
                           const std::vector<std::string>& extraItemLabels, const std::vector<IParam*>& extraParams,
                           int extraParamTagBase)
  : IControl(IRECT(25.0f, 44.0f, 25.0f + static_cast<float>(bitmap.FW()), 44.0f + static_cast<float>(bitmap.FH()))),
    IBitmapBase(bitmap), mChangelogURL(changelogURL), mDataFolder(dataFolder), mToggleParams(toggleParams),
    mExtraItemTags(extraItemTags), mExtraItemLabels(extraItemLabels), mExtraParams(extraParams),
    mExtraParamTagBase(extraParamTagBase)
{
}

void IBInfoMenuNX::OnMouseDown(float, float, const IMouseMod&)
{
  SetDirty(false);
  BuildMenu();
}

void IBInfoMenuNX::OnMouseUp(float, float, const IMouseMod&)
{
  SetDirty(false);
}

void IBInfoMenuNX::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mHovered = true;
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void IBInfoMenuNX::OnMouseOut()
{
  mHovered = false;
  IControl::OnMouseOut();
  SetDirty(false);
}

void IBInfoMenuNX::Draw(IGraphics& g)
{
  // Frame 2 while hovered if the bitmap has a second frame; otherwise frame 1.
  g.DrawBitmapFrame(mBitmap, mRECT, mHovered && mBitmap.N() > 1 ? 2 : 1, &mBlend);
}

// True only when the parameter exists and its value truncates to 1; a missing delegate or
// parameter reads as unchecked.
bool IBInfoMenuNX::IsChecked(int paramIdx) const
{
  const IEditorDelegate* dlg = GetDelegate();
  const IParam* param = dlg ? dlg->GetParam(paramIdx) : nullptr;
  return param && static_cast<int>(param->Value()) == 1;
}

// Every position goes back to -1 and every submenu list is emptied, so nothing from an earlier
// build can match a new selection. The handler returns early on a negative choice, so -1 never
// matches.
void IBInfoMenuNX::ResetPositions()
{
  mAboutItem = mUpdateItem = mManualItem = mChangelogItem = mDataFolderItem = -1;
  mTooltipsItem = mAutoUpdateItem = mResetSizeItem = mResetScaleItem = mMinScaleItem = -1;
  mParamSubmenu = nullptr;
  mExtraItemPositions.clear();
  mToggleSubmenus.clear();
  mToggleSubmenuParams.clear();
  mExtraParamSubmenus.clear();
  mExtraParamSubmenuTags.clear();
}

// Item i carries the display text whose value equals i, or an empty text when none does, so a
// chosen index equals the parameter value. Display texts {1: "On", 0: "Off"} give item 0 "Off" and
// item 1 "On". The returned pointer identifies the submenu when it answers.
IPopupMenu* IBInfoMenuNX::AddParamSubmenu(const IParam& param, bool checkCurrent)
{
  auto* submenu = new IPopupMenu();
  const int current = static_cast<int>(param.Value());
  for (int i = 0; i < param.NDisplayTexts(); ++i)
  {
    const char* text = "";
    for (int k = 0; k < param.NDisplayTexts(); ++k)
    {
      double value = 0.0;
      const char* t = param.GetDisplayTextAtIdx(k, &value);
      if (t && value == i)
      {
        text = t;
        break;
      }
    }
    submenu->AddItem(text, checkCurrent && i == current ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
  }
  mMenu.AddItem(param.GetName(), submenu);
  return submenu;
}

void IBInfoMenuNX::BuildMenu()
{
  // Rebuilt on every press, so check marks follow the current values.
  ResetPositions();
  mMenu.Clear();
  IEditorDelegate* dlg = GetDelegate();
  auto last = [this] { return mMenu.NItems() - 1; };

  // The title and separators also take positions but are never recorded, so choosing the title
  // does nothing.
  mMenu.AddItem(">> Plugin menu <<");
  mMenu.AddSeparator();
  mMenu.AddItem("About ...");
  mAboutItem = last();
  mMenu.AddSeparator();
  mMenu.AddItem("Open manual ...");
  mManualItem = last();
  mMenu.AddItem("Changelog ...");
  mChangelogItem = last();
  if (mUpdateTag != -1)
  {
    mMenu.AddItem("Check for update ...");
    mUpdateItem = last();
  }
  if (mAutoUpdateParam != -1)
  {
    mMenu.AddItem("Check for updates automatically",
                  IsChecked(mAutoUpdateParam) ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    mAutoUpdateItem = last();
  }
  mMenu.AddSeparator();
  mMenu.AddItem("Open data folder ...");
  mDataFolderItem = last();
  if (mTooltipsParam != -1)
  {
    mMenu.AddSeparator();
    mMenu.AddItem("Tooltips", IsChecked(mTooltipsParam) ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    mTooltipsItem = last();
  }
  if (mParamSubmenuParam != -1 && dlg && dlg->GetParam(mParamSubmenuParam))
  {
    mMenu.AddSeparator();
    mParamSubmenu = AddParamSubmenu(*dlg->GetParam(mParamSubmenuParam), true);
  }
  if (mResetSizeTag != -1)
  {
    mMenu.AddSeparator();
    mMenu.AddItem("Reset GUI size");
    mResetSizeItem = last();
  }
  if (mResetScaleTag != -1)
  {
    mMenu.AddSeparator();
    mMenu.AddItem("Reset GUI scale");
    mResetScaleItem = last();
  }
  if (mMinScaleTag != -1)
  {
    mMenu.AddItem("Set min GUI scale");
    mMinScaleItem = last();
  }
  if (!mToggleParams.empty())
  {
    mMenu.AddSeparator();
    // Parameters the delegate cannot supply are skipped, which keeps mToggleSubmenus and
    // mToggleSubmenuParams parallel.
    for (const int p : mToggleParams)
      if (const IParam* param = dlg ? dlg->GetParam(p) : nullptr)
      {
        mToggleSubmenus.push_back(AddParamSubmenu(*param, true));
        mToggleSubmenuParams.push_back(p);
      }
  }
  if (!mExtraParams.empty())
  {
    mMenu.AddSeparator();
    // Tags count from the base by list index, so null entries leave gaps: base 100 with {A, null,
    // B} gives tags 100 and 102.
    for (size_t i = 0; i < mExtraParams.size(); ++i)
      if (mExtraParams[i])
      {
        mExtraParamSubmenus.push_back(AddParamSubmenu(*mExtraParams[i], false));
        mExtraParamSubmenuTags.push_back(mExtraParamTagBase + static_cast<int>(i));
      }
  }
  if (!mExtraItemTags.empty())
  {
    mMenu.AddSeparator();
    // A label list shorter than the tag list names only as many entries as
    // it has texts.
    const size_t n = std::min(mExtraItemTags.size(), mExtraItemLabels.size());
    for (size_t i = 0; i < n; ++i)
    {
      mMenu.AddItem(mExtraItemLabels[i].c_str());
      mExtraItemPositions.push_back(last());
    }
  }
  if (mGraphics)
    mGraphics->CreatePopupMenu(*this, mMenu, mRECT);
}

std::string IBInfoMenuNX::ManualPath() const
{
  if (mDataFolder.empty())
    return {};
  // With data folder "/data" and product name "Tool", this gives "/data/Tool manual.pdf".
  return mDataFolder + "/" + mProductName + " manual.pdf";
}

void IBInfoMenuNX::OnPopupMenuSelection(IPopupMenu* selectedMenu, int)
{
  // The value goes back to 0 before any check, so a cancelled popup (null menu) resets it as well.
  SetValue(0.0);
  SetDirty(false);
  if (!selectedMenu)
    return;
  const int c = selectedMenu->GetChosenItemIdx();

  if (selectedMenu == &mMenu)
  {
    if (c < 0)
      return;
    auto toggle = [&](int paramIdx) {
      if (paramIdx != -1)
        SetParamFromMenu(paramIdx, IsChecked(paramIdx) ? 0.0 : 1.0);
    };
    auto open = [&](const std::string& url) {
      if (!url.empty() && mGraphics)
        mGraphics->OpenURL(url.c_str());
    };
    // A local file or folder that is missing starts nothing: the message says
    // so and where it was looked for, instead of blaming a program.
    auto openLocal = [&](const char* what, const std::string& path) {
      if (path.empty() || !mGraphics)
        return;
      // Only a path that exists, checked through its wide form, is turned into a file URI and
      // opened.
      if (!WideExists(WidePath(path)))
        mGraphics->ShowMessageBox(CDesktopUrlOpener::NotFoundText(what, path), "Open", kMB_OK, nullptr);
      else
        open(MakeFileURI(path));
    };
    // Items absent from this build keep position -1, and c is not negative here, so only built
    // items can match. An extra item sends the tag at its position's list index.
    if (c == mAboutItem)
      SendActionTag(*this, mAboutTag);
    else if (c == mUpdateItem)
      SendActionTag(*this, mUpdateTag);
    else if (c == mManualItem)
      openLocal("The manual", ManualPath());
    else if (c == mChangelogItem)
      open(mChangelogURL);
    else if (c == mDataFolderItem)
      openLocal("The data folder", mDataFolder);
    else if (c == mTooltipsItem)
      toggle(mTooltipsParam);
    else if (c == mAutoUpdateItem)
      toggle(mAutoUpdateParam);
    else if (c == mResetSizeItem)
      SendActionTag(*this, mResetSizeTag);
    else if (c == mResetScaleItem)
      SendActionTag(*this, mResetScaleTag);
    else if (c == mMinScaleItem)
      SendActionTag(*this, mMinScaleTag);
    else
      for (size_t i = 0; i < mExtraItemPositions.size(); ++i)
        if (mExtraItemPositions[i] == c)
          SendActionTag(*this, mExtraItemTags[i]);
    return;
  }
  if (c < 0)
    return;
  // The chosen index is the parameter value, because AddParamSubmenu lays items out that way.
  if (mParamSubmenu && selectedMenu == mParamSubmenu)
  {
    if (mParamSubmenuParam != -1)
      SetParamIndexFromMenu(mParamSubmenuParam, c);
    return;
  }
  for (size_t i = 0; i < mToggleSubmenus.size(); ++i)
    if (selectedMenu == mToggleSubmenus[i])
    {
      if (mToggleSubmenuParams[i] > -1)
        SetParamIndexFromMenu(mToggleSubmenuParams[i], c);
      return;
    }
  for (size_t i = 0; i < mExtraParamSubmenus.size(); ++i)
    if (selectedMenu == mExtraParamSubmenus[i])
    {
      const int t = mExtraParamSubmenuTags[i];
      // The tag is turned back into a list index and checked against the list before the parameter
      // is set and the tag is sent.
      const int k = t - mExtraParamTagBase;
      if (t <= -1 || k < 0 || k >= static_cast<int>(mExtraParams.size()) || !mExtraParams[static_cast<size_t>(k)])
        return;
      mExtraParams[static_cast<size_t>(k)]->Set(c);
      SendActionTag(*this, t);
      return;
    }
}

// Does nothing when the parameter is missing or already holds the value. Otherwise it sets the
// parameter, then passes the plain value to SendParameterValueFromDelegate and the normalized
// value to SendParameterValueFromUI. A checked toggle sends 0.0; an unchecked one sends 1.0.
void IBInfoMenuNX::SetParamFromMenu(int paramIdx, double value)
{
  IEditorDelegate* dlg = GetDelegate();
  IParam* param = dlg ? dlg->GetParam(paramIdx) : nullptr;
  if (!param || param->Value() == value)
    return;
  param->Set(value);
  dlg->SendParameterValueFromDelegate(paramIdx, value, false);
  dlg->SendParameterValueFromUI(paramIdx, param->ToNormalized(value));
}

// Same path for a submenu choice, comparing the truncated current value with the chosen index.
void IBInfoMenuNX::SetParamIndexFromMenu(int paramIdx, int index)
{
  IEditorDelegate* dlg = GetDelegate();
  IParam* param = dlg ? dlg->GetParam(paramIdx) : nullptr;
  if (!param || static_cast<int>(param->Value()) == index)
    return;
  param->Set(index);
  dlg->SendParameterValueFromDelegate(paramIdx, index, false);
  dlg->SendParameterValueFromUI(paramIdx, param->ToNormalized(index));
}
