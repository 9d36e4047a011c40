// Audio-file analysis on arbitrary bytes, with a small analysis size so each
// input runs quickly. Frames fed are bounded by max(file frames, N), and the
// file frames by the input's size.
#include "persistence/AudioAnalysis.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  CSpanSource src({data, size});
  SAudioAnalysisSettings settings;
  settings.mFFTSize = 256;
  SAudioAnalysis analysis = AnalyseAudio(src, settings);
  if ((analysis.mResult == EAudioAnalysisResult::kSuccess) != (analysis.mAnalyser != nullptr))
    std::abort();
  if (!analysis.mAnalyser)
    return 0;
  std::vector<double> bands;
  if (AnalysedBandMagnitudes(*analysis.mAnalyser, analysis.mSampleRate, 6, bands))
    for (double b : bands)
      if (!std::isfinite(b))
        std::abort();
  return 0;
}
