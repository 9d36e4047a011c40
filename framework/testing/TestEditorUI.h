#pragma once
// A recording editor for headless tests: it records the message boxes shown,
// the control values and texts set and the resizes asked for, and answers
// file-selector and popup-menu questions from what the test put in. The
// editor's control list is mNumControls controls long, every value starting
// at 0.
//
// mWhileShown, when set, runs inside ShowMessageBox before it returns, as the
// host's run loop does while a modal box is open (e.g. to tick the idle
// timer again).

#include "framework/core/IEditorUI.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct SShownMessageBox
{
  std::string mText;
  std::string mTitle;
  EMsgBoxType mType = kMB_OK;

  bool operator==(const SShownMessageBox&) const = default;
};

class TestEditorUI : public IEditorUI
{
public:
  EMsgBoxResult ShowMessageBox(const std::string& text, const std::string& title, EMsgBoxType type) override
  {
    mBoxes.push_back({text, title, type});
    ++mBoxDepth;
    if (mWhileShown)
      mWhileShown();
    --mBoxDepth;
    return kMsgBoxOK;
  }

  bool GetControlValue(int controlIndex, double& value) const override
  {
    if (!IsControl(controlIndex))
      return false;
    const auto it = mValues.find(controlIndex);
    value = it == mValues.end() ? 0.0 : it->second;
    return true;
  }

  void SetControlValue(int controlIndex, double value) override
  {
    if (!IsControl(controlIndex))
      return;
    mValues[controlIndex] = value;
    mValueSets.emplace_back(controlIndex, value);
  }

  void SetControlText(int controlIndex, const std::string& text) override
  {
    if (IsControl(controlIndex))
      mTexts[controlIndex] = text;
  }

  std::string GetChosenFile(int controlIndex) const override
  {
    const auto it = mChosenFiles.find(controlIndex);
    return it == mChosenFiles.end() ? std::string() : it->second;
  }

  bool IsPopupMenuOpen() const override { return mPopupMenuOpen; }
  void Resize(int width, int height, float scale) override { mResizes.emplace_back(width, height, scale); }

  bool IsControl(int controlIndex) const { return controlIndex >= 0 && controlIndex < mNumControls; }

  int mNumControls = 64;
  std::vector<SShownMessageBox> mBoxes;
  std::function<void()> mWhileShown;
  int mBoxDepth = 0; // boxes open right now (nested ones included)
  std::map<int, double> mValues;
  std::vector<std::pair<int, double>> mValueSets; // every SetControlValue, in order
  std::map<int, std::string> mTexts;
  std::map<int, std::string> mChosenFiles;
  bool mPopupMenuOpen = false;
  std::vector<std::tuple<int, int, float>> mResizes;
};
