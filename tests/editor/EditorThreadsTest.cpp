// The editor's controls belong to the UI thread: refreshes and tooltip
// switches asked for on other threads wait for the next idle tick, and stored
// indices never make a control act as a class it is not.
#include "editor/EditorControls.h"
#include "tests/editor/EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(EditorThreads, RefreshFromAnotherThreadWaitsForTheIdleTick)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  const int tuneBox = VA::ControlIndices(*p.mPlug)[5];
  double v = -1.0;
  ASSERT_TRUE(p.mG->GetControlValue(tuneBox, v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  std::thread([&] {
    p->SetParameterValueFromHost(kParamActivityState, 1.0, 0);
  }).join();
  p.mG->GetControlValue(tuneBox, v);
  EXPECT_DOUBLE_EQ(v, 0.5) << "nothing touched the editor off its thread";
  EXPECT_TRUE(VA::RefreshRequest(*p.mPlug));
  p.Tick();
  p.mG->GetControlValue(tuneBox, v);
  EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(EditorThreads, TooltipsSwitchedOnTheRestoreThreadFollowAtTheNextTick)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(p.mG->TooltipsEnabled());
  std::thread([&] {
    p->GetParam(kParamTooltips)->Set(0.0);
    p->OnParamChange(kParamTooltips, kPresetRecall, -1);
  }).join();
  EXPECT_TRUE(p.mG->TooltipsEnabled()) << "not switched on the restore thread";
  p.Tick();
  EXPECT_FALSE(p.mG->TooltipsEnabled());
}

// Host automation of "Activity state" on an audio thread and state restores
// on another, while the UI thread renders and ticks: under ThreadSanitizer
// no race, and afterwards the editor shows the last state.
TEST(EditorThreads, AutomationAndRestoresWhileTheEditorRenders)
{
  SEditorPlug p;
  IByteChunk chunk;
  ASSERT_TRUE(p->SerializeState(chunk));
  ASSERT_TRUE(p.Open());
  std::atomic<int> running{2};
  std::thread audio([&] {
    std::vector<double> l(256), r(256), ol(256), orr(256);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    for (int i = 0; i < 60; ++i)
    {
      p->SetParameterValueFromHost(kParamActivityState, i % 2 ? 1.0 : 0.5, 0);
      p->ProcessBlock(ins, outs, 256);
    }
    --running;
  });
  std::thread restore([&] {
    for (int i = 0; i < 10; ++i)
      p->UnserializeState(chunk, 0);
    --running;
  });
  while (running.load() > 0)
  {
    p.Tick();
    p.mG->OnFrame();
    p.mG->DrawAll();
  }
  audio.join();
  restore.join();
  p->DSP().WaitUntilIdle();
  p.Tick();
  double v = -1.0;
  p.mG->GetControlValue(VA::ControlIndices(*p.mPlug)[5], v);
  EXPECT_DOUBLE_EQ(v, 0.5 * VA::ActivityState(*p.mPlug));
}

// A stored index that names a control of another class: nothing happens to
// that control (a knob bound to a parameter would otherwise tell the host).
TEST(EditorFaults, StoredIndicesAreCheckedForTheirClass)
{
  SEditorPlug p;
  ASSERT_TRUE(p.Open());
  const int gainKnob = 10;
  ASSERT_NE(dynamic_cast<IBKnobMultiControlNX*>(p.mG->GetControl(gainKnob)), nullptr);
  p.FromEditorHost(kParamGain, 6.0);
  p.mHost.Clear();
  VA::SetNeedleIndex(*p.mPlug, gainKnob);
  p.ProcessSilence();
  p.Tick();
  EXPECT_DOUBLE_EQ(p->GetParam(kParamGain)->Value(), 6.0);
  EXPECT_TRUE(p.mHost.ParamInforms().empty());

  // The reference text at a file selector's index, a file selector at the
  // text's index, and -1: all ignored.
  const std::vector<int> idx = VA::ControlIndices(*p.mPlug);
  VA::SetRefNameIndex(*p.mPlug, idx[7]);
  VA::SetLoadFingerprintIndex(*p.mPlug, idx[1]);
  p->RefreshGUI();
  EXPECT_FALSE(p.mG->GetControl(idx[7])->IsHidden());
  EXPECT_EQ(p.mG->GetChosenFile(idx[1]), "");
  VA::SetNeedleIndex(*p.mPlug, -1);
  p.ProcessSilence();
  p.Tick();
  EXPECT_TRUE(p.mHost.ParamInforms().empty());
}
