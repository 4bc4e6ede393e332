#include <string>
#include <string_view>

#include "calculator/calculator.h"
#include "calculator/input_items.h"
#include "calculator/result_row.h"
#include "calculator/step_lines.h"
#include "platform/console.h"
#include "platform/picture_format.h"

namespace imcalc {

namespace {

// The page's items stand five columns right of the screen's.
constexpr std::string_view indent = "     ";

// One item line: the label, then the value through its picture ending the line. A value
// that cannot be formatted leaves the line open, so the next label follows on it.
void print_item(Console& console, const SearchData& data, int item) {
  const unsigned line = step_line::heading_value(item);
  const InputItem& shown = input_item(item);
  std::string label(indent);
  label += shown.label;
  console.printer_print_text(label, false, line);
  console.printer_print_text(
      picture_format_single(console, shown.picture, input_item_value(data, item)), true, line);
}

}  // namespace

void print_page_heading(Calculator& calc) {
  Console& console = calc.console;
  std::string title(indent);
  title += input_data_title;
  console.printer_print_text("", true, step_line::heading_top);
  console.printer_print_text("", true, step_line::heading_top + 1);
  console.printer_print_text(title, true, step_line::heading_top + 2);
  console.printer_print_text("", true, step_line::heading_top + 3);
  for (int item = 1; item <= 8; ++item) print_item(console, calc.data, item);
  console.printer_print_text("", true, step_line::heading_bottom);
  console.printer_print_text("", true, step_line::heading_bottom + 1);
  console.printer_print_text(column_header, true, step_line::heading_bottom + 2);
  console.printer_print_text("", true, step_line::heading_bottom + 3);
}

}  // namespace imcalc
