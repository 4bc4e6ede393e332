#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

#include "platform/console.h"
#include "platform/requests.h"

namespace imcalc {

// How the program thread ended, for the orderly end; written once, as the thread leaves.
struct ProgramOutcome {
  std::atomic<bool> stopped{false};
  // The process's exit code: 0, or 1 after a failure that nothing else reported.
  std::atomic<int> exit_code{0};
};

// The program thread's whole run: `body` on the console, then the orderly end asked for,
// however it ended. Whatever it throws that the console does not end the program for itself
// (a device that fails in a way of its own) ends the program as a close does, with exit code
// 1 and one line on `errors` naming what was thrown.
void run_program_thread(Console& console, Requests& requests, ProgramOutcome& outcome,
                        const std::function<void()>& body, std::ostream& errors);

// Any thread but the program thread: `failure`, which nothing else reports (a device that
// throws), ends the program as a failure of the program thread does: one line on `errors`
// naming `thread` ("sound thread", "window thread") and what was thrown, then the orderly end
// with exit code 1.
void end_on_failure(std::string_view thread, std::exception_ptr failure, Requests& requests,
                    ProgramOutcome& outcome, std::ostream& errors);

}  // namespace imcalc
