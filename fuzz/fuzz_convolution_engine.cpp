// Drives the convolution engine with arbitrary impulses, channel counts, block
// sequences, reloads, filters prepared and installed between blocks, and
// resets, and checks what the audio path relies on: Add(n) makes n more
// samples ready, consumption is by count, and a short impulse's output matches
// direct convolution, also after an install.
#include "framework/dsp/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
class CReader
{
public:
  CReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Done() const { return mPos >= mSize; }
  unsigned Byte() { return mPos < mSize ? mData[mPos++] : 0u; }
  unsigned Word() { return Byte() | (Byte() << 8); }
  double Sample() { return (static_cast<int>(Byte()) - 128) / 128.0; }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

void Fail(int line)
{
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(ok) ((ok) ? (void)0 : Fail(__LINE__))

struct SModel
{
  std::vector<double> mTaps[2]; // per engine channel
  std::vector<double> mInput[2];
  int64_t mEmitted = 0; // output samples produced so far
  int64_t mRead = 0;    // output samples consumed so far
  std::vector<double> mPrepared[2]; // taps waiting for InstallPrepared
  bool mHasPrepared = false;
  int mChannels = 0; // of the last SetImpulse
  int mLength = 0;
};

void FillImpulse(CReader& in, WDL_ImpulseBuffer& impulse, int channels, int length)
{
  impulse.SetNumChannels(channels);
  impulse.SetLength(length);
  for (int c = 0; c < channels; ++c)
  {
    double* taps = impulse.GetChannel(c);
    const unsigned style = in.Byte();
    for (int i = 0; i < length; ++i)
      taps[i] = style % 3 == 0 ? (i == static_cast<int>(style) % std::max(length, 1) ? 1.0 : 0.0) : in.Sample();
  }
}

void TakeTaps(const WDL_ImpulseBuffer& impulse, std::vector<double>* taps)
{
  const int channels = impulse.GetNumChannels();
  const int length = impulse.GetLength();
  for (int c = 0; c < 2; ++c)
  {
    const double* from = length ? impulse.GetChannel(c % channels) : nullptr;
    taps[c].assign(from, from + length);
  }
}

void LoadImpulse(CReader& in, WDL_ImpulseBuffer& impulse, WDL_ConvolutionEngine_Div& engine, SModel& model)
{
  const int channels = 1 + static_cast<int>(in.Byte() % 2);
  const int length = static_cast<int>(in.Word() % 700);
  FillImpulse(in, impulse, channels, length);
  const int maxFFT = static_cast<int>(64u << (in.Byte() % 10));
  const int hint = static_cast<int>(in.Word() % 5000);
  engine.SetImpulse(&impulse, maxFFT, hint);
  TakeTaps(impulse, model.mTaps);
  model.mHasPrepared = false;
  model.mChannels = channels;
  model.mLength = length;
}

// A filter of the set-up kind, now and then one of another length, which the
// engine must refuse.
void PrepareImpulse(CReader& in, WDL_ImpulseBuffer& impulse, WDL_ConvolutionEngine_Div& engine, SModel& model)
{
  const bool otherKind = in.Byte() % 8 == 0;
  // An empty impulse and a single tap are of one kind.
  const int length = otherKind ? std::max(model.mLength, 1) + 1 + static_cast<int>(in.Byte()) : model.mLength;
  FillImpulse(in, impulse, model.mChannels, length);
  if (!engine.PrepareImpulse(&impulse))
  {
    CHECK(engine.HasPrepared() == model.mHasPrepared);
    return;
  }
  CHECK(!otherKind && engine.HasPrepared());
  TakeTaps(impulse, model.mPrepared);
  model.mHasPrepared = true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  CReader in(data, size);
  WDL_ImpulseBuffer impulse;
  WDL_ConvolutionEngine_Div engine;
  SModel model;
  engine.SetKeepSpectra(in.Byte() % 2 != 0);
  LoadImpulse(in, impulse, engine, model);
  // A reload is compared from its own point on; a reset clears everything.
  int64_t checkedFrom = 0;
  std::vector<double> block[2];
  for (int op = 0; op < 64 && !in.Done(); ++op)
  {
    switch (in.Byte() % 10)
    {
    case 0:
      LoadImpulse(in, impulse, engine, model);
      checkedFrom = static_cast<int64_t>(model.mInput[0].size());
      break;
    case 1:
      engine.Reset();
      for (std::vector<double>& input : model.mInput)
        input.clear();
      model.mEmitted = model.mRead = 0;
      checkedFrom = 0;
      break;
    case 2:
      PrepareImpulse(in, impulse, engine, model);
      break;
    case 3:
      CHECK(engine.InstallPrepared() == model.mHasPrepared);
      if (model.mHasPrepared)
      {
        for (int c = 0; c < 2; ++c)
          model.mTaps[c].swap(model.mPrepared[c]);
        model.mHasPrepared = false;
        checkedFrom = static_cast<int64_t>(model.mInput[0].size());
      }
      CHECK(!engine.HasPrepared());
      break;
    default:
    {
      const int n = static_cast<int>(in.Word() % 1500);
      const int channels = static_cast<int>(in.Byte() % 4);
      for (int c = 0; c < 2; ++c)
      {
        block[c].resize(static_cast<size_t>(n));
        for (double& v : block[c])
          v = c < channels ? in.Sample() : 0.0;
        model.mInput[c].insert(model.mInput[c].end(), block[c].begin(), block[c].end());
      }
      const double* ptrs[3] = {block[0].data(), block[1].data(), block[1].data()};
      engine.Add(ptrs, n, channels);
      model.mEmitted += n;
      const int64_t pending = model.mEmitted - model.mRead;
      CHECK(engine.Avail(n) == std::min<int64_t>(n, pending));
      CHECK(engine.Avail(1 << 30) == pending);
      double** out = engine.Get();
      // Read the oldest pending samples and check them against the direct sum.
      const int take = static_cast<int>(std::min<int64_t>(pending, in.Word() % 2000));
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < take; ++i)
        {
          const int64_t t = model.mRead + i;
          const double y = out[c][i];
          CHECK(std::isfinite(y));
          if (t < checkedFrom || (i >= 48 && i % 61 != 0))
            continue;
          double ref = 0.0, scale = 0.0;
          const std::vector<double>& h = model.mTaps[c];
          for (size_t k = 0; k < h.size() && static_cast<int64_t>(k) <= t; ++k)
          {
            ref += h[k] * model.mInput[c][static_cast<size_t>(t - static_cast<int64_t>(k))];
            scale += std::fabs(h[k]);
          }
          CHECK(std::fabs(y - ref) <= 1e-4 * (1.0 + scale));
        }
      engine.Advance(take);
      model.mRead += take;
      break;
    }
    }
  }
  return 0;
}
