// The plug-in's DSP hooks: set-up, reset, the block and reference matching,
// forwarded to the DSP component with the parameter values they need.
#include "plugin/Velmora3.h"

#include "plugin/CorrectionCurve.h"
#include "plugin/HostId.h"

#include <algorithm>
#include <cmath>

void Velmora3::ComputeCorrectionCurve(int count, const double* refMag, const double* refFreq, double lowHz,
                                      double highHz, double normLowHz, double normHighHz, const SCurve* capture,
                                      SCurve* correction, double fs) noexcept
{
  ::ComputeCorrectionCurve(count, refMag, refFreq, lowHz, highHz, normLowHz, normHighHz, capture, correction, fs);
}

void Velmora3::InitDSP()
{
  mDSP.InitDSP(mDSP.mSampleRate, mDSP.mBlockSize, mADMode.load());
}

void Velmora3::OnReset()
{
  const double fs = GetSampleRate();
  const int blockSize = std::max(0, GetBlockSize());
  // A rate the DSP cannot be built for is ignored: the current DSP stays.
  if (!std::isfinite(fs) || fs <= 0.0)
    return;
  if (fs == mDSP.mSampleRate && blockSize == mDSP.mBlockSize)
    return;

  mDSP.InitDSP(fs, blockSize, mADMode.load());
  const int latency = ApplyReference();
  mPendingLatency = latency;
  // Reported on this thread, with no lock held: the host may react to a
  // latency change by waiting for its audio thread.
  if (latency != GetLatency())
    ChangeLatency(latency);
}

void Velmora3::LoadImpulse(const double* fir, WDL_ImpulseBuffer* impulse, WDL_ConvolutionEngine_Div* engine,
                           bool resetChannelCount, bool preRoll, bool bothChannels, bool linear) noexcept
{
  mDSP.LoadImpulse(fir, impulse, engine, resetChannelCount, preRoll, bothChannels, linear);
}

void Velmora3::DesignFIR(double* fir, int count, const SCurve* correction, bool linear) noexcept
{
  mDSP.DesignFIR(fir, count, correction, linear);
}

int Velmora3::ApplyReference()
{
  return ApplyReference(false, true);
}

int Velmora3::ApplyReference(bool restartFade, bool wait)
{
  const uint64_t request = mDSP.RequestDesign(mReferenceMode.load(), mADMode.load(), restartFade);
  if (wait)
    return mDSP.WaitForDesign(request);
  // Offline the change must take effect at the same sample in every render,
  // as in real time on an idle machine: the block that carries it waits for
  // its filter and starts with it.
  if (GetRenderingOffline())
    return mDSP.InstallDesignNow(request);
  return mDSP.GetLatency();
}

void Velmora3::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
  // Pro Tools takes a pending latency at the start of a block, before any of
  // its audio is processed.
  if (GetHost() == kHostProTools)
  {
    const int pending = mPendingLatency.load(std::memory_order_relaxed);
    if (pending != GetLatency())
      SetLatency(pending);
  }
  if (nFrames <= 0)
    return;
  ProcessAudio(inputs, outputs, nFrames);
}

void Velmora3::ProcessAudio(double** inputs, double** outputs, int nFrames) noexcept
{
  SBlockSettings settings;
  settings.mActivityState = mActivityState.load(std::memory_order_relaxed);
  settings.mGainDB = mGainDB.load(std::memory_order_relaxed);
  settings.mMixPercent = mMixPercent.load(std::memory_order_relaxed);
  mDSP.ProcessBlock(inputs, outputs, nFrames, settings);
}
