#pragma once
// The small AAX interface the effect description and the wrapper are written
// against: result codes, type IDs, the plug-in category, stem formats, the
// creation-procedure IDs, the host's collection and effect descriptor, the
// processing set-up record and the host's assertion report. Only the calls and
// values the AAX deliverable uses are here; a host (or a test) implements the
// two host-side classes.
//
// Threads: the host calls the description on its own registration thread;
// nothing here holds state except the host-services pointer, which is set once
// before the description runs.

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;

// Four-character code with the first letter in the most significant byte:
// 'IEF1' is 0x49454631.
constexpr AAX_CTypeID AAXFourCC(const char (&code)[5])
{
  return (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[3]));
}

constexpr AAX_CTypeID kAAXTypeIDNone = AAXFourCC("none");

enum AAX_EPlugInCategory : uint32_t
{
  AAX_ePlugInCategory_None = 0,
  AAX_ePlugInCategory_EQ = 1,
};

// Stem formats: the channel count in the low 16 bits, the layout index above.
enum AAX_EStemFormat : uint32_t
{
  AAX_eStemFormat_Mono = 0x00000001,
  AAX_eStemFormat_Stereo = 0x00010002,
  AAX_eStemFormat_LCR = 0x00020003,
  AAX_eStemFormat_Quad = 0x00040004,
  AAX_eStemFormat_5_0 = 0x00050005,
  AAX_eStemFormat_5_1 = 0x00060006,
  AAX_eStemFormat_6_1 = 0x00080007,
  AAX_eStemFormat_7_1 = 0x000C0008,
  AAX_eStemFormat_None = 0xFF9C0000,
};

// The stem format of a bus of `channels` channels; AAX_eStemFormat_None for a
// count with no format (0, 9 and above, negative). Pure.
AAX_EStemFormat AAXStemFormatForChannels(int channels) noexcept;

enum AAX_EProcPtrID : int32_t
{
  kAAX_ProcPtrID_Create_EffectParameters = 0,
  kAAX_ProcPtrID_Create_EffectGUI = 1,
};

// A creation procedure as the descriptor stores it; the host casts it back to
// the procedure's own type by its ID.
using AAX_ProcPtr = void (*)();

// The processing set-up record: every field with the framework's default.
struct SAAXPlugSetupInfo
{
  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xFFFF;
  int mNumAdditionalInputMIDINodes = 0;
  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;
  const char* mTransportNodeName = "Transport";
  uint32_t mInputStemFormat = AAX_eStemFormat_Mono;
  uint32_t mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mCanBypass = true;
  bool mWantsSideChain = false;
  AAX_CTypeID mManufacturerID = kAAXTypeIDNone;
  AAX_CTypeID mProductID = kAAXTypeIDNone;
  AAX_CTypeID mPluginID = kAAXTypeIDNone;           // native processing
  AAX_CTypeID mAudiosuiteID = kAAXTypeIDNone;       // offline processing
  int32_t mLatency = 0;
  int32_t mNumAuxOutputStems = 0;
  uint32_t mMeterCount = 0;
};

// One effect as the host will list it. Owned by the collection that made it.
class AAX_IEffectDescriptor
{
public:
  virtual ~AAX_IEffectDescriptor() = default;
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(uint32_t category) = 0;
  virtual AAX_Result AddProcPtr(AAX_ProcPtr proc, AAX_EProcPtrID id) = 0;
  // One processing set-up (what AAX_CIPlugParameters::StaticDescribe hands
  // on); the record is read during the call only.
  virtual AAX_Result AddProcessingSetup(const SAAXPlugSetupInfo& setup) = 0;
};

// The host's view of the package being registered.
class AAX_ICollection
{
public:
  virtual ~AAX_ICollection() = default;
  // A new descriptor owned by the collection, or null.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

// The host's services the description uses: the assertion report.
class AAX_IHostServices
{
public:
  virtual ~AAX_IHostServices() = default;
  virtual void HandleAssertFailure(const char* condition) = 0;
};

// Installs (null: removes) the host services. Called by the component entry
// before the description runs, never during it.
void AAX_SetHostServices(AAX_IHostServices* services);
// Reports a failed condition to the host; nothing while no services are set.
// Thread of the caller.
void AAX_ReportAssertFailure(const char* condition);
