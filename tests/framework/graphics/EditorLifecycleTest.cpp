// The one editor lifecycle on a real plug-in in the test host: the delegate
// creates the graphics context, lays it out and opens it; a knob bound to
// "Gain" dragged by synthetic events reaches the parameter, the host (as
// one gesture) and OnParamChange with kUI; closing dismisses the boxes
// before OnUIClose; a layout that cannot draw refuses the editor.
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/Velmora3Fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct Knob : IKnobControlBase
{
  using IKnobControlBase::IKnobControlBase;
  void Draw(IGraphics&) override {}
};

class EditorLifecycleTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mPlug = std::make_unique<Velmora3>(kAPITest);
    mPlug->SetHostAdapter(&mHost);
    mPlug->mMakeGraphicsFunc = [this] { return std::make_unique<IGraphics>(*mPlug, 650, 470, 60, 1.0f); };
    mPlug->mLayoutFunc = [this](IEditorUI& ui) {
      ++mLayouts;
      IGraphics& g = *IGraphics::From(&ui);
      if (g.NControls() == 0) g.AttachControl(new Knob(IRECT(523, 227, 587, 291), kParamGain));
    };
  }
  void TearDown() override
  {
    mPlug->CloseUI();
    mPlug->SetHostAdapter(nullptr);
  }

  CTempDataFolder mFolder;
  TestHost mHost;
  std::unique_ptr<Velmora3> mPlug;
  int mLayouts = 0;
};

TEST_F(EditorLifecycleTest, DraggingTheGainKnobIsOneHostGestureAndAUIChange)
{
  ASSERT_TRUE(mPlug->OpenUI());
  IGraphics* g = IGraphics::From(mPlug->GetUI());
  ASSERT_NE(g, nullptr);
  IControl* knob = g->GetControl(0);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5) << "opening sends the parameters' values to the controls";
  mHost.Clear();

  const IMouseMod left(true);
  g->OnMouseDown(555, 259, left);
  g->OnMouseDrag(555, 243, 0, -16, left);
  g->OnMouseDrag(555, 227, 0, -16, left);
  g->OnMouseUp(555, 227, left);

  // 32 units of a 64-unit knob at gearing 4: +0.125 of the range, 6 dB.
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kParamGain)->Value(), 6.0);
  EXPECT_DOUBLE_EQ(VA::GainDB(*mPlug), 6.0) << "OnParamChange saw the change";
  std::vector<HostEvent> gain;
  for (const HostEvent& e : mHost.Events())
    if (e.mIdx == kParamGain && e.mKind != HostEvent::kLatency) gain.push_back(e);
  ASSERT_EQ(gain.size(), 4u);
  EXPECT_EQ(gain.front().mKind, HostEvent::kBeginEdit);
  EXPECT_EQ(gain[1].mKind, HostEvent::kParamInform);
  EXPECT_EQ(gain[2].mKind, HostEvent::kParamInform);
  EXPECT_DOUBLE_EQ(gain[2].mValue, 0.625);
  EXPECT_EQ(gain.back().mKind, HostEvent::kEndEdit);
}

TEST_F(EditorLifecycleTest, OpenAndCloseAreOneStateOtherThreadsCanRead)
{
  bool seenOpen = false;
  EXPECT_FALSE(mPlug->IsUIOpen());
  ASSERT_TRUE(mPlug->OpenUI());
  std::thread([&] { seenOpen = mPlug->IsUIOpen(); }).join();
  EXPECT_TRUE(seenOpen);
  EXPECT_TRUE(mPlug->OpenUI()) << "already open";
  EXPECT_EQ(mLayouts, 1);
  mPlug->CloseUI();
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  // Every opening builds a new context and lays it out again.
  ASSERT_TRUE(mPlug->OpenUI());
  EXPECT_EQ(mLayouts, 2);
  EXPECT_EQ(IGraphics::From(mPlug->GetUI())->NControls(), 1);
}

TEST_F(EditorLifecycleTest, ClosingAnswersTheOpenBoxesBeforeTheEditorGoes)
{
  ASSERT_TRUE(mPlug->OpenUI());
  std::vector<std::pair<EMsgBoxResult, bool>> answers;
  for (int i = 0; i < 2; ++i)
    mPlug->GetUI()->ShowMessageBox("text", "title", kMB_OK,
                                   [&](EMsgBoxResult r) { answers.emplace_back(r, mPlug->IsUIOpen()); });
  EXPECT_TRUE(answers.empty());
  mPlug->CloseUI();
  const std::vector<std::pair<EMsgBoxResult, bool>> expected{{kMsgBoxNoResult, true}, {kMsgBoxNoResult, true}};
  EXPECT_EQ(answers, expected) << "both answered, while the editor was still open";
}

TEST_F(EditorLifecycleTest, ALayoutThatCannotDrawRefusesTheEditor)
{
  mPlug->mLayoutFunc = [this](IEditorUI&) { mPlug->SetHasUI(false); };
  mHost.Clear();
  EXPECT_FALSE(mPlug->OpenUI());
  EXPECT_FALSE(mPlug->IsUIOpen());
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_FALSE(mPlug->HasUI());
  mPlug->mLayoutFunc = nullptr;
  EXPECT_FALSE(mPlug->OpenUI()) << "the plug-in offers no editor from then on";
}

TEST_F(EditorLifecycleTest, ControlsByIndexAndValuesFromOtherThreads)
{
  ASSERT_TRUE(mPlug->OpenUI());
  IEditorUI* ui = mPlug->GetUI();
  double v = -1.0;
  ASSERT_TRUE(ui->GetControlValue(0, v));
  EXPECT_FALSE(ui->GetControlValue(1, v));
  // A value sent on another thread reaches the knob with the next tick.
  std::thread([&] { mPlug->SendParameterValueFromDelegate(kParamGain, 0.25, true); }).join();
  EXPECT_DOUBLE_EQ(IGraphics::From(ui)->GetControl(0)->GetValue(), 0.5);
  PumpIdle(*mPlug);
  EXPECT_DOUBLE_EQ(IGraphics::From(ui)->GetControl(0)->GetValue(), 0.25);
}
} // namespace
