#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace imcalc {

// Wakes the threads that sleep until something happens (a key, a request, a change of the
// screen or of the printer page) instead of looking every few milliseconds. A waiter notes
// the count of rings before it looks at what it waits for, and sleeps only while the count
// is still the one it noted, so a ring between its look and its sleep is never missed.
// Ringing with nobody asleep costs two atomic operations and takes no lock.
class Doorbell {
 public:
  // Any thread.
  void ring();
  std::uint64_t rings() const { return rings_.load(std::memory_order_seq_cst); }

  // Until the bell rings after `seen`.
  void wait(std::uint64_t seen) const;
  // The same for at most `ms` milliseconds; false when they passed with no ring.
  bool wait_ms(std::uint64_t seen, int ms) const;

 private:
  std::atomic<std::uint64_t> rings_{0};
  // Sleepers announce themselves here before their last look, so that a ring that comes
  // after that look finds them and takes the lock to wake them.
  mutable std::atomic<int> sleepers_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable rung_;
};

}  // namespace imcalc
