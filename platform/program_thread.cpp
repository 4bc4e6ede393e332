#include "platform/program_thread.h"

#include <exception>

namespace imcalc {

void run_program_thread(Console& console, Requests& requests, ProgramOutcome& outcome,
                        const std::function<void()>& body, std::ostream& errors) {
  int exit_code = 0;
  try {
    console.run_program(body);
  } catch (const std::exception& failure) {
    errors << "imcalc: the program stopped on an unexpected error: " << failure.what() << "\n";
    exit_code = 1;
  } catch (...) {
    errors << "imcalc: the program stopped on an unexpected exception of unknown type\n";
    exit_code = 1;
  }
  errors.flush();
  outcome.exit_code.store(exit_code, std::memory_order_release);
  requests.request_close();
  outcome.stopped.store(true, std::memory_order_release);
  // The orderly end sleeps until this.
  requests.doorbell().ring();
}

}  // namespace imcalc
