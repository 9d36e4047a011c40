// Drives the spectrum analyser with arbitrary configuration values, block
// lengths and band mappings: no crash, no undefined behaviour, the size stays
// a power of two and the reported buffers stay readable.
#include "engine/Bands.h"
#include "engine/MFFT.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Hands out the fuzz input in order; once it is exhausted, every read returns zero, so the loop
// below always has values.
class Reader
{
public:
  Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Empty() const { return mPos >= mSize; }
  uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
  double Double()
  {
    // Eight bytes, most significant first, are taken as a double's bit pattern, so NaNs,
    // infinities and denormals all reach the analyser.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits = (bits << 8) | Byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

constexpr int kMaxBlock = 4096;
constexpr int kMaxChannels = 3;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Reader in(data, size);
  CMFFT analyser;
  // Buffers of kMaxBlock frames let any frame count up to that be passed without reallocating.
  std::vector<std::vector<double>> audio(kMaxChannels, std::vector<double>(kMaxBlock));
  std::vector<std::vector<double>> out(kMaxChannels, std::vector<double>(kMaxBlock));
  double* inPtr[kMaxChannels];
  double* outPtr[kMaxChannels];
  for (int c = 0; c < kMaxChannels; ++c)
  {
    inPtr[c] = audio[c].data();
    outPtr[c] = out[c].data();
    // A fixed test signal; (x % 2001 - 1000) / 1000 keeps every sample in [-1, 1].
    for (int i = 0; i < kMaxBlock; ++i)
      audio[c][i] = ((i * 7919 + c * 104729) % 2001 - 1000) / 1000.0;
  }

  // At most 64 operations per input, ending early when the input runs out.
  for (int step = 0; step < 64 && !in.Empty(); ++step)
  {
    switch (in.Byte() % 6)
    {
      case 0:
      {
        // The signed cast lets indices from -5 to 5 reach SetParam.
        const int index = static_cast<int8_t>(in.Byte()) % 6;
        const double value = in.Double();
        // Sizes above a few thousand only cost time here; the unit tests
        // cover them.
        if (index == kMFFTParamFFTSize && value > 8192.0)
          break;
        analyser.SetParam(index, value);
        break;
      }
      // Channel counts from -1 to 3, so invalid counts are tried as well.
      case 1: analyser.SetNumInputChannels(static_cast<int>(in.Byte() % (kMaxChannels + 2)) - 1); break;
      case 2: analyser.SetSampleRate(in.Double()); break;
      case 3:
      case 4:
      {
        // Two bytes are reduced to the range -1 to kMaxBlock, so a negative frame count is
        // exercised too.
        const int frames = (in.Byte() << 8 | in.Byte()) % (kMaxBlock + 1) - 1;
        if (frames >= 0 && in.Byte() % 4 == 0)
          audio[0][frames % kMaxBlock] = in.Double(); // NaN, infinities, huge values
        // Odd steps use Feed, with or without an output buffer chosen by bit 1; even steps use
        // ProcessBlock.
        if (step % 2)
          analyser.Feed(inPtr, (step & 2) ? outPtr : nullptr, frames);
        else
          analyser.ProcessBlock(inPtr, outPtr, frames);
        break;
      }
      default:
      {
        // Maps the averaged spectrum onto the analyser's bands at an arbitrary sample rate; the
        // last slot is touched only when the mapping reports success.
        const double fs = in.Double();
        const int bins = static_cast<int>(analyser.GetValue(kMFFTValueFFTSize));
        const int bands = static_cast<int>(analyser.GetValue(kMFFTValueNumBands));
        std::vector<double> mapped(static_cast<size_t>(bands));
        if (bands > 0 &&
            SpectrumToDefinedBands(analyser.GetBuffer(kMFFTBufAverage), bins,
                                   analyser.GetBuffer(kMFFTBufBandFreqs), bands, mapped.data(), fs))
          (void)mapped[bands - 1];
        break;
      }
    }
    // After every operation the size must be a power of two of at least 2 and the listed buffers
    // must exist; reading element n - 1 lets an address checker catch a buffer shorter than the
    // size.
    const int n = static_cast<int>(analyser.GetValue(kMFFTValueFFTSize));
    if (n < 2 || (n & (n - 1)) != 0)
      std::abort();
    for (int buffer : {int{kMFFTBufAverage}, int{kMFFTBufMaxHold}, 8})
      if (!analyser.GetBuffer(buffer))
        std::abort();
    (void)analyser.GetBuffer(kMFFTBufAverage)[n - 1];
  }
  return 0;
}
