#pragma once

#include <cstdint>
#include <vector>

namespace imcalc {

inline constexpr double beep_tone_hz = 783.99;
inline constexpr double beep_length_s = 0.2;
inline constexpr int beep_rate_hz = 44100;

// The beep's sound: a triangle wave of beep_tone_hz at full amplitude, rising from 0, as
// interleaved stereo 16-bit samples (both channels alike), ending before the last rising zero
// crossing within beep_length_s, so that it stops without a click.
std::vector<std::int16_t> beep_samples(int rate_hz);

}  // namespace imcalc
