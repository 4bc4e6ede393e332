#pragma once

#include <string_view>

namespace imcalc {

class Console;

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

// The print operation of one output: the text screen or the printer page. `line` names the
// step in an error box.
class LinePrinter {
 public:
  virtual ~LinePrinter() = default;
  virtual void print(std::string_view text, bool end_line, unsigned line) = 0;
};

// Prints the row's six pieces through `out`, the last one ending the line.
void print_result_row(Console& console, const ResultRow& row, LinePrinter& out);

}  // namespace imcalc
