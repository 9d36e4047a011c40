/*
 * Implements the test control and delegate. Each handler appends one formatted line to its own
 * mLog, so a test can compare the log with the event sequence it expects. FakeControl writes a
 * position as "what x,y" and appends the modifier letters S, C and A in that order.
 * RecordingDelegate sets up four parameters and logs change, perform, begin and end calls; it
 * passes a perform on to the base delegate after logging it.
 */
#include "framework/testing/FakeControls.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"

#include <cstdio>

namespace
{
std::string Pos(const char* what, float x, float y)
{
  char buffer[64];
  // %g drops trailing zeros, so 30.0 logs as "30". A text longer than the 64-byte buffer is
  // truncated.
  std::snprintf(buffer, sizeof buffer, "%s %g,%g", what, x, y);
  return buffer;
}

std::string Mods(const IMouseMod& mod)
{
  std::string s;
  if (mod.S) s += " S";
  if (mod.C) s += " C";
  if (mod.A) s += " A";
  return s;
}
} // namespace

void FakeControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mLog.push_back(Pos("down", x, y) + Mods(mod));
}

void FakeControl::OnMouseUp(float x, float y, const IMouseMod&)
{
  mLog.push_back(Pos("up", x, y));
}

void FakeControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&)
{
  mLog.push_back(Pos("drag", x, y));
}

void FakeControl::OnMouseDblClick(float x, float y, const IMouseMod&)
{
  mLog.push_back(Pos("dbl", x, y));
}

void FakeControl::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "wheel %g", d);
  mLog.push_back(buffer + Mods(mod));
}

void FakeControl::OnMouseOver(float, float, const IMouseMod&)
{
  // The line is logged only while the base state still says the mouse is not over, so repeated
  // moves inside give one "over". The base call always receives 0,0 and default modifiers.
  if (!GetMouseIsOver()) mLog.push_back("over");
  IControl::OnMouseOver(0, 0, IMouseMod());
}

void FakeControl::OnMouseOut()
{
  mLog.push_back("out");
  IControl::OnMouseOut();
}

void FakeControl::OnPopupMenuSelection(IPopupMenu* selectedMenu, int)
{
  mChosenMenu = selectedMenu;
  mChosen = selectedMenu ? selectedMenu->GetChosenItemIdx() : -1;
  // Choosing item 2 logs "menu 2".
  mLog.push_back(selectedMenu ? "menu " + std::to_string(mChosen) : std::string("menu none"));
}

void FakeControl::OnTextEntryCompletion(const char* str, int)
{
  mLog.push_back(std::string("text ") + str);
}

void FakeControl::Draw(IGraphics& g)
{
  g.FillRect(mColor, mRECT);
}

RecordingDelegate::RecordingDelegate() : IEditorDelegate(4)
{
  GetParam(0)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
  GetParam(1)->InitEnum("Mode", 0, {"Alpha", "Beta", "Gamma"});
  GetParam(2)->InitInt("Steps", 0, 0, 10);
  GetParam(3)->InitDouble("Scale", 1.0, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate);
}

void RecordingDelegate::OnParamChange(int paramIdx, EParamSource source, int)
{
  char buffer[64];
  // The source is logged as its enum's integer, not as a name.
  std::snprintf(buffer, sizeof buffer, "change %d %d", paramIdx, static_cast<int>(source));
  mLog.push_back(buffer);
}

void RecordingDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "perform %d %g", paramIdx, normalizedValue);
  mLog.push_back(buffer);
  // The line is logged before forwarding, so it precedes any line the base call causes.
  IEditorDelegate::SendParameterValueFromUI(paramIdx, normalizedValue);
}

void RecordingDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  // Parameter 3 is built with kFlagCannotAutomate. When GetCanAutomate is false, no begin or end
  // line appears, though its perform lines still do.
  if (GetParam(paramIdx)->GetCanAutomate()) mLog.push_back("begin " + std::to_string(paramIdx));
}

void RecordingDelegate::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx)->GetCanAutomate()) mLog.push_back("end " + std::to_string(paramIdx));
}
