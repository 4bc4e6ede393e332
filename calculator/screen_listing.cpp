#include <string_view>

#include "calculator/calculator.h"
#include "calculator/im_search.h"
#include "calculator/line_printers.h"
#include "calculator/result_row.h"
#include "calculator/step_lines.h"
#include "platform/answer_reader.h"
#include "platform/console.h"

namespace imcalc {

namespace {

constexpr std::string_view page_pause_prompt =
    "*PRESS <ENTER> TO CONTINUE (OR ENTER <X> TO EXIT)  ";
constexpr std::string_view no_products_message = "*NO IM PRODUCTS FOUND";

// The screen's row sink: pages of 20 rows under the column header, a pause after each.
class ScreenListing : public RowSink {
 public:
  explicit ScreenListing(Calculator& calc)
      : calc_(calc), printer_(calc.console, ConsolePrinter::Output::screen) {}

  void begin_listing() override {
    calc_.console.clear_screen(step_line::listing_clear);
    screen_line_count_ = 0;
    took_row_ = false;
    print_page_top();
  }

  void take_row(const ResultRow& row) override {
    print_result_row(calc_.console, row, printer_);
    took_row_ = true;
    monitor_page_break();
  }

  void end_listing() override {
    if (took_row_) return;
    print_fitted_line(calc_.console, no_products_message, step_line::listing_no_products);
  }

 private:
  void print_page_top() {
    Console& console = calc_.console;
    print_fitted_line(console, column_header, step_line::listing_header);
    console.screen_print_text("", true, step_line::listing_header_gap);
  }

  void monitor_page_break() {
    Console& console = calc_.console;
    screen_line_count_ += 1;
    console.check_point();
    // Equality, not "20 or more": after an "X" the count runs on and never pauses again.
    if (screen_line_count_ != 20) return;
    console.screen_print_text("", true, step_line::page_pause_gap);
    console.screen_print_text(page_pause_prompt, false, step_line::page_pause_prompt);
    read_input_value(console, calc_.reply_text);
    const bool stop_paging = calc_.reply_text == "X" || calc_.reply_text == "x";
    console.check_point();
    if (stop_paging) return;
    screen_line_count_ = 0;
    console.clear_screen(step_line::page_clear);
    print_page_top();
  }

  Calculator& calc_;
  ConsolePrinter printer_;
  // Rows on the current page; a whole number held in single precision, which counts exactly
  // far beyond the largest listing.
  float screen_line_count_ = 0;
  bool took_row_ = false;
};

}  // namespace

void list_on_monitor(Calculator& calc) {
  ScreenListing sink(calc);
  run_im_search(calc.data, sink, calc.console);
}

}  // namespace imcalc
