/*
 * Builds the beep as a whole number of triangle-wave periods sampled at the given rate, so the
 * sound starts and ends at level zero.
 */
#include "platform/beep_samples.h"

#include <cmath>

namespace imcalc {

std::vector<std::int16_t> beep_samples(int rate_hz) {
  // At 44100 Hz, 0.2 s holds 156.798 periods, floored to 156, and 156 × 44100 / 783.99 ≈ 8775.1
  // rounds up to 8776 frames, 17552 samples.
  const double periods = std::floor(beep_length_s * beep_tone_hz);
  // The samples before the last rising zero crossing inside the tone's length.
  const auto count = static_cast<std::size_t>(std::ceil(periods * rate_hz / beep_tone_hz));
  std::vector<std::int16_t> samples(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    const double cycles = static_cast<double>(i) * beep_tone_hz / rate_hz;
    const double phase = cycles - std::floor(cycles);
    // The level climbs from 0 to 1 at a quarter period, falls through 0 at half to -1 at three
    // quarters, and climbs back toward 0.
    const double level = phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
    const auto sample = static_cast<std::int16_t>(std::lround(level * 32767));
    samples[2 * i] = sample;
    samples[2 * i + 1] = sample;
  }
  return samples;
}

}  // namespace imcalc
