#pragma once
// The plug-in menu button: a click builds the menu afresh from the members
// (so check marks show current values) and opens it; the choice becomes an
// action tag, a parameter change, or an address opened by the system.
//
// Threads: UI thread only (mouse events, the popup and its answer).

#include "editor/PluginInfo.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"

#include <string>
#include <vector>

class IParam;

class IBInfoMenuNX : public IControl, public IBitmapBase
{
public:
  // `extraParams` are parameters outside the host list (not owned; they
  // outlive the control); extra parameter i sends tag extraParamTagBase + i.
  IBInfoMenuNX(const IBitmap& bitmap, const std::string& dataFolder, const std::string& changelogURL,
               const std::vector<int>& toggleParams, const std::vector<int>& extraItemTags,
               const std::vector<std::string>& extraItemLabels, const std::vector<IParam*>& extraParams,
               int extraParamTagBase);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(IPopupMenu* selectedMenu, int valIdx) override;
  void Draw(IGraphics& g) override;

  // Rebuilds mMenu and opens it at the control.
  void BuildMenu();
  // Sets a host parameter from the menu: editor, host and the plug-in's
  // change handler all learn the value; nothing when it already has it.
  void SetParamFromMenu(int paramIdx, double value);
  void SetParamIndexFromMenu(int paramIdx, int index);

  // Where the manual is looked for (empty without a data folder).
  std::string ManualPath() const;

  std::string mChangelogURL;
  std::string mDataFolder;
  IPopupMenu mMenu;
  IPopupMenu* mParamSubmenu = nullptr;
  int mAboutTag = kTagAbout;
  int mUpdateTag = kTagCheckForUpdate;
  int mTooltipsParam = kParamTooltips;
  int mAutoUpdateParam = -1;
  int mParamSubmenuParam = -1;
  int mResetSizeTag = -1;
  int mResetScaleTag = kTagResetGUIScale;
  int mMinScaleTag = kTagMinGUIScale;
  std::vector<int> mToggleParams;
  int mAboutItem = -1, mUpdateItem = -1, mManualItem = -1, mChangelogItem = -1, mDataFolderItem = -1,
      mTooltipsItem = -1, mAutoUpdateItem = -1, mResetSizeItem = -1, mResetScaleItem = -1, mMinScaleItem = -1;
  std::vector<IPopupMenu*> mToggleSubmenus;
  std::vector<int> mToggleSubmenuParams;
  std::vector<int> mExtraItemTags;
  std::vector<std::string> mExtraItemLabels;
  std::vector<int> mExtraItemPositions;
  std::vector<IParam*> mExtraParams;
  int mExtraParamTagBase;
  std::vector<IPopupMenu*> mExtraParamSubmenus;
  std::vector<int> mExtraParamSubmenuTags;

  // The product name the manual's file is named after.
  std::string mProductName = "Velmora3";

private:
  IPopupMenu* AddParamSubmenu(const IParam& param, bool checkCurrent);
  bool IsChecked(int paramIdx) const;
  void ResetPositions();

  bool mHovered = false;
};
