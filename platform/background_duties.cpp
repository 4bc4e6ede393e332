#include "platform/background_duties.h"

#include <cstdint>
#include <cstdlib>

#include "platform/printer_page.h"

namespace imcalc {

namespace {
constexpr int stop_poll_ms = 1;
}

void BackgroundDuties::pass() {
  if (!wiring_.requests.pause_requested() && wiring_.refresh) wiring_.refresh();
  wiring_.printer_page.background_check();
  if (wiring_.requests.close_requested()) orderly_end();
}

void BackgroundDuties::run() {
  for (;;) {
    pass();
    wiring_.clock.sleep_ms(pass_interval_ms);
  }
}

// Against a print server that does not answer, the program thread may be in a send (a form
// feed) holding the page, and the last page needs a send of its own: each gets a part of
// the time. A server that answers finishes long before either limit.
void BackgroundDuties::orderly_end() {
  const std::int64_t start_ms = wiring_.clock.now_ms();
  wiring_.spooler.end_sends_within(sends_in_flight_ms);
  wiring_.requests.request_stop();
  while (!wiring_.program_stopped.load(std::memory_order_acquire) &&
         wiring_.clock.now_ms() - start_ms < program_stop_wait_ms) {
    wiring_.clock.sleep_ms(stop_poll_ms);
  }
  wiring_.spooler.end_sends_within(last_send_ms);
  wiring_.printer_page.send_if_pending();
  wiring_.beeper.close();
  wiring_.process_end.exit_now(0);
  std::abort();  // exit_now never returns
}

}  // namespace imcalc
