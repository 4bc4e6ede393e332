#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace imcalc {

// A key as the program reads it: one byte for a key with a character code, or a zero byte
// followed by the IBM PC scan code for a key without one.
struct Key {
  std::uint8_t code = 0;
  bool extended = false;  // true: a zero byte, then `code` as the scan code

  static Key character(std::uint8_t byte) { return Key{byte, false}; }
  static Key scan(std::uint8_t scan_code) { return Key{scan_code, true}; }
  std::string bytes() const {
    return extended ? std::string{'\0', static_cast<char>(code)}
                    : std::string(1, static_cast<char>(code));
  }
  friend bool operator==(const Key&, const Key&) = default;
};

// The keys typed and not yet read: filled by one thread (the window's), emptied by another
// (the program's), without a lock. It holds 15 keys; a key pressed while it is full is lost.
class KeyBuffer {
 public:
  static constexpr int capacity = 15;

  // Producer side. Returns false when the buffer was full and the key was dropped.
  bool push(Key key);
  // Consumer side: the oldest key, if any.
  std::optional<Key> take();
  bool empty() const;

 private:
  static std::uint16_t pack(Key key) {
    return static_cast<std::uint16_t>(key.code | (key.extended ? 0x100 : 0));
  }

  // One slot more than the capacity, so that a full ring and an empty one differ.
  std::array<std::atomic<std::uint16_t>, capacity + 1> slots_{};
  std::atomic<unsigned> head_{0};  // next slot to read
  std::atomic<unsigned> tail_{0};  // next slot to write
};

}  // namespace imcalc
