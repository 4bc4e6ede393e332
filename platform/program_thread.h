#pragma once

#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>
#include <utility>

#include "platform/backends.h"
#include "platform/console.h"
#include "platform/requests.h"

namespace imcalc {

// How the program thread ended, for the orderly end; written once, as the thread leaves.
struct ProgramOutcome {
  std::atomic<bool> stopped{false};
  // A critical error stopped it: the pending page is not sent.
  std::atomic<bool> critical{false};
  // The process's exit code: 0, or 1 after a failure that nothing else reported.
  std::atomic<int> exit_code{0};
  // Failures whose line is being written: the end waits a little for them.
  std::atomic<int> lines_being_written{0};
};

// The program thread's whole run: `body` on the console, then the orderly end asked for,
// however it ended. Whatever it throws that the console does not end the program for itself
// (a device that fails in a way of its own) ends the program as a close does, with exit code
// 1 and one line on `errors` naming what was thrown.
void run_program_thread(Console& console, Requests& requests, ProgramOutcome& outcome,
                        const std::function<void()>& body, std::ostream& errors);

// The process end that the console calls at a critical error, on the program thread: the
// program thread stops there for good, and the one end (BackgroundDuties) ends the process with
// `code`, sending no pending page but letting out the sheets handed over. A close that meets it
// joins that end.
class CriticalErrorEnd : public ProcessEnd {
 public:
  // `stop_here`, for tests, ends the program thread's part instead of a sleep for good; it
  // must not return.
  explicit CriticalErrorEnd(Requests& requests, ProgramOutcome& outcome,
                            std::function<void()> stop_here = {})
      : requests_(requests), outcome_(outcome), stop_here_(std::move(stop_here)) {}
  [[noreturn]] void exit_now(int code) override;

 private:
  Requests& requests_;
  ProgramOutcome& outcome_;
  std::function<void()> stop_here_;
};

// Any thread but the program thread: `failure`, which nothing else reports (a device that
// throws), ends the program as a failure of the program thread does: one line on `errors`
// naming `thread` ("sound thread", "window thread") and what was thrown, then the orderly end
// with exit code 1.
void end_on_failure(std::string_view thread, std::exception_ptr failure, Requests& requests,
                    ProgramOutcome& outcome, std::ostream& errors);

}  // namespace imcalc
