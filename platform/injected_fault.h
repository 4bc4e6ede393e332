#pragma once

#include <string_view>

#ifdef IMCALC_FAULT_INJECTION
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#endif

namespace imcalc {

// Built with IMCALC_FAULT_INJECTION alone (the test builds): the thread named by the
// environment's IMCALC_INJECT_FAULT ("window thread", "spool thread", ...) throws here, once,
// so that a system test sees how the real program ends when that thread fails. Elsewhere it
// does nothing.
inline void inject_fault(std::string_view thread) {
#ifdef IMCALC_FAULT_INJECTION
  static std::atomic<bool> thrown{false};
  const char* wanted = std::getenv("IMCALC_INJECT_FAULT");
  if (wanted != nullptr && thread == wanted && !thrown.exchange(true)) {
    throw std::runtime_error("a fault put into the " + std::string(thread));
  }
#else
  static_cast<void>(thread);
#endif
}

}  // namespace imcalc
