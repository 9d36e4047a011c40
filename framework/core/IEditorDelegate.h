#pragma once
// IEditorDelegate: the parameter list and the parameter-change hooks of a
// plug-in, and the channel from the plug-in to its editor.
//
// Threads: "UI thread" below is the thread that constructed the object (the
// host's UI thread, which also runs the idle timer). Parameter values are
// atomics inside IParam and may be read on any thread.

#include "framework/core/IEditorUI.h"
#include "framework/core/IPlugConstants.h"
#include "parameters/IParam.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class IEditorDelegate
{
public:
  // Creates `nParams` parameter objects with their construction defaults.
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();

  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Number of host parameters. Any thread.
  int NParams() const { return static_cast<int>(mParams.size()); }
  // The parameter at `paramIdx`, or null outside 0..NParams()-1. Any thread; the
  // list itself never changes after construction.
  IParam* GetParam(int paramIdx);
  const IParam* GetParam(int paramIdx) const;

  // Hook: a parameter (or, for indices at or above NParams(), an editor action)
  // changed; the new value is already stored in the parameter. Called on the
  // thread that delivers the change: the audio thread for kHost, the UI thread
  // for kUI, the state/initialisation thread for kPresetRecall and kReset.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset);

  // Calls OnParamChange(i, source, -1) for every parameter in index order. Same
  // thread rules as OnParamChange.
  virtual void OnParamReset(EParamSource source);

  // Hooks: the editor has been opened and laid out / is closing. UI thread. The
  // default OnUIOpen sends every parameter's value to the editor; an override
  // should call it first.
  virtual void OnUIOpen();
  virtual void OnUIClose();

  // Hook: the state or a preset was restored. The default sends every
  // parameter's value to the editor. Thread of the restore.
  virtual void OnRestoreState();

  // Moves the editor's controls bound to `paramIdx` to `value` (plain, or
  // normalised when `normalized`). Does not change the parameter and does not
  // call OnParamChange. Any thread: off the UI thread the value is parked
  // (lock-free, no allocation) and delivered by the next idle tick; the latest
  // value per parameter wins.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

  // SendParameterValueFromDelegate for every parameter with its current value.
  void SendCurrentParamValuesFromDelegate();

  // An editor control changed a parameter to `normalizedValue`. The default
  // stores it and calls OnParamChange(paramIdx, kUI, -1); the plug-in base
  // also informs the host. UI thread.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  // The edit gesture around SendParameterValueFromUI, so hosts can record
  // touch automation and undo; the default sends nothing. UI thread.
  virtual void BeginInformHostOfParamChangeFromUI(int) {}
  virtual void EndInformHostOfParamChangeFromUI(int) {}
  // Lays the open editor out again (the graphics context calls it after a
  // resize when asked to). UI thread.
  virtual void LayoutUI();

  // --- The editor's lifecycle, driven by the format's view ---
  //
  // mMakeGraphicsFunc creates the graphics context (with the plug-in's current
  // GUI scale); mLayoutFunc lays it out. OpenUI creates, lays out and then
  // calls OnUIOpen; when the layout cleared the has-UI flag (no drawing
  // context) the open fails: no OnUIOpen, the context is freed and the view
  // refuses. CloseUI dismisses the editor's open and queued message boxes
  // (their completions run with no result), calls OnUIClose and frees the
  // context. UI thread, both.
  using MakeGraphicsFunc = std::function<std::unique_ptr<IEditorUI>()>;
  using LayoutFunc = std::function<void(IEditorUI& ui)>;
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;
  // The draw scale mMakeGraphicsFunc makes its context at now (the plug-in's
  // GUI scale); null: 1. With the configuration's editor size it gives a
  // closed editor's size without making a context. Any thread.
  using EditorScaleFunc = std::function<float()>;
  EditorScaleFunc mEditorScaleFunc;

  // True when an editor is open afterwards (also when it already was).
  bool OpenUI();
  void CloseUI();
  // The open editor, or null. UI thread; the object lives until CloseUI.
  IEditorUI* GetUI() const { return mUI.get(); }
  // Whether an editor is open. Any thread.
  bool IsUIOpen() const { return mUIOpen.load(std::memory_order_acquire); }
  // Whether the instance offers an editor: the configuration's value, which
  // the plug-in may clear during construction or the layout may clear when it
  // cannot draw. Any thread.
  bool HasUI() const { return mHasUI.load(std::memory_order_relaxed); }
  void SetHasUI(bool hasUI) { mHasUI.store(hasUI, std::memory_order_relaxed); }

  // True on the UI thread: the thread that constructed the object, or the one
  // that last called BindUIThread. Any thread.
  bool IsUIThread() const { return std::this_thread::get_id() == mUIThread.load(std::memory_order_acquire); }
  // Makes the calling thread the UI thread, for a wrapper whose host constructs
  // instances on another thread than the one that runs its UI and timers, or
  // runs its editors on a thread of their own. Call it from that thread, while
  // the thread it replaces runs no UI-thread work (the wrapper serialises the
  // hand-over); what the old UI thread did happens before what the new one
  // does.
  void BindUIThread() { BindUIThread(std::this_thread::get_id()); }
  // The same for `thread`, named by the thread that hands the role over to it.
  void BindUIThread(std::thread::id thread) { mUIThread.store(thread, std::memory_order_release); }

protected:
  // Delivers values parked by SendParameterValueFromDelegate off the UI thread.
  // UI thread (the idle timer).
  void FlushParkedDelegateValues();

private:
  std::vector<std::unique_ptr<IParam>> mParams;
  std::unique_ptr<IEditorUI> mUI;
  std::atomic<bool> mUIOpen{false};
  std::atomic<bool> mHasUI{true};
  std::atomic<std::thread::id> mUIThread;
  std::unique_ptr<std::atomic<double>[]> mParkedValues;
  std::unique_ptr<std::atomic<bool>[]> mParkedFlags;
  std::atomic<bool> mAnyParked{false};
};
