#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace imcalc {

class RealClock;

// Wakes the threads that sleep until something happens (a key, a request, a change of the
// screen or of the printer page) instead of looking every few milliseconds. Threads wait on it
// only through wait_until (wait_until.h), which keeps the order that makes this safe.
// Ringing with nobody asleep costs two atomic operations and takes no lock.
class Doorbell {
 public:
  // Any thread.
  void ring();
  std::uint64_t rings() const { return rings_.load(std::memory_order_seq_cst); }

 private:
  friend class RealClock;

  // Until the bell rings after `seen`.
  void wait(std::uint64_t seen) const;
  // The same for at most `ms` milliseconds.
  void wait_ms(std::uint64_t seen, int ms) const;

  std::atomic<std::uint64_t> rings_{0};
  // Sleepers announce themselves here before their last look, so that a ring that comes
  // after that look finds them and takes the lock to wake them.
  mutable std::atomic<int> sleepers_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable rung_;
};

}  // namespace imcalc
