#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>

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

 protected:
  // No other thread runs in this time: only what the waiter's own look did can have rung,
  // and a sleep with a deadline lets the time pass to it.
  void sleep_until_rung(const Doorbell& bell, std::uint64_t seen,
                        std::optional<std::int64_t> deadline_ms) override {
    if (bell.rings() != seen) return;
    if (!deadline_ms) throw std::logic_error("a wait that nothing can end: it would last for ever");
    advance(std::max<std::int64_t>(*deadline_ms - now_ms_, 0));
  }

 private:
  std::int64_t now_ms_ = 0;
};

}  // namespace imcalc
