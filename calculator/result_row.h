#pragma once

#include <string_view>

#include "calculator/line_printers.h"

namespace imcalc {

// One product inside the search window, as the search hands it to a sink.
struct ResultRow {
  float im_mhz = 0;
  float multiplier_m = 0;
  float first_mhz = 0;
  float multiplier_n = 0;
  float second_mhz = 0;
};

inline constexpr std::string_view column_header =
    " IM FREQ (MHz) =   M  x  T1 FREQ (MHz)  +/-  N  x  T2 FREQ (MHz)   ORDER (M+N) ";

// Prints the row's six pieces through `out`, the last one ending the line.
void print_result_row(Console& console, const ResultRow& row, LinePrinter& out);

}  // namespace imcalc
