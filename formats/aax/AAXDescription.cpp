/*
 * Registers the effect with the host's collection. DescribeEffect adds a name for each line of the
 * name text, then the EQ category. It then describes each parsed I/O configuration through
 * DescribeConfig and MakeSetup, and adds the two creation callbacks. Every result is ORed into
 * err, and the effect is added only when all of them succeeded; the maker name and version are set
 * in either case.
 */
#include "formats/aax/AAXDescription.h"

#include "framework/aax/AAXEffectGUI.h"
#include "framework/aax/IPlugAAX.h"
#include "framework/core/IPlugConfig.h"
#include "plugin/Velmora3Config.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::aax
{
namespace
{
SAAXPlugSetupInfo MakeSetup(const IOConfig& config, int typeIndex, bool sideChain)
{
  SAAXPlugSetupInfo setup;
  setup.mNeedsInputMIDI = false;
  setup.mInputMIDINodeName = kMidiNodeName;
  setup.mInputMIDIChannelMask = 1;
  setup.mNeedsOutputMIDI = false;
  setup.mOutputMIDINodeName = kMidiNodeName;
  setup.mOutputMIDIChannelMask = 1;
  setup.mNeedsTransport = true;
  // Only the first bus in each direction sets the stem format. A configuration with no buses
  // counts as 0 channels.
  setup.mInputStemFormat = AAXStemFormatForChannels(config.mInBuses.empty() ? 0 : config.mInBuses[0]);
  setup.mOutputStemFormat = AAXStemFormatForChannels(config.mOutBuses.empty() ? 0 : config.mOutBuses[0]);
  setup.mCanBypass = true;
  setup.mWantsSideChain = sideChain;
  setup.mManufacturerID = static_cast<AAX_CTypeID>(kMfrID);
  setup.mProductID = static_cast<AAX_CTypeID>(kUniqueID);
  // typeIndex is below the table size here, because DescribeConfig checks it first.
  setup.mPluginID = kNativeTypeIDs[typeIndex];
  setup.mAudiosuiteID = kAudioSuiteTypeIDs[typeIndex];
  setup.mLatency = 0;
  setup.mNumAuxOutputStems = 0;
  return setup;
}

AAX_Result DescribeConfig(AAX_IEffectDescriptor* descriptor, const IOConfig& config, int typeIndex, bool sideChain,
                          AAX_Result err)
{
  // The type-ID tables hold two entries: further configurations have no IDs.
  if (typeIndex >= static_cast<int>(std::size(kNativeTypeIDs)))
    return err;
  // The |= keeps any earlier failure. A nonzero err passed in is therefore reported again even
  // when this call succeeds.
  err |= AAX_CIPlugParameters::StaticDescribe(descriptor, MakeSetup(config, typeIndex, sideChain));
  if (err != AAX_SUCCESS)
    AAX_ReportAssertFailure(kAssertCondition);
  return err;
}
} // namespace

AAX_Result DescribeEffect(AAX_ICollection* collection, const char* nameText, const char* channelIO)
{
  if (!collection)
    return AAX_ERROR_NULL_OBJECT;
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor)
    return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;
  const char* pos = nameText ? nameText : "";
  for (;;)
  {
    // strcspn gives the length up to the next newline or the end. An empty segment ends the loop,
    // so "A\nB" adds "A" and "B", while "A\n\nB" adds only "A" and an empty name text adds
    // nothing.
    const size_t n = std::strcspn(pos, "\n");
    if (n == 0)
      break;
    const std::string segment(pos, n);
    err |= descriptor->AddName(segment.c_str());
    collection->AddPackageName(segment.c_str());
    // A segment that ends at the terminator rather than at a newline is the last one.
    if (pos[n] != '\n')
      break;
    pos += n + 1;
  }

  err |= descriptor->AddCategory(AAX_ePlugInCategory_EQ);

  std::vector<IOConfig> configs;
  ParseChannelIOStr(channelIO ? channelIO : "", configs);
  size_t maxInBuses = 0;
  for (const IOConfig& c : configs)
    maxInBuses = std::max(maxInBuses, c.mInBuses.size());

  // When no configuration has more than one input bus, each configuration uses its own position as
  // its type index. Otherwise only two-bus configurations are described, with a side chain,
  // numbered in the order they appear. Buses of 1, 2, 2 give indices 0 and 1 to the second and
  // third.
  if (maxInBuses <= 1)
  {
    for (size_t i = 0; i < configs.size(); ++i)
      err = DescribeConfig(descriptor, configs[i], static_cast<int>(i), false, err);
  }
  else
  {
    int described = 0;
    for (const IOConfig& c : configs)
      if (c.mInBuses.size() == 2)
        err = DescribeConfig(descriptor, c, described++, true, err);
  }

  err |= descriptor->AddProcPtr(reinterpret_cast<AAX_ProcPtr>(&IPlugAAX::Create),
                                kAAX_ProcPtrID_Create_EffectParameters);
  err |= descriptor->AddProcPtr(reinterpret_cast<AAX_ProcPtr>(&AAX_CEffectGUI_IPLUG::Create),
                                kAAX_ProcPtrID_Create_EffectGUI);

  // The effect is added to the collection only when every earlier step returned success.
  if (err == AAX_SUCCESS)
  {
    err = collection->AddEffect(kEffectID, descriptor);
    if (err != AAX_SUCCESS)
      AAX_ReportAssertFailure(kAssertCondition);
  }
  else
    AAX_ReportAssertFailure(kAssertCondition);

  // The maker name and version are set even when the description failed.
  collection->SetManufacturerName(kMfrName);
  collection->SetPackageVersion(static_cast<uint32_t>(kVendorVersion));
  return err;
}
} // namespace velmora::aax

AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
  return velmora::aax::DescribeEffect(collection, velmora::kPluginName, velmora::kChannelIO);
}
