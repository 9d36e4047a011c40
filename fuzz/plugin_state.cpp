// Restores arbitrary bytes as the plug-in's state: no crash, no read outside
// the chunk, and a chunk that is not a whole container changes nothing. Every
// accepted state must save again, and the plug-in then processes to finite
// output.
#include "framework/core/IByteChunk.h"
#include "fuzz/FuzzDataHome.h"
#include "fuzz/FuzzProcessing.h"
#include "plugin/Velmora3.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
Velmora3* gPlug = nullptr;
IByteChunk gInitial;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UsePrivateDataHome();
  gPlug = new Velmora3(kAPITest);
  gPlug->SerializeState(gInitial);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  // Start from the same state every time so that inputs reproduce alone.
  gPlug->UnserializeState(gInitial, 0);

  IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  // A VST2 program chunk carries the state after its 8-byte header.
  const int start = size >= 8 && chunk.HasTag("tffp", 0) ? 8 : 0;

  IByteChunk before;
  gPlug->SerializeState(before);
  const int next = gPlug->UnserializeState(chunk, start);
  if (next > static_cast<int>(size))
    std::abort();
  IByteChunk after;
  if (!gPlug->SerializeState(after))
    std::abort();
  if (next < 0 && !after.IsEqual(before))
    std::abort();
  CheckProcessesFinite(*gPlug);
  return 0;
}
