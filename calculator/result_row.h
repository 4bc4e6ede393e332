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
// A row's last digits of M, N and the order stand under M, N and the "(" of ORDER (M+N).
static_assert(column_header.size() == 79);
static_assert(column_header[19] == 'M' && column_header[45] == 'N' && column_header[73] == '(');

// Prints the row's six pieces through `out`, the last one ending the line.
void print_result_row(Console& console, const ResultRow& row, LinePrinter& out);

}  // namespace imcalc
