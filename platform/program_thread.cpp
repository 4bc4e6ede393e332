#include "platform/program_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace imcalc {

namespace {

// One line: who stopped, and on what. Made without allocating, since the failure may be that
// memory ran out.
void write_failure(std::ostream& errors, std::string_view who, std::exception_ptr failure) {
  char line[1024];
  const char* what = nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  const int who_length = static_cast<int>(who.size());
  const int length =
      what != nullptr
          ? std::snprintf(line, sizeof line,
                          "imcalc: the %.*s stopped on an unexpected error: %s\n", who_length,
                          who.data(), what)
          : std::snprintf(line, sizeof line,
                          "imcalc: the %.*s stopped on an unexpected exception of unknown type\n",
                          who_length, who.data());
  if (length <= 0) return;
  const std::size_t size = std::min(static_cast<std::size_t>(length), sizeof line - 1);
  if (line[size - 1] != '\n') line[size - 1] = '\n';
  errors.write(line, static_cast<std::streamsize>(size));
  errors.flush();
}

}  // namespace

namespace {

// The failure ends the program: the close is asked for first, so that a standard error that
// nobody reads holds this thread and not the end, which waits a little for the line.
void tell_failure(std::string_view who, std::exception_ptr failure, Requests& requests,
                  ProgramOutcome& outcome, std::ostream& errors) {
  outcome.exit_code.store(1, std::memory_order_release);
  outcome.lines_being_written.fetch_add(1, std::memory_order_acq_rel);
  requests.request_close();
  write_failure(errors, who, failure);
  outcome.lines_being_written.fetch_sub(1, std::memory_order_acq_rel);
  requests.doorbell().ring();
}

}  // namespace

void run_program_thread(Console& console, Requests& requests, ProgramOutcome& outcome,
                        const std::function<void()>& body, std::ostream& errors) {
  try {
    console.run_program(body);
  } catch (...) {
    tell_failure("program", std::current_exception(), requests, outcome, errors);
  }
  requests.request_close();
  outcome.stopped.store(true, std::memory_order_release);
  // The orderly end sleeps until this.
  requests.doorbell().ring();
}

void end_on_failure(std::string_view thread, std::exception_ptr failure, Requests& requests,
                    ProgramOutcome& outcome, std::ostream& errors) {
  tell_failure(thread, failure, requests, outcome, errors);
}

void CriticalErrorEnd::exit_now(int code) {
  outcome_.exit_code.store(code, std::memory_order_release);
  outcome_.critical.store(true, std::memory_order_release);
  requests_.request_close();
  outcome_.stopped.store(true, std::memory_order_release);
  requests_.doorbell().ring();
  // The end owns the process from here; this thread has nothing more to do.
  if (stop_here_) stop_here_();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace imcalc
