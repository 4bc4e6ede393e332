#pragma once

#include <cstdint>
#include <functional>

#include "platform/backends.h"

namespace imcalc {

// Time that passes only when the program waits. `on_advance` runs after every advance, as
// the background thread would.
class VirtualClock : public Clock {
 public:
  std::int64_t now_ms() override { return now_ms_; }
  void sleep_ms(int ms) override { advance(ms); }
  void advance(std::int64_t ms) {
    now_ms_ += ms;
    if (on_advance) on_advance();
  }
  std::function<void()> on_advance;

 private:
  std::int64_t now_ms_ = 0;
};

}  // namespace imcalc
