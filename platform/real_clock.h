#pragma once

#include "platform/backends.h"

namespace imcalc {

// Real time, for the windowed program.
class RealClock : public Clock {
 public:
  std::int64_t now_ms() override;
  void sleep_ms(int ms) override;
};

}  // namespace imcalc
