#include "persistence/AudioAnalysis.h"

#include "persistence/AudioFileReader.h"
#include "persistence/AudioFixtures.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace fixtures;

namespace
{
Bytes StereoFloatWav(uint32_t frames)
{
  SWavLayout s;
  s.tag = 3;
  s.bits = 32;
  s.rate = 44100;
  s.channels = 2;
  std::vector<float> values(size_t(frames) * 2);
  uint32_t state = 777;
  for (float& v : values)
  {
    state = state * 1664525u + 1013904223u;
    v = float((double(state >> 8) / double(1u << 24) - 0.5) * 0.5);
  }
  static_assert(std::endian::native == std::endian::little);
  const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
  return Wav(s, Bytes(bytes, bytes + values.size() * sizeof(float)));
}

struct SUse
{
  long mCount;
  std::size_t mLargest;
};

SUse AnalysisMemory(const Bytes& file)
{
  CSpanSource src(file);
  AllocationWatch watch;
  const SAudioAnalysis analysis = AnalyseAudio(src, SAudioAnalysisSettings{});
  EXPECT_EQ(analysis.mResult, EAudioAnalysisResult::kSuccess);
  return {watch.Count(), watch.Largest()};
}

// The file is decoded block by block into the analyser: what the analysis
// allocates does not depend on the file's length, and no buffer comes near
// the size of the decoded audio (3.5 MB per channel for the long file).
TEST(AudioAnalysisMemory, DoesNotGrowWithTheFilesLength)
{
  VELMORA_SKIP_UNLESS_NEW_IS_COUNTED();
  const SUse shortFile = AnalysisMemory(StereoFloatWav(2 * 44100));
  const SUse longFile = AnalysisMemory(StereoFloatWav(20 * 44100));
  EXPECT_EQ(longFile.mCount, shortFile.mCount);
  EXPECT_EQ(longFile.mLargest, shortFile.mLargest);
  EXPECT_LT(longFile.mLargest, size_t(1) << 20);
}
} // namespace
