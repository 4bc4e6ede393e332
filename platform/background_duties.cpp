#include "platform/background_duties.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/printer_page.h"
#include "platform/wait_until.h"

namespace imcalc {

namespace {
// While a print holds the printer page past its time, the check is tried again this often.
constexpr int busy_page_retry_ms = 16;
}  // namespace

void BackgroundDuties::pass() {
  const std::uint64_t version = wiring_.screen.version();
  screen_was_new_ = version != asked_version_;
  asked_version_ = version;
  if (wiring_.refresh) wiring_.refresh();
  page_checked_ = wiring_.printer_page.background_check();
  if (wiring_.requests.close_requested()) orderly_end();
}

BackgroundDuties::Rest BackgroundDuties::plan_rest() {
  const std::int64_t now_ms = wiring_.clock.now_ms();
  Rest rest;
  rest.page_due_ms = wiring_.printer_page.due_ms();
  rest.until_ms = page_checked_ ? rest.page_due_ms : now_ms + busy_page_retry_ms;
  if (screen_was_new_) {
    // The next change is looked for a refresh interval later, so that a listing costs a
    // refresh an interval rather than one for each row it prints.
    const std::int64_t refresh_ms = now_ms + refresh_interval_ms;
    rest.until_ms = rest.until_ms ? std::min(*rest.until_ms, refresh_ms) : refresh_ms;
  } else {
    rest.ends_at_screen_change = true;
  }
  return rest;
}

bool BackgroundDuties::rest_over(const Rest& rest) {
  if (wiring_.requests.close_requested()) return true;
  const std::optional<std::int64_t> due_ms = wiring_.printer_page.due_ms();
  if (due_ms && (!rest.page_due_ms || *due_ms < *rest.page_due_ms)) return true;
  return rest.ends_at_screen_change &&
         !wiring_.screen.ring_on_change_after(asked_version_, wiring_.requests.doorbell());
}

void BackgroundDuties::run() {
  const Doorbell& bell = wiring_.requests.doorbell();
  for (;;) {
    pass();
    const Rest rest = plan_rest();
    const auto over = [&] { return rest_over(rest); };
    if (rest.until_ms) {
      wait_until(wiring_.clock, bell, *rest.until_ms, over);
    } else {
      wait_until(wiring_.clock, bell, over);
    }
  }
}

// The program thread never waits for the print server, so it stops at once; the sheets
// handed to the printing system, the last page with them, then have what is left of the
// sheets' time.
void BackgroundDuties::orderly_end() {
  const std::int64_t start_ms = wiring_.clock.now_ms();
  if (wiring_.closing) wiring_.closing();
  wiring_.requests.request_stop();
  // The program thread rings as it stops.
  wait_until(wiring_.clock, wiring_.requests.doorbell(), start_ms + program_stop_wait_ms,
             [this] { return wiring_.program.stopped.load(std::memory_order_acquire); });
  wiring_.printer_page.send_if_pending();
  const std::int64_t sheets_left_ms = start_ms + sheets_end_ms - wiring_.clock.now_ms();
  wiring_.spooler.end_sends_within(static_cast<int>(std::max<std::int64_t>(sheets_left_ms, 0)));
  wiring_.spooler.finish();
  wiring_.beeper.close();
  wiring_.process_end.exit_now(wiring_.program.exit_code.load(std::memory_order_acquire));
  std::abort();  // exit_now never returns
}

}  // namespace imcalc
