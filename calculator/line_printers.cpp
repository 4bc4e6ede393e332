#include "calculator/line_printers.h"

#include "platform/console.h"

namespace imcalc {

void ScreenPrinter::print(std::string_view text, bool end_line, unsigned line) {
  console_.screen_print_text(text, end_line, line);
}

void PaperPrinter::print(std::string_view text, bool end_line, unsigned line) {
  console_.printer_print_text(text, end_line, line);
}

void print_fitted_line(Console& console, std::string_view text, unsigned line) {
  if (!text.empty()) console.fit_print_item(text);
  console.screen_print_text(text, true, line);
}

}  // namespace imcalc
