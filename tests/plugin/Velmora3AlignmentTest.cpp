#include "Velmora3Fixture.h"

#include <cmath>

namespace
{
// Dry and wet paths must stay aligned sample by sample whatever is switched:
// at mix 50 % the output is half the dry path (the input delayed like the
// correction) plus half the correction applied to the whole input history.
TEST(Velmora3Alignment, DryAndWetStayAlignedAcrossSwitches)
{
  SPlug plug;
  plug.Prepare(48000.0, 256);
  const std::vector<double> capture = Noise(2 * 16384, 0.5, 21);
  plug.FromHost(kParamActivityState, kActivityCapture);
  Process(*plug, SStereo(capture, capture), 256);
  plug.FromHost(kParamActivityState, kActivityProcessing);
  ASSERT_TRUE(VA::CaptureValid(*plug));
  plug.FromHost(kParamMix, 50.0);

  // Switches, each followed by enough audio to finish a restarted fade. A
  // rebuild for a new block size (param -1) starts both paths from silence.
  struct SSwitch
  {
    int mParam;
    double mValue;
  };
  const SSwitch switches[] = {{kParamADMode, kADModeDigital}, {kParamReferenceMode, 2}, {-1, 512},
                              {kParamADMode, kADModeAnalog},  {kParamReferenceMode, 1}, {-1, 256},
                              {kParamADMode, kADModeDigital}, {-1, 128},                {kParamReferenceMode, 0}};
  const size_t settle = 12000 + 40000, check = 128;
  const std::vector<double> x = Noise(40000 + std::size(switches) * (settle + check), 0.001, 22);
  std::vector<double> y(x.size(), 0.0);
  size_t pos = 0, historyStart = 0;
  auto run = [&](size_t n) {
    const SStereo out = Process(*plug, SStereo(std::vector<double>(x.begin() + pos, x.begin() + pos + n),
                                               std::vector<double>(x.begin() + pos, x.begin() + pos + n)),
                                 173);
    std::copy(out.mL.begin(), out.mL.end(), y.begin() + pos);
    pos += n;
  };
  run(40000);

  for (const SSwitch& s : switches)
  {
    if (s.mParam < 0)
    {
      plug.Prepare(48000.0, static_cast<int>(s.mValue));
      historyStart = pos;
    }
    else
    {
      plug.FromUI(s.mParam, s.mValue);
    }
    run(settle);
    const std::vector<double>& h = VA::WetFIR(*plug);
    const size_t dryDelay = VA::ADMode(*plug) == kADModeDigital ? 16383 : 0;
    const size_t from = pos;
    run(check);
    for (size_t t = from; t < from + check; ++t)
    {
      double wet = 0.0, scale = 0.0;
      for (size_t i = 0; i < h.size() && i <= t - historyStart; ++i)
      {
        wet += h[i] * x[t - i];
        scale += std::fabs(h[i] * x[t - i]);
      }
      const double dry = t - historyStart >= dryDelay ? x[t - dryDelay] : 0.0;
      const double want = 0.5 * dry + 0.5 * wet;
      // The engine computes in single precision: its error is relative to
      // the sum of the terms' magnitudes; a misalignment is of the signal's
      // own size.
      ASSERT_NEAR(y[t], want, 1e-5 * scale + 1e-12) << "switch " << s.mParam << "=" << s.mValue << " sample " << t;
    }
  }
}
} // namespace
