/*
 * Wraps one plug-in object as an AAX effect-parameters part and as that object's host adapter.
 * EffectInit builds the string IDs that every parameter call and host notice goes through. Until
 * it runs, those calls find nothing. The chunk calls pair a size request with the next data
 * request through bytes cached under mChunkLock. SetChunk feeds bytes back into the plug-in and
 * reports every value to the host.
 */
#include "framework/aax/IPlugAAX.h"

#include "framework/core/IByteChunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

AAX_Result AAX_CIPlugParameters::StaticDescribe(AAX_IEffectDescriptor* descriptor, const SAAXPlugSetupInfo& setup)
{
  if (!descriptor)
    return AAX_ERROR_NULL_OBJECT;
  return descriptor->AddProcessingSetup(setup);
}

IPlugAAX::IPlugAAX(std::unique_ptr<IPlugAPIBase> plug)
  : mPlug(std::move(plug))
{
  // The adapter stays attached for the object's whole life and is detached in the destructor,
  // before the member object is destroyed.
  mPlug->SetHostAdapter(this);
}

IPlugAAX::~IPlugAAX()
{
  mPlug->SetHostAdapter(nullptr);
}

AAX_Result IPlugAAX::EffectInit()
{
  // SetHost keeps a host that is already known.
  mPlug->SetHost(kAAXHostName, 0);
  mParamIDs.clear();
  for (int i = 0; i < mPlug->NParams(); ++i)
  {
    char id[16];
    // Index 0 becomes "1" and index 41 becomes "42"; 16 bytes hold any int.
    std::snprintf(id, sizeof(id), "%i", i + 1);
    mParamIDs.emplace_back(id);
  }
  // Added last, so GetNumberOfParameters is NParams() + 1 and index NParams() is bypass.
  mParamIDs.emplace_back(kAAXBypassParamID);
  return AAX_SUCCESS;
}

bool IPlugAAX::Serialize(std::vector<uint8_t>& bytes) const
{
  IByteChunk chunk;
  if (!mPlug->SerializeState(chunk))
    return false;
  bytes.assign(chunk.GetData(), chunk.GetData() + chunk.Size());
  return true;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size)
{
  if (!size)
    return AAX_ERROR_NULL_OBJECT;
  if (chunkID != ChunkID())
    return AAX_ERROR_INVALID_CHUNK_ID;
  std::lock_guard lock(mChunkLock);
  std::vector<uint8_t> bytes;
  if (!Serialize(bytes))
  {
    // A failed measurement drops older cached bytes, so a later GetChunk serialises afresh instead
    // of handing out a stale state.
    mMeasuredChunk.reset();
    return AAX_ERROR_INVALID_CHUNK_ID;
  }
  *size = static_cast<uint32_t>(bytes.size());
  mAnsweredSize = *size;
  mMeasuredChunk = std::move(bytes);
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID chunkID, SAAXChunk* chunk)
{
  if (!chunk || !chunk->mData)
    return AAX_ERROR_NULL_OBJECT;
  if (chunkID != ChunkID())
    return AAX_ERROR_INVALID_CHUNK_ID;
  std::lock_guard lock(mChunkLock);
  std::vector<uint8_t> fresh;
  // With no size request since the last hand-out, the state is serialised now.
  if (!mMeasuredChunk && !Serialize(fresh))
    return AAX_ERROR_INVALID_CHUNK_ID;
  const std::vector<uint8_t>& bytes = mMeasuredChunk ? *mMeasuredChunk : fresh;
  // The state goes out whole or not at all: a cut one would not restore. A
  // refused request keeps the measured bytes for the host's next try.
  size_t room = chunk->mSize;
  // Example: 100 was answered and those cached bytes were handed out; a later GetChunk with a
  // 200-byte buffer serialises 120 fresh bytes, room is min(200, 100) = 100, and the request is
  // refused.
  if (mAnsweredSize)
    room = std::min<size_t>(room, *mAnsweredSize);
  if (bytes.size() > room)
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (!bytes.empty())
    std::memcpy(chunk->mData, bytes.data(), bytes.size());
  chunk->mSize = static_cast<uint32_t>(bytes.size());
  // Handed out once; the next data request serialises anew unless a new size request comes first.
  mMeasuredChunk.reset();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID chunkID, const SAAXChunk* chunk)
{
  if (!chunk || (chunk->mSize > 0 && !chunk->mData))
    return AAX_ERROR_NULL_OBJECT;
  if (chunkID != ChunkID())
    return AAX_ERROR_INVALID_CHUNK_ID;
  // Checked before the size is cast to int for PutBytes, so a size above the framework's limit is
  // refused first.
  if (chunk->mSize > static_cast<uint64_t>(IByteChunk::kMaxSize))
    return AAX_ERROR_INVALID_CHUNK_ID;
  IByteChunk state;
  if (state.PutBytes(chunk->mData, static_cast<int>(chunk->mSize)) < 0)
    return AAX_ERROR_INVALID_CHUNK_ID;
  // Reading starts at position 0; a result of 0 or below counts as failure.
  if (mPlug->UnserializeState(state, 0) <= 0)
    return AAX_ERROR_INVALID_CHUNK_ID;
  mPlug->OnRestoreState();
  ReportAllParameters();
  return AAX_SUCCESS;
}

const char* IPlugAAX::GetParameterID(int index) const
{
  if (index < 0 || index >= GetNumberOfParameters())
    return nullptr;
  return mParamIDs[static_cast<size_t>(index)].c_str();
}

int IPlugAAX::ParamIndex(const char* paramID) const
{
  if (!paramID)
    return -1;
  const int n = mPlug->NParams();
  for (int i = 0; i < n && i < static_cast<int>(mParamIDs.size()); ++i)
    if (mParamIDs[static_cast<size_t>(i)] == paramID)
      return i;
  return -1;
}

AAX_Result IPlugAAX::GetParameterNormalizedValue(const char* paramID, double* value) const
{
  if (!paramID || !value)
    return AAX_ERROR_NULL_OBJECT;
  if (std::strcmp(paramID, kAAXBypassParamID) == 0)
  {
    *value = mPlug->GetBypassed() ? 1.0 : 0.0;
    return AAX_SUCCESS;
  }
  const int idx = ParamIndex(paramID);
  if (idx < 0)
    return AAX_ERROR_NULL_OBJECT;
  *value = mPlug->GetParam(idx)->GetNormalized();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::SetParameterNormalizedValue(const char* paramID, double value)
{
  if (!paramID)
    return AAX_ERROR_NULL_OBJECT;
  if (std::strcmp(paramID, kAAXBypassParamID) == 0)
  {
    // Any value of 0.5 or more bypasses; 0.49 leaves the plug-in active.
    mPlug->SetBypassed(value >= 0.5);
    return AAX_SUCCESS;
  }
  const int idx = ParamIndex(paramID);
  if (idx < 0)
    return AAX_ERROR_NULL_OBJECT;
  // The host's value reaches the open editor's controls too (parked for the
  // next idle tick off the UI thread).
  if (mPlug->SetParameterValueFromHost(idx, value, 0))
    mPlug->SendParameterValueFromDelegate(idx, mPlug->GetParam(idx)->GetNormalized(), true);
  return AAX_SUCCESS;
}

void IPlugAAX::ReportAllParameters()
{
  IAAXParameterHost* host = mParamHost.load(std::memory_order_acquire);
  if (!host)
    return;
  // Bounded by both counts, so before EffectInit nothing is reported, and bypass is never reported
  // as a plug-in value.
  for (int i = 0; i < mPlug->NParams() && i < static_cast<int>(mParamIDs.size()); ++i)
    host->ParameterValueReported(mParamIDs[static_cast<size_t>(i)].c_str(), mPlug->GetParam(i)->GetNormalized());
}

void IPlugAAX::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  IAAXParameterHost* host = mParamHost.load(std::memory_order_acquire);
  // Indexes past NParams() or the ID list are dropped, as is every notice before EffectInit or
  // with no parameter host.
  if (host && paramIdx >= 0 && paramIdx < mPlug->NParams() && paramIdx < static_cast<int>(mParamIDs.size()))
    host->ParameterValueReported(mParamIDs[static_cast<size_t>(paramIdx)].c_str(), normalizedValue);
}

void IPlugAAX::BeginInformHostOfParamChange(int paramIdx)
{
  IAAXParameterHost* host = mParamHost.load(std::memory_order_acquire);
  if (host && paramIdx >= 0 && paramIdx < mPlug->NParams() && paramIdx < static_cast<int>(mParamIDs.size()))
    host->TouchParameter(mParamIDs[static_cast<size_t>(paramIdx)].c_str());
}

void IPlugAAX::EndInformHostOfParamChange(int paramIdx)
{
  IAAXParameterHost* host = mParamHost.load(std::memory_order_acquire);
  if (host && paramIdx >= 0 && paramIdx < mPlug->NParams() && paramIdx < static_cast<int>(mParamIDs.size()))
    host->ReleaseParameter(mParamIDs[static_cast<size_t>(paramIdx)].c_str());
}

void IPlugAAX::InformHostOfLatencyChange(int latencySamples)
{
  if (IAAXParameterHost* host = mParamHost.load(std::memory_order_acquire))
    host->SignalLatencyChanged(latencySamples);
}

void IPlugAAX::InformHostOfPresetChange()
{
  // A preset change is passed on as a new value for every parameter.
  ReportAllParameters();
}
