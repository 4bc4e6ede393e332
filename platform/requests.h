#pragma once

#include <atomic>
#include <cstdint>

namespace imcalc {

// The three requests of the program, each a flag that one thread sets and another polls.
// They live in one word so that a check point tests the stop and the pause with one load.
class Requests {
 public:
  // Set by the program thread or the window thread; seen by the background thread.
  void request_close() { bits_.fetch_or(close_bit, std::memory_order_release); }
  bool close_requested() const { return (bits_.load(std::memory_order_acquire) & close_bit) != 0; }

  // Set by the background thread when it ends the program.
  void request_stop() { bits_.fetch_or(stop_bit, std::memory_order_release); }
  bool stop_requested() const { return (bits_.load(std::memory_order_acquire) & stop_bit) != 0; }

  // Set and cleared by the window thread.
  void set_pause(bool on) {
    if (on) {
      bits_.fetch_or(pause_bit, std::memory_order_release);
    } else {
      bits_.fetch_and(~pause_bit, std::memory_order_release);
    }
  }
  bool pause_requested() const { return (bits_.load(std::memory_order_acquire) & pause_bit) != 0; }

  // The check point's one test: is a stop or a pause asked for?
  bool stop_or_pause_requested() const {
    return (bits_.load(std::memory_order_relaxed) & (stop_bit | pause_bit)) != 0;
  }

 private:
  static constexpr std::uint32_t close_bit = 1;
  static constexpr std::uint32_t stop_bit = 2;
  static constexpr std::uint32_t pause_bit = 4;
  std::atomic<std::uint32_t> bits_{0};
};

}  // namespace imcalc
