#include "platform/real_clock.h"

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

void RealClock::wait_for_ring(const Doorbell& bell, std::uint64_t seen, int) {
  bell.wait(seen);
}

void RealClock::wait_for_ring_within(const Doorbell& bell, std::uint64_t seen, int ms) {
  if (ms > 0) bell.wait_ms(seen, ms);
}

}  // namespace imcalc
