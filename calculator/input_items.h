#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "calculator/search_data.h"

namespace imcalc {

inline constexpr std::string_view input_data_title = "** INPUT DATA (U//FOUO)";

// One of the eight entered values as the review and the page heading show it. The label and
// the picture's spaces together put every decimal point in one column.
struct InputItem {
  std::string_view label;
  std::string_view picture;
};

inline constexpr std::array<InputItem, 8> input_items = {{
    {"1) TRANSMIT FREQUENCY #1 (MHz) =", "      ####.####"},
    {"2) TRANSMIT FREQUENCY #2 (MHz) =", "      ####.####"},
    {"3) TRANSMIT FREQUENCY #3 (MHz) =", "      ####.####"},
    {"4) TRANSMIT FREQUENCY #4 (MHz) =", "      ####.####"},
    {"5) TRANSMIT FREQUENCY #5 (MHz) =", "      ####.####"},
    {"6) UPLINK (RECEIVE) FREQUENCY (MHz) =", " ####.####"},
    {"7) SEARCH WINDOW BANDWIDTH (MHz) =", "    ####.####"},
    {"8) HARMONIC ORDER =", "                     ##."},
}};

// Item 1 to 8 of the table above.
inline const InputItem& input_item(int item) {
  return input_items[static_cast<std::size_t>(item - 1)];
}

inline float input_item_value(const SearchData& data, int item) {
  switch (item) {
    case 6:
      return data.uplink_mhz;
    case 7:
      return data.window_mhz;
    case 8:
      return data.harmonic_order;
    default:
      return data.transmitter_mhz[static_cast<std::size_t>(item - 1)];
  }
}

}  // namespace imcalc
