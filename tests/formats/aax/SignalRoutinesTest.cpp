/*
 * Checks the numeric helpers in SignalRoutines: Sinc, in-place phase unwrapping, polar and
 * rectangular conversion of interleaved pairs, LogBase, a cubic Bézier point and
 * CopyChannelBuffers. Expected values come from exact identities or hand computation and are
 * compared with tight tolerances.
 */
#include "formats/aax/SignalRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

TEST(SignalRoutines, Sinc)
{
  const struct
  {
    double x;
    double expected;
  } cases[] = {{0.0, 1.0},
               {1e-15, 1.0},
               {-1e-15, 1.0},
               {std::numbers::pi, 0.0},
               {std::numbers::pi / 2, 2.0 / std::numbers::pi},
               {-std::numbers::pi / 2, 2.0 / std::numbers::pi},
               {1.0, 0.8414709848078965}};
  // Inputs within 1e-15 of zero give 1, so the 0/0 limit is handled; at pi/2 the value is
  // sin(pi/2)/(pi/2) = 2/pi.
  for (const auto& c : cases)
    EXPECT_NEAR(Sinc(c.x), c.expected, 1e-15) << c.x;
}

TEST(SignalRoutines, UnwrapPhase)
{
  const double tp = 2 * std::numbers::pi;
  const struct
  {
    std::vector<double> in;
    std::vector<double> expected;
  } cases[] = {
    {{0.0, 3.0, -3.0}, {0.0, 3.0, 3.283185307179586}},
    {{}, {}},
    {{-3.0}, {-3.0}},
    {{3.0, -3.0, 3.0, -3.0}, {3.0, -3.0 + tp, 3.0, -3.0 + tp}},
    {{0.0, 1.0, 2.0, 3.0, -2.5}, {0.0, 1.0, 2.0, 3.0, -2.5 + tp}},
    {{0.0, -2.0, -4.0, -6.0}, {0.0, -2.0, -4.0, -6.0}},
    {{0.0, 7.0}, {0.0, 7.0 - tp}},
  };
  // Only a jump between neighbours larger than pi is corrected by a multiple of 2pi. So 3 to -3
  // becomes 3 to -3+2pi, 0 to 7 becomes 0 to 7-2pi, steps of -2 stay, and empty or one-element
  // arrays are unchanged.
  for (const auto& c : cases)
  {
    std::vector<double> v = c.in;
    UnwrapPhase(v.data(), static_cast<int>(v.size()));
    ASSERT_EQ(v.size(), c.expected.size());
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_NEAR(v[i], c.expected[i], 1e-12) << i;
  }
}

TEST(SignalRoutines, UnwrappedPhaseOfARampFollowsTheRamp)
{
  // A phase ramp of 2 radians a step, wrapped into (-pi, pi], comes back as
  // the ramp.
  std::vector<double> v;
  for (int i = 0; i < 40; ++i)
    v.push_back(std::remainder(2.0 * i, 2 * std::numbers::pi));
  UnwrapPhase(v.data(), static_cast<int>(v.size()));
  for (int i = 0; i < 40; ++i)
    EXPECT_NEAR(v[static_cast<size_t>(i)], 2.0 * i, 1e-9) << i;
}

TEST(SignalRoutines, PolarAndRectangularPairs)
{
  // Polar pairs are magnitude then angle, and rectangular pairs are real then imaginary: magnitude
  // 2 at pi/2 gives (0, 2).
  std::vector<double> polar = {2.0, std::numbers::pi / 2, 1.0, 0.0, std::sqrt(2.0), std::numbers::pi / 4};
  std::vector<double> rect(6);
  PolarToRect(polar.data(), 0, rect.data(), 0, 6);
  const double expected[6] = {0.0, 2.0, 1.0, 0.0, 1.0, 1.0};
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(rect[static_cast<size_t>(i)], expected[i], 1e-15) << i;
  std::vector<double> back(6);
  RectToPolar(rect.data(), 0, back.data(), 0, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(back[static_cast<size_t>(i)], polar[static_cast<size_t>(i)], 1e-15) << i;
}

TEST(SignalRoutines, ShiftedConversionWithinOneBufferReadsEveryPairFirst)
{
  // Three pairs shifted by one pair towards the end, and back towards the
  // start.
  std::vector<double> buf = {1.0, 0.0, 2.0, 0.0, 3.0, 0.0, 9.0, 9.0};
  // Offsets 0 and 2 within the same buffer make the output overlap unread input, so the result
  // shows each pair is read before its slot is overwritten; the count 6 is in doubles, not pairs.
  PolarToRect(buf.data(), 0, buf.data(), 2, 6);
  const double up[8] = {1.0, 0.0, 1.0, 0.0, 2.0, 0.0, 3.0, 0.0};
  for (int i = 0; i < 8; ++i)
    EXPECT_DOUBLE_EQ(buf[static_cast<size_t>(i)], up[i]) << i;
  std::vector<double> rect = {7.0, 7.0, 0.0, 1.0, 0.0, 2.0, 0.0, 3.0};
  RectToPolar(rect.data(), 2, rect.data(), 0, 6);
  const double down[6] = {1.0, std::numbers::pi / 2, 2.0, std::numbers::pi / 2, 3.0, std::numbers::pi / 2};
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(rect[static_cast<size_t>(i)], down[i]) << i;
}

TEST(SignalRoutines, LogBaseAndBezier)
{
  EXPECT_DOUBLE_EQ(LogBase(8.0, 2.0), 3.0);
  EXPECT_DOUBLE_EQ(LogBase(1000.0, 10.0), 3.0);
  const SPoint3 p0{0, 0, 0}, p1{1, 2, 0}, p2{3, 2, 1}, p3{4, 0, 2};
  const SPoint3 a = CubicBezierPoint(p0, p1, p2, p3, 0.0);
  const SPoint3 b = CubicBezierPoint(p0, p1, p2, p3, 1.0);
  const SPoint3 m = CubicBezierPoint(p0, p1, p2, p3, 0.5);
  EXPECT_EQ(a.x, 0.0);
  EXPECT_EQ(b.x, 4.0);
  EXPECT_EQ(b.z, 2.0);
  // de Casteljau at t = 0.5 by hand.
  EXPECT_DOUBLE_EQ(m.x, 2.0);
  EXPECT_DOUBLE_EQ(m.y, 1.5);
  // z at t = 0.5 is 0.125*0 + 0.375*0 + 0.375*1 + 0.125*2 = 0.625.
  EXPECT_DOUBLE_EQ(m.z, 0.625);
}

TEST(SignalRoutines, CopyChannelBuffersSkipsMissingChannelsAndHonoursTheOffset)
{
  std::vector<double> s0 = {1, 2, 3}, s1 = {4, 5, 6};
  std::vector<double> d0(5, 0.0), d2(5, 0.0);
  const double* sources[3] = {s0.data(), s1.data(), nullptr};
  double* destinations[3] = {d0.data(), nullptr, d2.data()};
  // Channel 1 has no destination and channel 2 no source, so both are skipped; the final argument
  // shifts the writes into d0 by two frames.
  CopyChannelBuffers(sources, destinations, 3, 3, 2);
  EXPECT_EQ(d0, (std::vector<double>{0, 0, 1, 2, 3}));
  EXPECT_EQ(d2, (std::vector<double>(5, 0.0)));
}
