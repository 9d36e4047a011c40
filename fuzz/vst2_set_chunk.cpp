// Host chunks into the VST2 wrapper of a Velmora3 instance. The first byte
// picks the form (odd: program chunk, even: bank chunk), the rest is the
// chunk. Whatever the bytes, effSetChunk answers 0 or 1, the instance keeps
// handing out chunks of both forms that read back, and it processes to finite
// output.
#include <cstdlib>
#include <filesystem>

#include "formats/vst2/VST2Entry.h"
#include "framework/vst2/IPlugVST2.h"
#include "fuzz/FuzzProcessing.h"
#include "plugin/Velmora3.h"

using namespace velmora::vst2;

namespace {

intptr_t SilentHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

AEffect* Instance()
{
  static AEffect* effect = [] {
    const auto home = std::filesystem::temp_directory_path() / "velmora3-fuzz-vst2";
    std::filesystem::create_directories(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    AEffect* made = CreateVelmora3Effect(&SilentHost);
    if (!made)
      std::abort();
    made->dispatcher(made, effOpen, 0, 0, nullptr, 0.0f);
    return made;
  }();
  return effect;
}

void CheckReadsBack(AEffect* effect, bool program)
{
  void* data = nullptr;
  const intptr_t size = effect->dispatcher(effect, effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
  if (size <= 8 || !data)
    std::abort();
  std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  if (effect->dispatcher(effect, effSetChunk, program ? 1 : 0, size, copy.data(), 0.0f) != 1)
    std::abort(); // a chunk the instance wrote must read back
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  AEffect* effect = Instance();
  const bool program = data[0] & 1;
  // A buffer of exactly the chunk's size, so any read beyond it is caught.
  std::vector<uint8_t> chunk(data + 1, data + size);
  const intptr_t answer = effect->dispatcher(effect, effSetChunk, program ? 1 : 0, static_cast<intptr_t>(chunk.size()),
                                             chunk.empty() ? nullptr : chunk.data(), 0.0f);
  if (answer != 0 && answer != 1)
    std::abort();
  CheckReadsBack(effect, true);
  CheckReadsBack(effect, false);
  CheckProcessesFinite(static_cast<Velmora3&>(IPlugVST2::FromEffect(effect)->GetPlug()));
  return 0;
}
