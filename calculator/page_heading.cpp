#include <string>
#include <string_view>

#include "calculator/calculator.h"
#include "calculator/result_row.h"
#include "platform/console.h"
#include "platform/picture_format.h"

namespace imcalc {

namespace {

constexpr std::string_view transmitter_picture = "      ####.####";

// One item line: the label, then the value through its picture ending the line. A value
// that cannot be formatted leaves the line open, so the next label follows on it.
void print_item(Console& console, std::string_view label, std::string_view picture, float value,
                unsigned line) {
  console.printer_print_text(label, false, line);
  console.printer_print_text(picture_format_single(console, picture, value), true, line);
}

}  // namespace

void print_page_heading(Calculator& calc) {
  Console& console = calc.console;
  const SearchData& data = calc.data;
  console.printer_print_text("", true, 4000);
  console.printer_print_text("", true, 4001);
  console.printer_print_text("     ** INPUT DATA (U//FOUO)", true, 4002);
  console.printer_print_text("", true, 4003);
  for (int k = 1; k <= 5; ++k) {
    const std::string label =
        "     " + std::to_string(k) + ") TRANSMIT FREQUENCY #" + std::to_string(k) + " (MHz) =";
    print_item(console, label, transmitter_picture, data.transmitter_mhz[k - 1],
               4010 + 10 * static_cast<unsigned>(k - 1));
  }
  print_item(console, "     6) UPLINK (RECEIVE) FREQUENCY (MHz) =", " ####.####", data.uplink_mhz,
             4060);
  print_item(console, "     7) SEARCH WINDOW BANDWIDTH (MHz) =", "    ####.####", data.window_mhz,
             4070);
  print_item(console, "     8) HARMONIC ORDER =", "                     ##.", data.harmonic_order,
             4080);
  console.printer_print_text("", true, 4090);
  console.printer_print_text("", true, 4091);
  console.printer_print_text(column_header, true, 4092);
  console.printer_print_text("", true, 4093);
}

}  // namespace imcalc
