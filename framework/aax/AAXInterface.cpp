/*
 * Maps channel counts to stem formats and keeps the one host-services pointer that assertion
 * reports go through.
 */
#include "framework/aax/AAXInterface.h"

#include <atomic>

namespace
{
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

AAX_EStemFormat AAXStemFormatForChannels(int channels) noexcept
{
  switch (channels)
  {
  case 1: return AAX_eStemFormat_Mono;
  case 2: return AAX_eStemFormat_Stereo;
  case 3: return AAX_eStemFormat_LCR;
  case 4: return AAX_eStemFormat_Quad;
  case 5: return AAX_eStemFormat_5_0;
  case 6: return AAX_eStemFormat_5_1;
  case 7: return AAX_eStemFormat_6_1;
  case 8: return AAX_eStemFormat_7_1;
  default: return AAX_eStemFormat_None;
  }
}

void AAX_SetHostServices(AAX_IHostServices* services)
{
  gHostServices.store(services, std::memory_order_release);
}

void AAX_ReportAssertFailure(const char* condition)
{
  // The acquire load pairs with the release store, so a reporter on another thread sees the
  // services object fully installed.
  if (AAX_IHostServices* services = gHostServices.load(std::memory_order_acquire))
    services->HandleAssertFailure(condition);
}
