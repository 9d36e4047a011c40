#pragma once
// The headless "test API": a host adapter that records, in order, everything
// the plug-in tells the host. Tests attach it to an instance built with
// kAPITest and pump the idle timer by hand (PumpIdle); a recording editor is
// TestEditorUI.
//
// Recording takes a mutex and allocates: for tests only, never in a product.

#include "framework/core/IEditorDelegate.h"
#include "framework/core/IHostAdapter.h"

#include <mutex>
#include <utility>
#include <vector>

class IPlugAPIBase;

struct HostEvent
{
  enum EKind
  {
    kParamInform,
    kBeginEdit,
    kEndEdit,
    kLatency,
    kPresetChange,
    kEditorResize,
  };

  EKind mKind;
  int mIdx = -1;       // parameter index, latency in samples, or width
  double mValue = 0.0; // normalised value, or height

  bool operator==(const HostEvent&) const = default;
};

class TestHost : public IHostAdapter
{
public:
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfLatencyChange(int latencySamples) override;
  void InformHostOfPresetChange() override;
  bool EditorResizeFromUI(int width, int height) override;

  // Every event so far, in order.
  std::vector<HostEvent> Events() const;
  // The latencies reported, in order.
  std::vector<int> LatencyReports() const;
  // (index, normalised value) of every parameter inform, in order.
  std::vector<std::pair<int, double>> ParamInforms() const;
  int NPresetChanges() const;
  void Clear();

  // Answer to EditorResizeFromUI.
  bool mAcceptResize = true;

private:
  void Record(HostEvent event);

  mutable std::mutex mMutex;
  std::vector<HostEvent> mEvents;
};

// Drives the idle timer `ticks` times, as the format wrapper does every 20 ms.
void PumpIdle(IPlugAPIBase& plug, int ticks = 1);
