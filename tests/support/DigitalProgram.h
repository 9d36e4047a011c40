#pragma once
// A VST2 program chunk with "AD mode" set to "Digital", as a host saved it:
// the wrapper's header, then the plug-in's state from its own writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/IByteChunk.h"
#include "framework/vst2/IPlugVST2.h"
#include "plugin/Velmora3.h"

namespace velmora::vst2 {

inline std::vector<uint8_t> DigitalProgram()
{
  Velmora3 plug(kAPITest);
  plug.GetParam(kParamADMode)->Set(kADModeDigital);
  plug.OnParamChange(kParamADMode, kUI, -1);
  IByteChunk chunk;
  chunk.PutInt32(kChunkMagic);
  chunk.PutInt32(kChunkVersion);
  EXPECT_TRUE(plug.SerializeState(chunk));
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

} // namespace velmora::vst2
