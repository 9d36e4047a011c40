#pragma once
// The editor in a VST2 host's window on Linux. effEditOpen hands over the
// host's X window; Open makes the plug-in's editor through the delegate's
// lifecycle (graphics function, layout, OnUIOpen) and puts it into a child
// window of it (CX11Window). Close frees everything, so the next Open builds
// anew.
//
// VST2 has no run loop: hosts call effEditIdle on their UI thread while the
// editor is open, and Idle does there what a run loop's handlers would do:
// the X events, the desktop portal's bus connection, the chooser's pipe and
// its reaping, the size check and the frame clock's tick (only what was
// redrawn is presented). Nothing here starts a thread or waits.
//
// The size follows the plug-in's GUI scale, never the host: when the editor's
// image changes size the host is asked once for the new size (the owner's
// `askHostSize`, audioMasterSizeWindow) and the window follows when it agrees.
//
// Threads: the host's UI thread only.

#include "framework/core/IPlugAPIBase.h"
#include "framework/graphics/X11FileDialog.h"
#include "framework/graphics/X11Window.h"
#include "framework/os/DesktopPortal.h"
#include "framework/os/UrlOpener.h"

#include <functional>
#include <memory>

class IGraphics;

namespace velmora::vst2 {

class CVST2Editor
{
public:
  // `askHostSize(w, h)` asks the host to make its window w x h pixels and
  // answers whether it did. `plug` outlives the editor.
  CVST2Editor(IPlugAPIBase& plug, std::function<bool(int w, int h)> askHostSize);
  ~CVST2Editor() { Close(); }
  CVST2Editor(const CVST2Editor&) = delete;
  CVST2Editor& operator=(const CVST2Editor&) = delete;

  // Whether `plug` offers an editor at all: its has-UI flag, a graphics
  // function and a layout function. Any thread.
  static bool CanShow(const IPlugAPIBase& plug);

  // The editor's size in pixels: the open window's, else the configuration's
  // editor size at the plug-in's editor scale (mEditorScaleFunc). False when
  // there is no editor to show.
  bool GetSize(int& w, int& h) const;

  // Opens the editor in a child of the X window `parent`. False, with
  // nothing left open, when there is no editor to show, no display opens
  // (the has-UI flag is then cleared for good) or `parent` is no window. An
  // open editor is closed first.
  bool Open(unsigned long parent);
  // Closes the editor: a running chooser ends unanswered. Safe to call twice.
  void Close();
  bool IsOpen() const { return mOpen; }

  // One turn of the missing run loop; nothing when closed.
  void Idle();

  CX11Window& GetWindow() { return mWindow; }
  CX11FileDialog* GetFileDialog() const { return mDialog.get(); }
  CDesktopPortal* GetPortal() const { return mPortal.get(); }

private:
  IGraphics* Graphics() const;
  // Asks the host for the editor's new size when its image changed size.
  void FollowEditorSize();

  IPlugAPIBase& mPlug;
  std::function<bool(int, int)> mAskHostSize;
  bool mOpen = false;
  int mAskedWidth = 0;
  int mAskedHeight = 0;
  CX11Window mWindow;
  // Made at Open, destroyed first at Close: the dialog and the opener hold
  // requests of the portal.
  std::unique_ptr<CDesktopPortal> mPortal;
  std::unique_ptr<CX11FileDialog> mDialog;
  XdgUrlOpener mUrlOpener;
  std::unique_ptr<CDesktopUrlOpener> mDesktopOpener;
  // The context's own opener, given back at Close.
  IUrlOpener* mPreviousOpener = nullptr;
};

} // namespace velmora::vst2
