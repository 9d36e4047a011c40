/*
 * Ties the host's GUI object to its IPlugAAX instance; creating and deleting the view then open
 * and close that instance's editor, and do nothing before it is connected.
 */
#include "framework/aax/AAXEffectGUI.h"

AAX_IEffectGUI* AAX_CEffectGUI_IPLUG::Create()
{
  return new AAX_CEffectGUI_IPLUG();
}

void AAX_CEffectGUI_IPLUG::SetEffectParameters(AAX_CIPlugParameters* parameters)
{
  mInstance = dynamic_cast<IPlugAAX*>(parameters);
}

bool AAX_CEffectGUI_IPLUG::CreateViewContents()
{
  return mInstance && mInstance->Plug().OpenUI();
}

void AAX_CEffectGUI_IPLUG::DeleteViewContents()
{
  if (mInstance)
    mInstance->Plug().CloseUI();
}
