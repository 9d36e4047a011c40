#pragma once
// One reader of CAudioFileReader on arbitrary bytes. Work and memory are
// bounded by the input: the chunk walk advances at least 8 bytes a step and
// buffers are sized only after the file is known to hold the samples.
#include "persistence/AudioFileReader.h"

#include <cmath>
#include <cstdlib>

inline int FuzzAudioReader(const uint8_t* data, size_t size, int (CAudioFileReader::*read)(IByteSource&))
{
  CSpanSource src({data, size});
  src.Seek(4); // as after the container id, whatever the first bytes are
  CAudioFileReader reader;
  const int result = (reader.*read)(src);
  if (result != kAudioReadOK)
  {
    if (reader.GetFrames() != 0 || reader.IsReady())
      std::abort();
    return 0;
  }
  if (reader.GetFrames() > size)
    std::abort();
  for (uint32_t c = 0; c < reader.GetNumChannels(); ++c)
  {
    const float* channel = reader.GetChannelData(c, false);
    for (uint32_t i = 0; channel && i < reader.GetFrames(); ++i)
      if (!std::isfinite(channel[i]))
        std::abort();
  }
  return 0;
}
