/*
 * Centres the search window on the uplink: for example, uplink 150 with bandwidth 0.02 gives edges
 * 149.99 and 150.01.
 */
#include "calculator/search_data.h"

namespace imcalc {

void update_window_edges(SearchData& data) {
  const float half = data.window_mhz / 2;
  data.window_low_mhz = data.uplink_mhz - half;
  data.window_high_mhz = half + data.uplink_mhz;
}

}  // namespace imcalc
