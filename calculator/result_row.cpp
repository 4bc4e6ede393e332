#include "calculator/result_row.h"

#include "platform/picture_format.h"

namespace imcalc {

void print_result_row(Console& console, const ResultRow& row, LinePrinter& out) {
  const float im_order = row.multiplier_m + row.multiplier_n;
  out.print(picture_format_single(console, "  ####.#### ", row.im_mhz), false, 3010);
  out.print(picture_format_single(console, "      ##", row.multiplier_m), false, 3020);
  out.print(picture_format_single(console, "      ####.#### ", row.first_mhz), false, 3030);
  out.print(picture_format_single(console, "        ##", row.multiplier_n), false, 3040);
  out.print(picture_format_single(console, "      ####.#### ", row.second_mhz), false, 3050);
  out.print(picture_format_single(console, "         ###", im_order), true, 3060);
}

}  // namespace imcalc
