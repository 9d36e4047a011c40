#pragma once
// The framework's AAX GUI object (creation callback 1): it opens and closes
// the plug-in's editor through the framework's editor lifecycle. Host's main
// thread only.

#include "framework/aax/IPlugAAX.h"

class AAX_IEffectGUI
{
public:
  virtual ~AAX_IEffectGUI() = default;
  // The host connects the GUI to its instance's effect-parameters part.
  virtual void SetEffectParameters(AAX_CIPlugParameters* parameters) = 0;
  virtual bool CreateViewContents() = 0;
  virtual void DeleteViewContents() = 0;
};

class AAX_CEffectGUI_IPLUG final : public AAX_IEffectGUI
{
public:
  // Creation callback 1. Never null.
  static AAX_IEffectGUI* Create();

  void SetEffectParameters(AAX_CIPlugParameters* parameters) override;
  // Opens the editor; false with no instance or when the editor cannot open.
  bool CreateViewContents() override;
  void DeleteViewContents() override;

private:
  IPlugAAX* mInstance = nullptr;
};
