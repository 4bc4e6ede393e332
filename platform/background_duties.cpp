#include "platform/background_duties.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/printer_page.h"

namespace imcalc {

namespace {
constexpr int stop_poll_ms = 1;
// While a print holds the printer page past its time, the check is tried again this often.
constexpr int busy_page_retry_ms = 16;
}  // namespace

void BackgroundDuties::pass() {
  if (!wiring_.requests.pause_requested() && wiring_.refresh) wiring_.refresh();
  page_checked_ = wiring_.printer_page.background_check();
  if (wiring_.requests.close_requested()) orderly_end();
}

std::optional<std::int64_t> BackgroundDuties::sleep_limit_ms() {
  const std::int64_t now_ms = wiring_.clock.now_ms();
  std::optional<std::int64_t> limit;
  if (!page_checked_) {
    limit = busy_page_retry_ms;
  } else if (const std::optional<std::int64_t> due = wiring_.printer_page.due_ms()) {
    limit = std::max<std::int64_t>(*due - now_ms, 0);
  }
  if (wiring_.requests.pause_requested()) return limit;
  // A change refreshed just now: the next is looked for a refresh interval later, so that a
  // listing costs a refresh an interval rather than one for each row it prints.
  const std::uint64_t version = wiring_.screen.version();
  if (version != refreshed_version_) {
    refreshed_version_ = version;
    next_refresh_ms_ = now_ms + refresh_interval_ms;
  }
  if (now_ms < next_refresh_ms_) {
    const std::int64_t until_refresh = next_refresh_ms_ - now_ms;
    return limit ? std::min(*limit, until_refresh) : until_refresh;
  }
  wiring_.screen.ring_on_change(wiring_.requests.doorbell());
  // A change between the pass and the watch above rang no bell.
  if (wiring_.screen.version() != refreshed_version_) return 0;
  return limit;
}

void BackgroundDuties::run() {
  const Doorbell& bell = wiring_.requests.doorbell();
  for (;;) {
    const std::uint64_t seen = bell.rings();
    pass();
    if (const std::optional<std::int64_t> limit = sleep_limit_ms()) {
      wiring_.clock.wait_for_ring_within(bell, seen, static_cast<int>(*limit));
    } else {
      wiring_.clock.wait_for_ring(bell, seen, refresh_interval_ms);
    }
  }
}

// Against a print server that does not answer, the program thread may be in a send (a form
// feed) holding the page, and the last page needs a send of its own: each gets a part of
// the time. A server that answers finishes long before either limit.
void BackgroundDuties::orderly_end() {
  const std::int64_t start_ms = wiring_.clock.now_ms();
  if (wiring_.closing) wiring_.closing();
  wiring_.spooler.end_sends_within(sends_in_flight_ms);
  wiring_.requests.request_stop();
  while (!wiring_.program.stopped.load(std::memory_order_acquire) &&
         wiring_.clock.now_ms() - start_ms < program_stop_wait_ms) {
    wiring_.clock.sleep_ms(stop_poll_ms);
  }
  wiring_.spooler.end_sends_within(last_send_ms);
  wiring_.printer_page.send_if_pending();
  wiring_.beeper.close();
  wiring_.process_end.exit_now(wiring_.program.exit_code.load(std::memory_order_acquire));
  std::abort();  // exit_now never returns
}

}  // namespace imcalc
