#include "platform/background_duties.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/injected_fault.h"
#include "platform/printer_page.h"
#include "platform/wait_until.h"

namespace imcalc {

void BackgroundDuties::pass() {
  inject_fault("background thread");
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
  // A page that could not be looked at or sent is looked at again once the print that held
  // it has ended and the spooler has room, each of which rings.
  rest.ends_when_page_free = !page_checked_;
  if (page_checked_) rest.until_ms = rest.page_due_ms;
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
  if (rest.ends_when_page_free && !wiring_.printer_page.check_skipped() &&
      wiring_.spooler.has_room()) {
    return true;
  }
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

// The sheets handed to the printing system keep going out while the print server takes them;
// the program thread, whose hand-off no longer waits for room, stops at once, and its last
// page joins them.
void BackgroundDuties::orderly_end() {
  const std::int64_t start_ms = wiring_.clock.now_ms();
  end_start_ms_.store(start_ms, std::memory_order_release);
  if (wiring_.closing) wiring_.closing();
  wiring_.spooler.end_sends_within(sheets_stall_ms);
  wiring_.requests.request_stop();
  // The program thread rings as it stops.
  wait_until(wiring_.clock, wiring_.requests.doorbell(), start_ms + program_stop_wait_ms,
             [this] { return wiring_.program.stopped.load(std::memory_order_acquire); });
  // A critical error ends the process without the page it left.
  if (!wiring_.program.critical.load(std::memory_order_acquire)) {
    wiring_.printer_page.send_if_pending();
  }
  wiring_.spooler.finish();
  // A failure's line, asked for after its close, is written by now unless its writer is held.
  wait_until(
      wiring_.clock, wiring_.requests.doorbell(), wiring_.clock.now_ms() + failure_line_wait_ms,
      [this] { return wiring_.program.lines_being_written.load(std::memory_order_acquire) == 0; });
  wiring_.beeper.close();
  wiring_.process_end.exit_now(wiring_.program.exit_code.load(std::memory_order_acquire));
  std::abort();  // exit_now never returns
}

std::int64_t BackgroundDuties::end_limit_ms(std::int64_t start_ms) {
  const std::int64_t sheets_ms =
      wiring_.spooler.finished_by_ms().value_or(start_ms + sheets_stall_ms);
  return std::max(start_ms + program_stop_wait_ms, sheets_ms) + failure_line_wait_ms +
         wiring_.beeper.close_limit_ms();
}

void BackgroundDuties::watch_the_end() {
  wait_until(wiring_.clock, wiring_.requests.doorbell(),
             [this] { return wiring_.requests.close_requested(); });
  const std::int64_t seen_ms = wiring_.clock.now_ms();
  for (;;) {
    // The end's own start, once it has one: it may have begun before the close was seen here.
    const std::int64_t started_ms = end_start_ms_.load(std::memory_order_acquire);
    const std::int64_t start_ms = started_ms < 0 ? seen_ms : std::min(started_ms, seen_ms);
    if (wiring_.clock.now_ms() >= end_limit_ms(start_ms) + end_watch_grace_ms) {
      wiring_.process_end.exit_now(wiring_.program.exit_code.load(std::memory_order_acquire));
    }
    // Only while the program ends: its limits move as the print server takes sheets.
    wiring_.clock.sleep_ms(end_watch_look_ms);
  }
}

}  // namespace imcalc
