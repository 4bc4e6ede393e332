#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace imcalc {

// A key of the PC keyboard that reaches the program as two bytes: a zero, then its scan code.
struct PcKey {
  std::string_view name;
  std::uint8_t scan_code = 0;
};

// The names are those a key script writes between \{ and }.
inline constexpr std::array<PcKey, 22> pc_keys{{
    {"F1", 59},   {"F2", 60},       {"F3", 61},     {"F4", 62},     {"F5", 63},    {"F6", 64},
    {"F7", 65},   {"F8", 66},       {"F9", 67},     {"F10", 68},    {"F11", 133},  {"F12", 134},
    {"Home", 71}, {"Up", 72},       {"PageUp", 73}, {"Left", 75},   {"Right", 77}, {"End", 79},
    {"Down", 80}, {"PageDown", 81}, {"Insert", 82}, {"Delete", 83},
}};

constexpr std::optional<std::uint8_t> find_pc_key(std::string_view name) {
  for (const PcKey& key : pc_keys) {
    if (key.name == name) return key.scan_code;
  }
  return std::nullopt;
}

// The scan code of a key named in the code itself: a name that is not in the table does not
// compile.
consteval std::uint8_t pc_scan_code(std::string_view name) {
  const std::optional<std::uint8_t> scan_code = find_pc_key(name);
  if (!scan_code) throw std::logic_error("no such PC key");
  return *scan_code;
}

}  // namespace imcalc
