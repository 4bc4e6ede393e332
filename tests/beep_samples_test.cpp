#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/openal_beeper.h"

namespace imcalc {
namespace {

TEST(BeepSamples, TriangleAtFullAmplitudeCutAtTheLastRisingZeroCrossing) {
  const std::vector<std::int16_t> samples = beep_samples(44100);
  ASSERT_EQ(samples.size() % 2, 0u);
  const std::size_t frames = samples.size() / 2;
  // 156 whole periods of 783.99 Hz fit into 0.2 s: 8775.1 samples at 44.1 kHz.
  EXPECT_EQ(frames, 8776u);

  int rising = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(samples[2 * i], samples[2 * i + 1]) << "frame " << i;
    if (i > 0 && samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0) ++rising;
  }
  EXPECT_EQ(samples[0], 0);
  EXPECT_GT(samples[2], 0);
  EXPECT_EQ(rising, 155);
  // The last sample lies just before the crossing, the wave on its way up to 0.
  EXPECT_LE(samples[2 * frames - 1], 0);
  EXPECT_GT(samples[2 * frames - 1], samples[2 * frames - 3]);
  // Full amplitude: the peaks fall between samples, so the nearest come within 1 %.
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  EXPECT_GT(*high, 32440);
  EXPECT_LT(*low, -32440);
}

TEST(BeepSamples, TriangleShape) {
  const std::vector<std::int16_t> samples = beep_samples(44100);
  for (std::size_t i = 0; i < 200; ++i) {
    const double phase = std::fmod(static_cast<double>(i) * 783.99 / 44100, 1.0);
    const double level = 1 - 4 * std::abs(phase - 0.25);
    const double expected = phase < 0.75 ? level : 4 * phase - 4;
    EXPECT_NEAR(samples[2 * i] / 32767.0, expected, 1e-4) << "frame " << i;
  }
}

}  // namespace
}  // namespace imcalc
