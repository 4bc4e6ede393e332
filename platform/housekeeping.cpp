#include "platform/housekeeping.h"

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

void Housekeeping::orderly_end() {
  parts_.requests.request_stop();
  while (!parts_.program_stopped.load(std::memory_order_acquire)) {
    parts_.clock.sleep_ms(stop_poll_ms);
  }
  parts_.console.printer_page().send_if_pending();
  parts_.beeper.close();
  parts_.process_end.exit_now(0);
  std::abort();  // exit_now never returns
}

}  // namespace imcalc
