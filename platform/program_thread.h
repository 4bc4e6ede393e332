#pragma once

#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

#include "platform/backends.h"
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

// Ends the process through `process_end` once the sheets handed to the printing system have
// been sent, or given up after the print server has taken none for `sheets_ms`: at the
// orderly end, which finished them already, and at a critical error's, which sends no pending
// page but lets out those handed over.
class SheetsFirstEnd : public ProcessEnd {
 public:
  SheetsFirstEnd(Spooler& sheets, int sheets_ms, ProcessEnd& process_end)
      : sheets_(sheets), sheets_ms_(sheets_ms), process_end_(process_end) {}
  [[noreturn]] void exit_now(int code) override {
    sheets_.end_sends_within(sheets_ms_);
    sheets_.finish();
    process_end_.exit_now(code);
    std::abort();  // exit_now never returns
  }

 private:
  Spooler& sheets_;
  int sheets_ms_;
  ProcessEnd& process_end_;
};

// Any thread but the program thread: `failure`, which nothing else reports (a device that
// throws), ends the program as a failure of the program thread does: one line on `errors`
// naming `thread` ("sound thread", "window thread") and what was thrown, then the orderly end
// with exit code 1.
void end_on_failure(std::string_view thread, std::exception_ptr failure, Requests& requests,
                    ProgramOutcome& outcome, std::ostream& errors);

}  // namespace imcalc
