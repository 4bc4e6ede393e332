#include "platform/housekeeping.h"

#include <cstdint>
#include <cstdlib>

#include "platform/printer_page.h"

namespace imcalc {

namespace {
constexpr int stop_poll_ms = 1;
}

void Housekeeping::pass() {
  if (!parts_.requests.pause_requested() && parts_.refresh) parts_.refresh();
  parts_.console.printer_page().background_check();
  if (parts_.requests.close_requested()) orderly_end();
}

void Housekeeping::run() {
  for (;;) {
    pass();
    parts_.clock.sleep_ms(pass_interval_ms);
  }
}

// Against a print server that does not answer, the program thread may be in a send (a form
// feed) holding the page, and the last page needs a send of its own: each gets a part of
// the time. A server that answers finishes long before either limit.
void Housekeeping::orderly_end() {
  const std::int64_t start_ms = parts_.clock.now_ms();
  parts_.spooler.end_sends_within(sends_in_flight_ms);
  parts_.requests.request_stop();
  while (!parts_.program_stopped.load(std::memory_order_acquire) &&
         parts_.clock.now_ms() - start_ms < program_stop_wait_ms) {
    parts_.clock.sleep_ms(stop_poll_ms);
  }
  parts_.spooler.end_sends_within(last_send_ms);
  parts_.console.printer_page().send_if_pending();
  parts_.beeper.close();
  parts_.process_end.exit_now(0);
  std::abort();  // exit_now never returns
}

}  // namespace imcalc
