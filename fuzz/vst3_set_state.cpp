// Host state streams into the VST3 wrapper of a Velmora3 instance: whatever
// the bytes, setState either restores or fails, the instance keeps saving a
// state it reads back, and it processes to finite output.
#include <cstdlib>
#include <filesystem>

#include "framework/vst3/IPlugVST3.h"
#include "fuzz/FuzzProcessing.h"
#include "plugin/Velmora3.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using velmora::vst3::IPlugVST3;

namespace {

Velmora3* gPlug = nullptr;

IPlugVST3* Instance()
{
  static IPlugVST3* wrapper = [] {
    const auto home = std::filesystem::temp_directory_path() / "velmora3-fuzz-vst3";
    std::filesystem::create_directories(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    auto plug = std::make_unique<Velmora3>(kAPIVST3);
    gPlug = plug.get();
    auto* made = new IPlugVST3(std::move(plug), nullptr);
    made->initialize(nullptr);
    return made;
  }();
  return wrapper;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  IPlugVST3* wrapper = Instance();
  MemoryStream in(const_cast<uint8_t*>(data), static_cast<TSize>(size));
  wrapper->setState(&in);
  MemoryStream out;
  if (wrapper->getState(&out) != kResultOk)
    std::abort();
  out.seek(0, IBStream::kIBSeekSet, nullptr);
  if (wrapper->setState(&out) != kResultOk)
    std::abort(); // a state the instance wrote must read back
  CheckProcessesFinite(*gPlug);
  return 0;
}
