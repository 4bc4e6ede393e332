/*
 * Prints one result row as six picture-formatted fields through the LinePrinter the caller passes,
 * so the screen listing and the printed report share one layout.
 */
#include "calculator/result_row.h"

#include "calculator/step_lines.h"
#include "platform/console.h"
#include "platform/picture_format.h"

namespace imcalc {

void print_result_row(Console& console, const ResultRow& row, LinePrinter& out) {
  // Summed in single precision; for example, M 2 and N 1 give order 3.
  const float im_order = row.multiplier_m + row.multiplier_n;
  out.print(picture_format_single(console, "  ####.#### ", row.im_mhz), false, step_line::row_im);
  out.print(picture_format_single(console, "      ##", row.multiplier_m), false,
            step_line::row_multiplier_m);
  out.print(picture_format_single(console, "      ####.#### ", row.first_mhz), false,
            step_line::row_first);
  out.print(picture_format_single(console, "        ##", row.multiplier_n), false,
            step_line::row_multiplier_n);
  out.print(picture_format_single(console, "      ####.#### ", row.second_mhz), false,
            step_line::row_second);
  // Only this last field ends the line, and each field passes its own step number for the error
  // box.
  out.print(picture_format_single(console, "         ###", im_order), true, step_line::row_order);
}

}  // namespace imcalc
