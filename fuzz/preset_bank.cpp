// The framework's own state readers: a preset bank and the default parameter
// state, fed arbitrary bytes. No crash, no read outside the chunk; every
// position returned lies inside it; parameters stay inside their ranges.
#include "framework/core/IPlugAPIBase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
IPlugConfig MakeConfig()
{
  IPlugConfig config;
  config.nParams = 3;
  config.nPresets = 3;
  return config;
}

class FuzzPlug : public IPlugAPIBase
{
public:
  FuzzPlug()
    : IPlugAPIBase(MakeConfig(), kAPITest)
  {
    GetParam(0)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(1)->InitDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%");
    GetParam(2)->InitEnum("State", 1, {"Capture", "Idle", "Processing"});
  }
};

void CheckParams(const FuzzPlug& plug)
{
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const IParam* param = plug.GetParam(i);
    if (!(param->Value() >= param->GetMin() && param->Value() <= param->GetMax())) std::abort();
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 1 << 16) return 0;
  IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));

  FuzzPlug bank;
  const int end = bank.UnserializePresets(chunk, 0);
  if (end < -1 || end > chunk.Size()) std::abort();
  CheckParams(bank);
  for (int i = 0; i < bank.NPresets(); ++i)
  {
    if (std::strlen(bank.GetPresetName(i)) > kMaxPresetNameLength) std::abort();
  }

  FuzzPlug state;
  for (int start : {0, 1, 7})
  {
    const int pos = state.UnserializeState(chunk, start);
    if (pos != -1 && (pos < start || pos > chunk.Size())) std::abort();
  }
  CheckParams(state);

  std::string text;
  for (int start = 0; start < chunk.Size(); start += 5)
  {
    const int pos = chunk.GetStr(text, start);
    if (pos != -1 && (pos < start + 4 || pos > chunk.Size())) std::abort();
  }
  return 0;
}
