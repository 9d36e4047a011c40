#pragma once
// The framework's AAX wrapper: the effect-parameters part a host creates per
// instance, over one plug-in object on our framework base.
//
// What the wrapper promises the plug-in and the host:
//   - EffectInit identifies the host as "ProTools" unless a host is already
//     known, and registers the plug-in's parameters under "1" .. "N" (index
//     + 1) followed by the host's bypass parameter "Master Bypass".
//   - The state is one chunk whose ID is the plug-in's unique ID; it holds the
//     plug-in's own state (SerializeState) with no header of the wrapper. Any
//     other chunk ID, and a state that cannot be serialised or read, answer
//     AAX_ERROR_INVALID_CHUNK_ID.
//   - The bytes measured by GetChunkSize are the bytes the next GetChunk for
//     that ID hands out, so a state that changes in between cannot make the
//     host's buffer too small; GetChunk never writes more than the size last
//     answered. A state that does not fit wholly (a host buffer smaller than
//     the size answered, or a state that grew without a new size request) is
//     refused with AAX_ERROR_INVALID_CHUNK_ID and nothing is written.
//   - After SetChunk the state is read from its first byte, the plug-in's
//     restore hook runs, and every parameter's value is reported to the host.
//   - Audio: there is no AAX host here and the wrapper has no audio path, so
//     it never marks the plug-in as rendering offline (the plug-in runs by
//     its real-time rules). An AudioSuite instance (the 'IEA1' set-up the
//     description registers) is AAX's offline render: a wrapper with an audio
//     path marks such an instance with IPlugProcessor::SetRenderingOffline.
//
// Threads: the host calls EffectInit, the chunk and the parameter functions on
// its main (or state) thread, one call at a time per instance; the chunk
// functions take a lock of their own so that a size request and a data request
// from two host threads still pair up.

#include "framework/aax/AAXInterface.h"
#include "framework/core/IHostAdapter.h"
#include "framework/core/IPlugAPIBase.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A state chunk as host and wrapper exchange it: `mSize` bytes at `mData`.
// For GetChunk the host passes its buffer and its size (the size GetChunkSize
// answered); the wrapper sets `mSize` to the bytes it wrote, and leaves both
// untouched when it refuses.
struct SAAXChunk
{
  uint32_t mSize = 0;
  uint8_t* mData = nullptr;
};

// The host's side of a running instance. Called on the thread of the
// wrapper call that causes it (for plug-in notices, see IHostAdapter).
class IAAXParameterHost
{
public:
  virtual ~IAAXParameterHost() = default;
  virtual void ParameterValueReported(const char* paramID, double normalizedValue) = 0;
  virtual void TouchParameter(const char* paramID) = 0;
  virtual void ReleaseParameter(const char* paramID) = 0;
  virtual void SignalLatencyChanged(int samples) = 0;
};

// The effect-parameters part of an instance, as the host sees it.
class AAX_CIPlugParameters
{
public:
  virtual ~AAX_CIPlugParameters() = default;

  // Describes one processing set-up to the descriptor. AAX_ERROR_NULL_OBJECT
  // for no descriptor. Host's registration thread.
  static AAX_Result StaticDescribe(AAX_IEffectDescriptor* descriptor, const SAAXPlugSetupInfo& setup);

  virtual AAX_Result EffectInit() = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, SAAXChunk* chunk) = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const SAAXChunk* chunk) = 0;
  virtual int GetNumberOfParameters() const = 0;
  // Null outside 0 .. GetNumberOfParameters() - 1.
  virtual const char* GetParameterID(int index) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(const char* paramID, double* value) const = 0;
  virtual AAX_Result SetParameterNormalizedValue(const char* paramID, double value) = 0;
};

// Information a host hands to instance creation; AAX gives none.
struct SAAXInstanceInfo
{
};

// Makes one plug-in object for the AAX deliverable, or null when there is no
// memory. Defined by the deliverable's entry code, not by the framework.
IPlugAPIBase* MakePlug(const SAAXInstanceInfo& info);

inline constexpr const char* kAAXHostName = "ProTools";
inline constexpr const char* kAAXBypassParamID = "Master Bypass";

class IPlugAAX final : public AAX_CIPlugParameters, public IHostAdapter
{
public:
  // Takes ownership of the plug-in and attaches itself as its host adapter.
  explicit IPlugAAX(std::unique_ptr<IPlugAPIBase> plug);
  ~IPlugAAX() override;

  IPlugAAX(const IPlugAAX&) = delete;
  IPlugAAX& operator=(const IPlugAAX&) = delete;

  // Creation callback 0: MakePlug with no instance information, wrapped; null
  // when no object resulted. Any host thread.
  static AAX_CIPlugParameters* Create();

  // The host's parameter side; may stay null (notices are then dropped). Set
  // before EffectInit, on the host's main thread.
  void SetParameterHost(IAAXParameterHost* host) { mParamHost.store(host, std::memory_order_release); }

  IPlugAPIBase& Plug() { return *mPlug; }

  AAX_Result EffectInit() override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, SAAXChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const SAAXChunk* chunk) override;
  int GetNumberOfParameters() const override { return static_cast<int>(mParamIDs.size()); }
  const char* GetParameterID(int index) const override;
  AAX_Result GetParameterNormalizedValue(const char* paramID, double* value) const override;
  AAX_Result SetParameterNormalizedValue(const char* paramID, double value) override;

  // IHostAdapter
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfLatencyChange(int latencySamples) override;
  void InformHostOfPresetChange() override;

private:
  AAX_CTypeID ChunkID() const { return static_cast<AAX_CTypeID>(mPlug->GetUniqueID()); }
  // The plug-in's index of a numeric ID "1" .. "N", or -1.
  int ParamIndex(const char* paramID) const;
  void ReportAllParameters();
  bool Serialize(std::vector<uint8_t>& bytes) const;

  std::unique_ptr<IPlugAPIBase> mPlug;
  std::vector<std::string> mParamIDs; // "1" .. "N", then kAAXBypassParamID
  std::atomic<IAAXParameterHost*> mParamHost{nullptr};

  std::mutex mChunkLock;
  std::optional<std::vector<uint8_t>> mMeasuredChunk; // bytes of the last size request, until handed out
  std::optional<uint32_t> mAnsweredSize;              // size last answered
};
