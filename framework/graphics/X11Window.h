#pragma once
// The editor's window on Linux: a child window of the host's X window, on an
// X connection of the editor's own. It presents the graphics context's image
// with Cairo (an Xlib surface), only the rectangles that were redrawn, and
// turns X events into the context's mouse and key events in editor units.
//
// The owner (the format's view) drives it from the host's run loop: it
// watches GetFileDescriptor and calls ProcessEvents when it is readable, and
// calls OnFrameTick at the frame rate (ProcessEvents also drains events Xlib
// has already queued, which do not make the descriptor readable).
//
// X errors caused by the host's window (a parent destroyed before us) are
// caught by an error handler installed only around our own requests; the
// process-wide handler is restored afterwards.
//
// Threads: the UI thread only (the host's run loop). Nothing is locked.

#include "framework/graphics/IGraphicsStructs.h"

#include <cairo.h>

#include <functional>
#include <string>

class IGraphics;

class CX11Window
{
public:
  // Two presses count as a double click within this time and distance.
  static constexpr unsigned long kDoubleClickMs = 400;
  static constexpr int kDoubleClickDistance = 5;

  CX11Window() = default;
  ~CX11Window() { Close(); }
  CX11Window(const CX11Window&) = delete;
  CX11Window& operator=(const CX11Window&) = delete;

  // True when an X display can be opened (DISPLAY set and reachable).
  static bool CanOpenDisplay();

  // Opens a connection and creates a child of `parent` the size of `graphics`'
  // image, presents it and shows it. False (nothing left open) when the
  // display cannot be opened or the parent is not a window. `graphics` must
  // outlive the window or Close.
  bool Open(unsigned long parent, IGraphics& graphics);
  // Destroys the window and closes the connection. Safe to call twice.
  void Close();
  bool IsOpen() const { return mDisplay != nullptr; }

  // The connection's descriptor to watch, -1 when closed.
  int GetFileDescriptor() const;
  unsigned long GetWindow() const { return mWindow; }
  unsigned long GetParent() const { return mParent; }
  int GetWidth() const { return mWidth; }   // pixels
  int GetHeight() const { return mHeight; } // pixels

  // Handles every queued X event.
  void ProcessEvents();
  // One frame of the frame clock: redraws what is dirty and presents it.
  // True when something was presented.
  bool OnFrameTick();
  // Resizes the child window to w x h pixels (the graphics context has the
  // size already) and presents everything. No-op when the size is the same.
  void SetSize(int w, int h);

  // While it answers true the editor takes no mouse or key input (a file
  // dialog is open).
  void SetModalCheck(std::function<bool()> isModal) { mIsModal = std::move(isModal); }

  // A key or a wheel turn the host passed on instead of the window (many
  // hosts keep the keyboard focus), at the mouse's last position. True when
  // the editor used it.
  bool OnKey(const IKeyPress& key);
  bool OnWheel(float distance);

private:
  void HandleEvent(void* xevent);
  void Present(int x, int y, int w, int h);
  void UpdateCursor();
  IMouseMod ModsFromState(unsigned int state) const;

  void* mDisplay = nullptr; // Display*
  unsigned long mWindow = 0;
  unsigned long mParent = 0;
  unsigned long mInvisibleCursor = 0;
  void* mVisual = nullptr;
  cairo_surface_t* mSurface = nullptr;
  IGraphics* mGraphics = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  std::function<bool()> mIsModal;

  // Mouse state, pixels.
  int mMouseX = 0;
  int mMouseY = 0;
  unsigned int mButtonsDown = 0;
  unsigned long mLastPressTime = 0;
  int mLastPressX = -1000;
  int mLastPressY = -1000;
  unsigned int mLastPressButton = 0;
  bool mCursorShownHidden = false;
  bool mCursorWasLocked = false;
  int mHiddenAtX = 0;
  int mHiddenAtY = 0;
};
