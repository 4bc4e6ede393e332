#include "platform/doorbell.h"

#include <chrono>

namespace imcalc {

void Doorbell::ring() {
  rings_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  // Taken and released so that a sleeper between its last look and its sleep has gone to
  // sleep before the notification.
  { const std::lock_guard guard(lock_); }
  rung_.notify_all();
}

void Doorbell::wait(std::uint64_t seen) const {
  std::unique_lock guard(lock_);
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  rung_.wait(guard, [&] { return rings() != seen; });
  sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

void Doorbell::wait_ms(std::uint64_t seen, int ms) const {
  std::unique_lock guard(lock_);
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  rung_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return rings() != seen; });
  sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace imcalc
