#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "platform/backends.h"
#include "platform/requests.h"

namespace imcalc {

class PrinterPage;

// The background thread's duties: the window's refresh, the printer page's ten-second rule,
// and the orderly end once a close is requested.
class BackgroundDuties {
 public:
  static constexpr int pass_interval_ms = 16;
  // The orderly end's bounds, from the moment it starts: a send in flight gives up after the
  // first, the wait for the program thread after the second, and the last page has the
  // third of its own, so that the process ends within 6 s of a close.
  static constexpr int sends_in_flight_ms = 2500;
  static constexpr int program_stop_wait_ms = 3000;
  static constexpr int last_send_ms = 2500;
  static_assert(sends_in_flight_ms <= program_stop_wait_ms);
  // Half a second spare for the rest of the end.
  static_assert(program_stop_wait_ms + last_send_ms <= 5500);

  struct Wiring {
    PrinterPage& printer_page;
    Requests& requests;
    Clock& clock;
    Beeper& beeper;
    // The printer page's spooler, hurried at the orderly end.
    Spooler& spooler;
    ProcessEnd& process_end;
    // Set once the program thread has left `Console::run_program`.
    const std::atomic<bool>& program_stopped;
    // Asks the window for a new picture; never called while the pause hold is on.
    std::function<void()> refresh;
  };

  explicit BackgroundDuties(Wiring wiring) : wiring_(std::move(wiring)) {}

  // One pass of the duties. At a close request it carries out the orderly end and does not
  // return: the program thread is stopped, the pending page sent, the sound device closed and
  // the process ended with exit code 0. A program thread that does not stop in time (held by
  // a device) is left behind.
  void pass();
  // Passes about every 16 ms, for good; on its own thread.
  [[noreturn]] void run();

 private:
  [[noreturn]] void orderly_end();

  Wiring wiring_;
};

}  // namespace imcalc
