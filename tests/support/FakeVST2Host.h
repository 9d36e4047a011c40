#pragma once
// A host callback that records what a plug-in asks of its host. The host
// object is found through AEffect::user, which the test sets right after
// creation (the wrapper calls nothing during construction).

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/vst2/VST2Interface.h"

namespace velmora::vst2 {

struct SHostCall
{
  int32_t mOpcode;
  int32_t mIndex;
  intptr_t mValue;
  float mOpt;
  int32_t mInitialDelay; // the AEffect's value at the time of the call
  std::thread::id mThread;
};

class CFakeVST2Host
{
public:
  std::string mProduct = "Velmora3 Test Host";
  intptr_t mVendorVersion = 0;
  // The answer to audioMasterSizeWindow: nonzero when the host resized.
  intptr_t mSizeWindowAnswer = 1;
  // The answer to audioMasterGetCurrentProcessLevel (any thread).
  std::atomic<intptr_t> mProcessLevel{0};

  void Attach(AEffect* effect) { effect->user = this; }

  static intptr_t Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
  {
    auto* host = effect ? static_cast<CFakeVST2Host*>(effect->user) : nullptr;
    if (!host)
      return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->Answer(*effect, opcode, index, value, ptr, opt);
  }

  std::vector<SHostCall> Calls() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  std::vector<int32_t> Opcodes() const
  {
    std::vector<int32_t> opcodes;
    for (const SHostCall& call : Calls())
      opcodes.push_back(call.mOpcode);
    return opcodes;
  }
  int Count(int32_t opcode) const
  {
    int n = 0;
    for (const SHostCall& call : Calls())
      n += call.mOpcode == opcode ? 1 : 0;
    return n;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
  }

private:
  intptr_t Answer(const AEffect& effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
  {
    // Asked before every block and setParameter: answered without a record,
    // which would allocate on the audio thread and crowd the notices.
    if (opcode == audioMasterGetCurrentProcessLevel)
      return mProcessLevel;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mCalls.push_back({opcode, index, value, opt, effect.initialDelay, std::this_thread::get_id()});
    }
    switch (opcode)
    {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetProductString:
      if (mProduct.empty())
        return 0;
      // The interface's product buffer holds 64 bytes.
      mProduct.copy(static_cast<char*>(ptr), 63);
      static_cast<char*>(ptr)[std::min<size_t>(mProduct.size(), 63)] = 0;
      return 1;
    case audioMasterGetVendorVersion: return mVendorVersion;
    case audioMasterIOChanged: return 1;
    case audioMasterSizeWindow: return mSizeWindowAnswer;
    default: return 0;
    }
  }

  mutable std::mutex mMutex;
  std::vector<SHostCall> mCalls;
};

} // namespace velmora::vst2
