#pragma once
// What a plug-in may ask of its open editor: modal message boxes, the values
// and texts of controls addressed by their index in the editor's control list,
// the file chosen in a file-selector control, and the editor's size.
//
// The editor implements IEditorUI and attaches it to the plug-in while it is
// open; tests attach a recording fake (framework/testing/TestEditorUI.h). Every function runs on
// the UI thread. An index that names no control (or not a control of the kind
// asked for) is ignored, and reads of it report nothing.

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
  virtual ~IMessageBox() = default;

  // Shows a task-modal box and returns when the user has closed it. The
  // host's run loop keeps turning meanwhile, so the idle timer (and with it
  // the plug-in's idle hook) may be called again before this returns.
  virtual EMsgBoxResult ShowMessageBox(const std::string& text, const std::string& title, EMsgBoxType type) = 0;
};

class IEditorUI : public IMessageBox
{
public:
  // Value index 0 of the control; false when the index names no control.
  virtual bool GetControlValue(int controlIndex, double& value) const = 0;
  // Sets value index 0 and marks the control dirty (redrawn; a control bound
  // to a parameter also sends its value on).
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
};
