#include "platform/beep_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace imcalc {
namespace {

// The left channel, after checking that the right one is the same.
std::vector<int> left_channel(const std::vector<std::int16_t>& samples) {
  EXPECT_EQ(samples.size() % 2, 0u);
  std::vector<int> left;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    EXPECT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
    left.push_back(samples[i]);
  }
  return left;
}

// Where the wave rises through zero between two frames, by linear interpolation.
std::vector<double> rising_crossings(const std::vector<int>& wave) {
  std::vector<double> at;
  for (std::size_t i = 1; i < wave.size(); ++i) {
    if (wave[i - 1] < 0 && wave[i] >= 0) {
      at.push_back(static_cast<double>(i - 1) +
                   static_cast<double>(-wave[i - 1]) / (wave[i] - wave[i - 1]));
    }
  }
  return at;
}

TEST(BeepSamples, TriangleWaveOfTheToneCutBeforeItsLastRisingZeroCrossing) {
  struct Case {
    int rate_hz;
    std::size_t frames;  // 156 whole periods of 783.99 Hz fit into 0.2 s
  };
  for (const Case c : {Case{44100, 8776}, Case{48000, 9552}}) {
    SCOPED_TRACE(testing::Message() << c.rate_hz << " Hz");
    const std::vector<int> wave = left_channel(beep_samples(c.rate_hz));
    ASSERT_EQ(wave.size(), c.frames);
    const double period = c.rate_hz / beep_tone_hz;
    // The rise or fall of a full-amplitude triangle over one frame.
    const double slope = 4 * 32767 / period;

    // It starts from 0 on its way up.
    EXPECT_EQ(wave[0], 0);
    EXPECT_NEAR(wave[1], slope, 1);

    // A straight line between the peaks: every step is the full slope but at a turn.
    int turns = 0;
    for (std::size_t i = 1; i < wave.size(); ++i) {
      const double step = std::abs(wave[i] - wave[i - 1]);
      if (std::abs(step - slope) > 1) {
        ++turns;
        EXPECT_LT(step, slope) << "frame " << i;
      }
    }
    EXPECT_LE(turns, 2 * 156);

    // Full amplitude: the peaks fall between frames, so the nearest come within one step.
    const auto [low, high] = std::minmax_element(wave.begin(), wave.end());
    EXPECT_GE(*high, 32767 - slope);
    EXPECT_LE(*high, 32767);
    EXPECT_LE(*low, -32767 + slope);
    EXPECT_GE(*low, -32767);

    // The period, measured from each rising zero crossing to the next.
    const std::vector<double> crossings = rising_crossings(wave);
    ASSERT_EQ(crossings.size(), 155u);
    EXPECT_NEAR(crossings.front(), period, 0.1);
    for (std::size_t k = 1; k < crossings.size(); ++k) {
      EXPECT_NEAR(crossings[k] - crossings[k - 1], period, 0.1) << "crossing " << k;
    }

    // The cut: the last frame lies on the way up to the 156th crossing, within one step.
    EXPECT_LE(wave.back(), 0);
    EXPECT_GT(wave.back(), wave[wave.size() - 2]);
    EXPECT_GT(wave.back() + slope, 0);
    EXPECT_NEAR(static_cast<double>(wave.size() - 1) - wave.back() / slope, 156 * period, 0.1);
  }
}

}  // namespace
}  // namespace imcalc
