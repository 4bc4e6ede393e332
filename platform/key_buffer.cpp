/*
 * A lock-free ring of 16 slots holding up to 15 keys, one thread writing and one reading: the
 * writer publishes a slot by storing tail with release order, the reader frees one by storing
 * head, and each acquires the other's index.
 */
#include "platform/key_buffer.h"

namespace imcalc {

namespace {
constexpr unsigned ring_size = KeyBuffer::capacity + 1;
}

bool KeyBuffer::push(Key key) {
  const unsigned tail = tail_.load(std::memory_order_relaxed);
  const unsigned next = (tail + 1) % ring_size;
  // Full when the slot after tail is head: with head 0 and tail 15, next wraps to 0.
  if (next == head_.load(std::memory_order_acquire)) return false;
  slots_[tail].store(pack(key), std::memory_order_relaxed);
  tail_.store(next, std::memory_order_release);
  return true;
}

std::optional<Key> KeyBuffer::take() {
  const unsigned head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
  const std::uint16_t bits = slots_[head].load(std::memory_order_relaxed);
  head_.store((head + 1) % ring_size, std::memory_order_release);
  // Bit 0x100 carries the extended flag, the low byte the code.
  return Key{static_cast<std::uint8_t>(bits & 0xFF), (bits & 0x100) != 0};
}

bool KeyBuffer::empty() const {
  return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

}  // namespace imcalc
