#pragma once

#include <cstdint>
#include <optional>

#include "platform/backends.h"
#include "platform/doorbell.h"

namespace imcalc {

// The one way a thread waits for what another thread brings about (a key, a request, a change
// of the screen, an answered box, the program thread's stop): the count of the bell's rings
// is noted, then `done` looks, and the thread sleeps only while the count is still the one it
// noted. An event that rings between the look and the sleep is therefore never slept through.
// `done` is called again after every wake, and may act as well as look; every event that can
// make it true must ring `bell`.
class WaitRule {
 public:
  template <class Done>
  static bool wait(Clock& clock, const Doorbell& bell, std::optional<std::int64_t> deadline_ms,
                   Done& done) {
    for (;;) {
      const std::uint64_t seen = bell.rings();
      if (done()) return true;
      if (deadline_ms && clock.now_ms() >= *deadline_ms) return false;
      clock.sleep_until_rung(bell, seen, deadline_ms);
    }
  }
};

// Until `done()` holds.
template <class Done>
void wait_until(Clock& clock, const Doorbell& bell, Done done) {
  WaitRule::wait(clock, bell, std::nullopt, done);
}

// Until `done()` holds or the clock reaches `deadline_ms`; whether `done()` held.
template <class Done>
bool wait_until(Clock& clock, const Doorbell& bell, std::int64_t deadline_ms, Done done) {
  return WaitRule::wait(clock, bell, deadline_ms, done);
}

}  // namespace imcalc
