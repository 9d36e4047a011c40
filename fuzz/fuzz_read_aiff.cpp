// ReadAIFF on arbitrary bytes.
#include "AudioReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  return FuzzAudioReader(data, size, &CAudioFileReader::ReadAIFF);
}
