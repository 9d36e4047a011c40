#pragma once
// A recording editor for headless tests: it records the message boxes shown,
// the control values and texts set, the parameter values sent to it and the
// resizes asked for, and answers file-selector and popup-menu questions from
// what the test put in. The editor's control list is mNumControls controls
// long, every value starting at 0.
//
// Message boxes follow the editor's contract: ShowMessageBox returns at once
// and a box stays open until the test closes it (CloseBox) or the editor
// closes; only then does its completion run.
//
// The delegate owns the editor it opens, while a test wants to read the
// record after the editor has closed: MakeView gives the delegate a view that
// forwards to this object, which the test keeps.

#include "framework/core/IEditorUI.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct SShownMessageBox
{
  std::string mText;
  std::string mTitle;
  EMsgBoxType mType = kMB_OK;

  bool operator==(const SShownMessageBox& o) const
  {
    return mText == o.mText && mTitle == o.mTitle && mType == o.mType;
  }
};

class TestEditorUI : public IEditorUI
{
public:
  void ShowMessageBox(const std::string& text, const std::string& title, EMsgBoxType type,
                      Completion completion) override
  {
    mBoxes.push_back({text, title, type});
    mOpenBoxes.push_back(std::move(completion));
  }

  void DismissMessageBoxes() override
  {
    while (!mOpenBoxes.empty())
      CloseBox(kMsgBoxNoResult);
  }

  // Closes the oldest open box with `result` and runs its completion.
  void CloseBox(EMsgBoxResult result = kMsgBoxOK)
  {
    if (mOpenBoxes.empty()) return;
    Completion completion = std::move(mOpenBoxes.front());
    mOpenBoxes.pop_front();
    if (completion) completion(result);
  }
  int NOpenBoxes() const { return static_cast<int>(mOpenBoxes.size()); }

  void OnParamValueFromDelegate(int paramIdx, double normalizedValue) override
  {
    mDelegateValues.emplace_back(paramIdx, normalizedValue);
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
  float GetDrawScale() const override { return mDrawScale; }

  bool IsControl(int controlIndex) const { return controlIndex >= 0 && controlIndex < mNumControls; }

  // A view for IEditorDelegate::mMakeGraphicsFunc that forwards every call
  // here; this object must outlive it.
  std::unique_ptr<IEditorUI> MakeView();

  int mNumControls = 64;
  std::vector<SShownMessageBox> mBoxes; // every box shown, in order
  std::deque<Completion> mOpenBoxes;
  std::vector<std::pair<int, double>> mDelegateValues;
  std::map<int, double> mValues;
  std::vector<std::pair<int, double>> mValueSets; // every SetControlValue, in order
  std::map<int, std::string> mTexts;
  std::map<int, std::string> mChosenFiles;
  bool mPopupMenuOpen = false;
  std::vector<std::tuple<int, int, float>> mResizes;
  float mDrawScale = 1.0f;
};

class TestEditorUIView : public IEditorUI
{
public:
  explicit TestEditorUIView(TestEditorUI& target) : mTarget(target) {}
  void ShowMessageBox(const std::string& text, const std::string& title, EMsgBoxType type,
                      Completion completion) override
  {
    mTarget.ShowMessageBox(text, title, type, std::move(completion));
  }
  void DismissMessageBoxes() override { mTarget.DismissMessageBoxes(); }
  void OnParamValueFromDelegate(int paramIdx, double value) override { mTarget.OnParamValueFromDelegate(paramIdx, value); }
  bool GetControlValue(int controlIndex, double& value) const override
  {
    return mTarget.GetControlValue(controlIndex, value);
  }
  void SetControlValue(int controlIndex, double value) override { mTarget.SetControlValue(controlIndex, value); }
  void SetControlText(int controlIndex, const std::string& text) override { mTarget.SetControlText(controlIndex, text); }
  std::string GetChosenFile(int controlIndex) const override { return mTarget.GetChosenFile(controlIndex); }
  bool IsPopupMenuOpen() const override { return mTarget.IsPopupMenuOpen(); }
  void Resize(int width, int height, float scale) override { mTarget.Resize(width, height, scale); }
  float GetDrawScale() const override { return mTarget.GetDrawScale(); }

private:
  TestEditorUI& mTarget;
};

inline std::unique_ptr<IEditorUI> TestEditorUI::MakeView()
{
  return std::make_unique<TestEditorUIView>(*this);
}
