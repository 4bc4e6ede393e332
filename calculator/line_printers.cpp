/*
 * Sends text to the console's screen or printer page, and prints whole fixed lines on the screen
 * after fitting them.
 */
#include "calculator/line_printers.h"

#include "platform/console.h"

namespace imcalc {

// The output chosen at construction decides every call, and `line` is passed on unchanged.
void ConsolePrinter::print(std::string_view text, bool end_line, unsigned line) {
  if (output_ == Output::screen) {
    console_.screen_print_text(text, end_line, line);
  } else {
    console_.printer_print_text(text, end_line, line);
  }
}

void print_fitted_line(Console& console, std::string_view text, unsigned line) {
  if (!text.empty()) console.fit_print_item(text);
  console.screen_print_text(text, true, line);
}

}  // namespace imcalc
