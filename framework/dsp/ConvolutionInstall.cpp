/*
 * Accepts an impulse only when its length matches the plan in force, and later hands what it holds
 * to SetImpulse with the plan's transform limit and block hint.
 */
#include "framework/dsp/ConvolutionEngine.h"

bool WDL_ConvolutionEngine_Div::PrepareImpulse(const WDL_ImpulseBuffer* impulse) noexcept
{
  if (!impulse || impulse->GetLength() != mPlanLength)
    return false;
  mPrepared = impulse;
  return true;
}

bool WDL_ConvolutionEngine_Div::InstallPrepared() noexcept
{
  if (!mPrepared)
    return false;
  SetImpulse(mPrepared, mPlanMaxFFT, mPlanBlock);
  mPrepared = nullptr;
  return true;
}
