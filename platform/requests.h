#pragma once

#include <atomic>
#include <cstdint>

#include "platform/doorbell.h"

namespace imcalc {

// The three requests of the program, each a flag that one thread sets and another tests.
// They live in one word so that a check point tests the stop and the pause with one load.
// Every change rings the doorbell, which also rings for each key typed: the threads that
// wait for a request or a key sleep on it.
class Requests {
 public:
  // Set by the program thread or the window thread; seen by the background thread.
  void request_close() { set(close_bit); }
  bool close_requested() const { return (bits_.load(std::memory_order_acquire) & close_bit) != 0; }

  // Set by the background thread when it ends the program.
  void request_stop() { set(stop_bit); }
  bool stop_requested() const { return (bits_.load(std::memory_order_acquire) & stop_bit) != 0; }

  // Set and cleared by the window thread.
  void set_pause(bool on) {
    if (on) {
      set(pause_bit);
    } else {
      bits_.fetch_and(~pause_bit, std::memory_order_release);
      bell_.ring();
    }
  }
  bool pause_requested() const { return (bits_.load(std::memory_order_acquire) & pause_bit) != 0; }

  // The check point's one test: is a stop or a pause asked for?
  bool stop_or_pause_requested() const {
    return (bits_.load(std::memory_order_relaxed) & (stop_bit | pause_bit)) != 0;
  }

  Doorbell& doorbell() { return bell_; }
  const Doorbell& doorbell() const { return bell_; }

 private:
  void set(std::uint32_t bit) {
    bits_.fetch_or(bit, std::memory_order_release);
    bell_.ring();
  }

  static constexpr std::uint32_t close_bit = 1;
  static constexpr std::uint32_t stop_bit = 2;
  static constexpr std::uint32_t pause_bit = 4;
  std::atomic<std::uint32_t> bits_{0};
  Doorbell bell_;
};

}  // namespace imcalc
