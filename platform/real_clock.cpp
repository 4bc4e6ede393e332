#include "platform/real_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace imcalc {

std::int64_t RealClock::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::sleep_until_rung(const Doorbell& bell, std::uint64_t seen,
                                 std::optional<std::int64_t> deadline_ms) {
  if (!deadline_ms) {
    bell.wait(seen);
    return;
  }
  // At most an hour a sleep, so that a far deadline fits; the waiter sleeps again.
  const std::int64_t left_ms = std::min<std::int64_t>(*deadline_ms - now_ms(), 3'600'000);
  if (left_ms > 0) bell.wait_ms(seen, static_cast<int>(left_ms));
}

}  // namespace imcalc
