#pragma once

#include "platform/backends.h"

namespace imcalc {

// Real time, for the windowed program.
class RealClock : public Clock {
 public:
  std::int64_t now_ms() override;
  void sleep_ms(int ms) override;

 protected:
  void sleep_until_rung(const Doorbell& bell, std::uint64_t seen,
                        std::optional<std::int64_t> deadline_ms) override;
};

}  // namespace imcalc
