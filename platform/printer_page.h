#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"

namespace imcalc {

// A sheet's image drawn from its characters alone, as the printer page draws them: each of its
// page_lines lines of page_columns characters in its cells, black on white.
// The one place where a sheet's image is made.
void draw_sheet_image(std::span<const std::string> lines, std::vector<std::uint8_t>& pixels);

// The printer page: 80 columns by 60 lines of 8 x 16 black characters on white, one page
// for the whole run, sent to the spooler sheet by sheet.
//
// A print and the background check exclude each other through the page's one lock: a print
// waits while the page is checked or sent, and the check is skipped while a print runs.
class PrinterPage {
 public:
  // `due_bell`, if given, rings whenever the page comes to have a time to be sent, so that
  // a thread that sleeps until that time learns of it.
  PrinterPage(Clock& clock, Spooler& spooler, Doorbell* due_bell = nullptr);

  // Program thread. Draws the text at the cursor (form feed, code 12, sends the page), then
  // a line end if asked. Every call marks the page pending, also an empty text, and the
  // page stays pending after a send inside the print when the print draws on after it.
  void print_text(std::string_view text, bool end_line);

  // Background thread, on each pass: sends a pending page 10 s after its last print began.
  // False when the page could not be looked at (a print was in progress) or not sent (the
  // spooler has no room): the print's end, or room made, rings `due_bell`.
  bool background_check();

  // Any thread: whether a background check is waiting for a print to end.
  bool check_skipped() const { return check_skipped_.load(std::memory_order_acquire); }

  // Any thread: when the background check is to send the page (10 s after the last print
  // began), or none while nothing is pending. Read without the lock.
  std::optional<std::int64_t> due_ms() const;

  // At the orderly end, once the program thread has stopped: sends the page if pending.
  void send_if_pending();

  static constexpr std::int64_t idle_send_ms = 10000;

 private:
  void make_page();
  void draw(std::uint8_t ch);
  void advance_line();
  void send_locked();
  void clear_locked();
  void publish_due_locked();

  static constexpr std::int64_t no_due = -1;

  Clock& clock_;
  Spooler& spooler_;
  Doorbell* due_bell_ = nullptr;
  std::mutex lock_;
  // Made by the first print of the run; its characters are the page, whose image is drawn
  // from them where one is needed.
  bool made_ = false;
  std::array<std::string, page_lines> lines_;
  int line_ = 1;
  int column_ = 1;
  bool pending_ = false;
  std::int64_t last_print_ms_ = 0;
  // What pending_ and last_print_ms_ make of the time to send, as of the last print or send.
  std::atomic<std::int64_t> due_ms_{no_due};
  // Set by a background check that found a print in progress: the print rings `due_bell_`
  // as it ends, so that the check need not look again and again meanwhile.
  std::atomic<bool> check_skipped_{false};
};

}  // namespace imcalc
