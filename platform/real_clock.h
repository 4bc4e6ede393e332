#pragma once

#include "platform/backends.h"

namespace imcalc {

// Real time, for the windowed program.
class RealClock : public Clock {
 public:
  std::int64_t now_ms() override;
  void sleep_ms(int ms) override;
  void wait_for_ring(const Doorbell& bell, std::uint64_t seen, int poll_ms) override;
  void wait_for_ring_within(const Doorbell& bell, std::uint64_t seen, int ms) override;
};

}  // namespace imcalc
