#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"

namespace imcalc {

// The printer page: 80 columns by 60 lines of 8 x 16 black characters on white, one page
// for the whole run, sent to the spooler sheet by sheet.
//
// A print and the background check exclude each other through the page's one lock: a print
// waits while the page is checked or sent, and the check is skipped while a print runs.
class PrinterPage {
 public:
  PrinterPage(Clock& clock, Spooler& spooler);

  // Program thread. Draws the text at the cursor (form feed, code 12, sends the page), then
  // a line end if asked. Every call marks the page pending, also an empty text, and the
  // page stays pending after a send inside the print when the print draws on after it.
  void print_text(std::string_view text, bool end_line);

  // Background thread, on each pass: sends a pending page 10 s after its last print began.
  void background_check();

  // At the orderly end, once the program thread has stopped: sends the page if pending.
  void send_if_pending();

  static constexpr std::int64_t idle_send_ms = 10000;

 private:
  void make_page();
  void draw(std::uint8_t ch);
  void advance_line();
  void send_locked();
  void clear_locked();

  Clock& clock_;
  Spooler& spooler_;
  std::mutex lock_;
  // Empty until the first print of the run; then sheet_width_px x sheet_height_px bytes.
  std::vector<std::uint8_t> pixels_;
  std::array<std::string, page_lines> lines_;
  int line_ = 1;
  int column_ = 1;
  bool pending_ = false;
  std::int64_t last_print_ms_ = 0;
};

}  // namespace imcalc
