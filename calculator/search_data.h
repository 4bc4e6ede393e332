#pragma once

#include <array>

namespace imcalc {

// The eight entered values and the two window edges, in MHz, single precision. One record
// for the whole run of the program; only the entry routines write it.
struct SearchData {
  std::array<float, 5> transmitter_mhz{};  // transmitter_mhz[0] is transmitter 1
  float uplink_mhz = 0;
  float window_mhz = 0;  // the full width of the search window
  float window_low_mhz = 0;
  float window_high_mhz = 0;
  float harmonic_order = 0;
};

// Recomputes both edges from the uplink frequency and the bandwidth, each step rounded.
void update_window_edges(SearchData& data);

}  // namespace imcalc
