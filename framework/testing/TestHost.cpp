/*
 * Turns each host-adapter call into a HostEvent appended under the mutex, so calls from several
 * threads land in one ordered list. The query methods take a copy through Events and filter that
 * copy, so they never hold the lock while scanning. PumpIdle stands in for the wrapper's timer.
 */
#include "framework/testing/TestHost.h"

#include "framework/core/IPlugAPIBase.h"

void TestHost::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  Record({HostEvent::kParamInform, paramIdx, normalizedValue});
}

void TestHost::BeginInformHostOfParamChange(int paramIdx)
{
  Record({HostEvent::kBeginEdit, paramIdx, 0.0});
}

void TestHost::EndInformHostOfParamChange(int paramIdx)
{
  Record({HostEvent::kEndEdit, paramIdx, 0.0});
}

void TestHost::InformHostOfLatencyChange(int latencySamples)
{
  Record({HostEvent::kLatency, latencySamples, 0.0});
}

void TestHost::InformHostOfPresetChange()
{
  // Uses -1 because no index applies.
  Record({HostEvent::kPresetChange, -1, 0.0});
}

bool TestHost::EditorResizeFromUI(int width, int height)
{
  // The height travels in mValue as a double: 800 by 600 records {kEditorResize, 800, 600.0}. The
  // event is recorded even when mAcceptResize refuses the resize.
  Record({HostEvent::kEditorResize, width, static_cast<double>(height)});
  return mAcceptResize;
}

std::vector<HostEvent> TestHost::Events() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mEvents;
}

std::vector<int> TestHost::LatencyReports() const
{
  std::vector<int> reports;
  for (const HostEvent& e : Events())
  {
    if (e.mKind == HostEvent::kLatency) reports.push_back(e.mIdx);
  }
  return reports;
}

std::vector<std::pair<int, double>> TestHost::ParamInforms() const
{
  std::vector<std::pair<int, double>> informs;
  for (const HostEvent& e : Events())
  {
    if (e.mKind == HostEvent::kParamInform) informs.emplace_back(e.mIdx, e.mValue);
  }
  return informs;
}

int TestHost::NPresetChanges() const
{
  int n = 0;
  for (const HostEvent& e : Events()) n += e.mKind == HostEvent::kPresetChange ? 1 : 0;
  return n;
}

void TestHost::Clear()
{
  std::lock_guard<std::mutex> lock(mMutex);
  mEvents.clear();
}

void TestHost::Record(HostEvent event)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mEvents.push_back(event);
}

void PumpIdle(IPlugAPIBase& plug, int ticks)
{
  // A tick count of zero or less runs nothing.
  for (int i = 0; i < ticks; ++i) plug.OnTimer();
}
