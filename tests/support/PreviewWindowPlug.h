#pragma once
// The plug-in the window tests open in a host's X window: the parameters the
// stand-in editor binds, laid out by that editor with one fake control added.

#include <memory>

#include "framework/core/IPlugAPIBase.h"
#include "framework/graphics/IGraphics.h"
#include "framework/testing/FakeControls.h"
#include "tools/velmora_render/PreviewLayout.h"

constexpr int kParamScale = 0;
constexpr int kParamAD = 4;
constexpr int kParamGain = 5;
// Rectangles of the stand-in layout, editor units.
constexpr int kADX = 198 + 22, kADY = 180 + 22;
constexpr int kGainX = 523 + 32, kGainY = 227 + 32;

inline IPlugConfig PreviewWindowConfig()
{
  IPlugConfig config;
  config.nParams = 10;
  config.channelIOStr = "2-2";
  config.pluginName = "Window Tester";
  config.plugWidth = 650;
  config.plugHeight = 470;
  config.plugHasUI = true;
  return config;
}

// Counts its editor's layouts, opens and closes; mouse-over is switched on in
// the layout where `mouseOver` asks for it.
class CPreviewWindowPlug : public IPlugAPIBase
{
public:
  CPreviewWindowPlug(const IPlugConfig& config, EAPI api, bool withEditor, bool mouseOver)
    : IPlugAPIBase(config, api)
  {
    // The parameters of the stand-in editor's delegate (PreviewDelegate).
    GetParam(0)->InitDouble("GUI scale", 1.0, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate);
    GetParam(1)->InitEnum("Toggle tooltips", 1, {"Off", "On"}, "", IParam::kFlagCannotAutomate);
    GetParam(2)->InitEnum("Activity state", 1, {"Capture", "Idle", "Processing"});
    GetParam(3)->InitDouble("Reference mode", 0.0, 0.0, 4.0, 1.0);
    GetParam(4)->InitEnum("AD mode", 0, {"Analoge", "Digital"}, "", IParam::kFlagCannotAutomate);
    GetParam(5)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(6)->InitDouble("Mix", 100.0, 0.0, 100.0, 0.1, "%");
    GetParam(7)->InitEnum("Reset peak max", 0, {"Off", "On"});
    GetParam(8)->InitEnum("Match peak max", 0, {"Off", "On"});
    GetParam(9)->InitEnum("Online Update Check", 1, {"Off", "On"}, "", IParam::kFlagCannotAutomate);
    if (!withEditor)
      return;
    mEditorScaleFunc = [this] { return static_cast<float>(GetParam(kParamScale)->Value()); };
    mMakeGraphicsFunc = [this] { return std::make_unique<IGraphics>(*this, 650, 470, 60, mEditorScaleFunc()); };
    mLayoutFunc = [this, mouseOver](IEditorUI& ui) {
      IGraphics& g = *IGraphics::From(&ui);
      BuildPreviewLayout(g);
      if (mouseOver)
        g.EnableMouseOver(true);
      mFake = new FakeControl(IRECT(10, 100, 50, 140));
      g.AttachControl(mFake);
      ++mLayouts;
    };
  }
  void ProcessBlock(double**, double**, int) noexcept override {}
  void OnUIOpen() override
  {
    IPlugAPIBase::OnUIOpen();
    ++mOpens;
  }
  void OnUIClose() override
  {
    ++mCloses;
    IPlugAPIBase::OnUIClose();
  }

  int mLayouts = 0;
  int mOpens = 0;
  int mCloses = 0;
  FakeControl* mFake = nullptr; // owned by the open editor
};
