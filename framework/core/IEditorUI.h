#pragma once
// What a plug-in may ask of its open editor: message boxes, the values and
// texts of controls addressed by their index in the editor's control list,
// the file chosen in a file-selector control, and the editor's size.
//
// The graphics context implements IEditorUI; the plug-in's editor delegate
// creates it, owns it while the editor is open and hands it out with GetUI
// (IEditorDelegate.h); tests make a recording fake
// (framework/testing/TestEditorUI.h). Every
// function runs on the UI thread. An index that names no control (or not a
// control of the kind asked for) is ignored, and reads of it report nothing.

#include <functional>
#include <string>

enum EMsgBoxType : int
{
  kMB_OK = 0,
  kMB_OKCANCEL = 1,
  kMB_YESNOCANCEL = 3,
  kMB_YESNO = 4,
  kMB_RETRYCANCEL = 5,
};

enum EMsgBoxResult : int
{
  kMsgBoxNoResult = 0,
  kMsgBoxOK = 1,
  kMsgBoxCancel = 2,
  kMsgBoxAbort = 3,
  kMsgBoxRetry = 4,
  kMsgBoxIgnore = 5,
  kMsgBoxYes = 6,
  kMsgBoxNo = 7,
};

class IMessageBox
{
public:
  using Completion = std::function<void(EMsgBoxResult)>;

  virtual ~IMessageBox() = default;

  // Shows a modal box inside the editor and returns at once: the host's
  // thread is never blocked. `completion` (may be empty) runs on the UI
  // thread when the user closes the box, never inside this call; closing the
  // editor closes its boxes and runs their completions with kMsgBoxNoResult.
  // Boxes asked for while one is open queue in order.
  virtual void ShowMessageBox(const std::string& text, const std::string& title, EMsgBoxType type,
                              Completion completion) = 0;
  // Closes every open and queued box, running each completion with
  // kMsgBoxNoResult, in order.
  virtual void DismissMessageBoxes() = 0;
};

class IEditorUI : public IMessageBox
{
public:
  // The plug-in moves the controls bound to `paramIdx` to `normalizedValue`
  // (IEditorDelegate::SendParameterValueFromDelegate).
  virtual void OnParamValueFromDelegate(int paramIdx, double normalizedValue) = 0;

  // Value index 0 of the control; false when the index names no control.
  virtual bool GetControlValue(int controlIndex, double& value) const = 0;
  // Sets value index 0 of a display control (a bitmap control bound to no
  // parameter) and marks it dirty; any other control is left alone, so a
  // stale index never moves a parameter.
  virtual void SetControlValue(int controlIndex, double value) = 0;
  // Sets the text of a text control.
  virtual void SetControlText(int controlIndex, const std::string& text) = 0;
  // The UTF-8 path last chosen in a file-selector control; empty when the
  // dialog was cancelled or the index names no file selector.
  virtual std::string GetChosenFile(int controlIndex) const = 0;

  // True while a popup menu of the editor is open.
  virtual bool IsPopupMenuOpen() const = 0;
  // Resizes the editor to width x height at `scale`, kept within its limits.
  virtual void Resize(int width, int height, float scale) = 0;
  // The editor's current draw scale (1 = 650 x 470 pixels).
  virtual float GetDrawScale() const = 0;
};
