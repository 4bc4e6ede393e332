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

constexpr int rows_per_sheet = 40;
constexpr std::string_view form_feed = "\f";
constexpr std::string_view no_products_line = "   *NO IM PRODUCTS FOUND";
constexpr std::string_view end_mark = "   <END>";
constexpr std::string_view no_products_prompt =
    " *NO IM PRODUCTS FOUND - PRESS <RETURN> TO CONTINUE  ";

// The printer's row sink: sheets of 40 rows, each under the page heading.
class PrintedReport : public RowSink {
 public:
  explicit PrintedReport(Calculator& calc)
      : calc_(calc), paper_(calc.console, ConsolePrinter::Output::paper) {}

  void begin_listing() override {
    Console& console = calc_.console;
    console.printer_print_text("", true, step_line::report_start);
    print_page_heading(calc_);
    console.clear_screen(step_line::report_screen_clear);
    printer_line_count_ = 0;
    took_row_ = false;
  }

  void take_row(const ResultRow& row) override {
    print_result_row(calc_.console, row, paper_);
    took_row_ = true;
    printer_page_break();
  }

  void end_listing() override {
    Console& console = calc_.console;
    if (!took_row_)
      console.printer_print_text(no_products_line, true, step_line::report_no_products);
    console.printer_print_text(end_mark, true, step_line::report_end_mark);
    console.clear_screen(step_line::report_end_clear);
    if (took_row_) return;
    console.screen_print_text(no_products_prompt, false, step_line::report_no_products_prompt);
    read_input_value(console, calc_.reply_text);
  }

 private:
  void printer_page_break() {
    Console& console = calc_.console;
    printer_line_count_ += 1;
    console.check_point();
    if (printer_line_count_ != rows_per_sheet) return;
    // The form feed sends the sheet; the line end after it leaves line 1 of the next blank.
    console.printer_print_text(form_feed, false, step_line::report_form_feed);
    console.printer_print_text("", true, step_line::report_next_sheet);
    print_page_heading(calc_);
    printer_line_count_ = 0;
  }

  Calculator& calc_;
  ConsolePrinter paper_;
  // Rows on the current sheet; a whole number held in single precision, 0 to 40.
  float printer_line_count_ = 0;
  // Unlike the count, never reset by a page break.
  bool took_row_ = false;
};

}  // namespace

void print_report(Calculator& calc) {
  PrintedReport sink(calc);
  run_im_search(calc.data, sink, calc.console);
}

}  // namespace imcalc
