#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/backends.h"
#include "platform/program_thread.h"
#include "platform/requests.h"
#include "platform/shared_screen.h"

namespace imcalc {

class PrinterPage;

// The background thread's duties: the window's refresh, the printer page's ten-second rule,
// and the orderly end once a close is requested. Between them the thread sleeps until there
// is work: a close request, a change of the screen, or the time to send the printer page.
class BackgroundDuties {
 public:
  // While the screen keeps changing (a listing), it is refreshed at most once in this time.
  static constexpr int refresh_interval_ms = 16;
  // The orderly end's bounds, from the moment it starts: the wait for the program thread ends
  // after the first; the sheets handed to the printing system, the last page with them, go
  // out while the print server takes them, and are given up once it has taken none for the
  // second. With a server that has stopped answering, the process ends within that time of
  // the close, with the sound device's close after it.
  static constexpr int program_stop_wait_ms = 3000;
  static constexpr int sheets_stall_ms = 5000;
  static_assert(program_stop_wait_ms < sheets_stall_ms);
  // Whatever holds the end (a lock held by a thread stuck in a library, a write that never
  // returns), the watch ends the process this long past the end's own limits.
  static constexpr int end_watch_grace_ms = 500;
  // How long the end waits for the line of a failure that asked for it, at the most.
  static constexpr int failure_line_wait_ms = 200;
  static constexpr int end_watch_look_ms = 100;

  struct Wiring {
    PrinterPage& printer_page;
    Requests& requests;
    Clock& clock;
    Beeper& beeper;
    // What the printer page hands its sheets to, finished at the orderly end.
    Spooler& spooler;
    ProcessEnd& process_end;
    // Set once the program thread has left `Console::run_program`, with the exit code.
    const ProgramOutcome& program;
    // The screen that the refresh shows; its changes wake the thread.
    SharedScreen& screen;
    // Asks the window for a new picture.
    std::function<void()> refresh;
    // Tells the window that the orderly end has begun, so that it leaves the screen at once.
    std::function<void()> closing;
  };

  explicit BackgroundDuties(Wiring wiring) : wiring_(std::move(wiring)) {}

  // One pass of the duties. At a close request it carries out the orderly end and does not
  // return: the program thread is stopped, the pending page sent, the sound device closed and
  // the process ended with the program's exit code (0 unless it failed). A program thread
  // that does not stop in time (held by a device) is left behind.
  void pass();
  // Passes whenever there is work, for good; on its own thread.
  [[noreturn]] void run();
  // On a thread of its own, for good: sleeps until a close is asked for, then ends the process
  // with the program's exit code if the end has not done so by end_watch_grace_ms past its
  // limits (the program thread's stop, the sheets' time as it moves on, the sound device's
  // close).
  [[noreturn]] void watch_the_end();
  // When the end will have ended the process at the latest, as things stand: the wait for the
  // program thread and the sheets' time from `start_ms`, then the sound device's close.
  std::int64_t end_limit_ms(std::int64_t start_ms);

 private:
  // The thread's sleep after a pass: until when (none: no time is set) and, before then, the
  // changes that end it.
  struct Rest {
    std::optional<std::int64_t> until_ms;
    // The printer page's time to be sent as the pass left it; a sooner one ends the rest.
    std::optional<std::int64_t> page_due_ms;
    bool ends_at_screen_change = false;
    bool ends_when_page_free = false;
  };

  [[noreturn]] void orderly_end();
  Rest plan_rest();
  bool rest_over(const Rest& rest);

  Wiring wiring_;
  // When the end began; none until then. The watch reads it.
  std::atomic<std::int64_t> end_start_ms_{-1};
  // Whether the last pass could look at the printer page.
  bool page_checked_ = true;
  // The screen's version when the last pass asked for a refresh, and whether it was new then.
  std::uint64_t asked_version_ = ~std::uint64_t{0};
  bool screen_was_new_ = false;
};

}  // namespace imcalc
