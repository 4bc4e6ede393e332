#include "calculator/im_search.h"

#include <array>
#include <bit>
#include <cstdint>

#include "platform/console.h"

namespace imcalc {

namespace {

struct Pair {
  int first = 0;  // index into transmitter_mhz, the lower-numbered transmitter
  int second = 0;
};

constexpr std::array<Pair, 10> pair_table{{
    {0, 1},
    {0, 2},
    {0, 3},
    {0, 4},
    {1, 2},
    {1, 3},
    {1, 4},
    {2, 3},
    {2, 4},
    {3, 4},
}};

// Clearing the sign bit, so that a difference of minus zero is listed as plus zero.
float magnitude(float value) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) & 0x7fffffffU);
}

}  // namespace

void run_im_search(const SearchData& data, RowSink& sink, Console& console) {
  sink.begin_listing();
  // Whole-number counters converted exactly; integers stay in registers across the sink's call.
  const float outer_bound = data.harmonic_order;
  for (int m = 0; static_cast<float>(m) <= outer_bound; ++m) {
    const float inner_bound = data.harmonic_order;
    for (int n = 0; static_cast<float>(n) <= inner_bound; ++n) {
      const auto multiplier_m = static_cast<float>(m);
      const auto multiplier_n = static_cast<float>(n);
      for (const Pair& pair : pair_table) {
        const float first_mhz = data.transmitter_mhz[pair.first];
        const float second_mhz = data.transmitter_mhz[pair.second];
        // Each term is rounded to single precision before the two are combined.
        const float first_term = multiplier_m * first_mhz;
        const float second_term = multiplier_n * second_mhz;
        for (const float combined : {first_term + second_term, first_term - second_term}) {
          const float im_mhz = magnitude(combined);
          if (im_mhz >= data.window_low_mhz && im_mhz <= data.window_high_mhz) {
            sink.take_row(ResultRow{im_mhz, multiplier_m, first_mhz, multiplier_n, second_mhz});
          }
          console.check_point();
        }
      }
    }
  }
  sink.end_listing();
}

}  // namespace imcalc
