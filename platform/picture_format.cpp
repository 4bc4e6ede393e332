#include "platform/picture_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace imcalc {

namespace {

struct Field {
  std::size_t begin = 0;  // index of the first '#'; npos when the picture has no field
  std::size_t end = 0;    // one past the field's last character
  int integer_positions = 0;
  int decimal_positions = 0;
  bool point = false;
};

Field parse_field(std::string_view picture) {
  Field field;
  field.begin = picture.find('#');
  if (field.begin == std::string_view::npos) return field;
  std::size_t i = field.begin;
  while (i < picture.size() && picture[i] == '#') {
    ++field.integer_positions;
    ++i;
  }
  if (i < picture.size() && picture[i] == '.') {
    field.point = true;
    ++i;
    while (i < picture.size() && picture[i] == '#') {
      ++field.decimal_positions;
      ++i;
    }
  }
  field.end = i;
  return field;
}

__extension__ typedef unsigned __int128 uint128;

// Appends the decimal digits of n, no leading zeros ("0" for zero).
void append_integer(std::string& out, uint128 n) {
  char buffer[40];  // a binary32 value has at most 39 integer digits
  char* end = buffer + sizeof buffer;
  char* at = end;
  if (n <= UINT32_MAX) {
    // The usual case, without the slow division of the wide type.
    auto small = static_cast<std::uint32_t>(n);
    do {
      *--at = static_cast<char>('0' + small % 10);
      small /= 10;
    } while (small != 0);
    out.append(at, end);
    return;
  }
  do {
    *--at = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  } while (n != 0);
  out.append(at, end);
}

// The fraction f / 2^k (f < 2^k, k at most 149) as decimal digits, exactly: each digit is the
// part above bit k of ten times the rest.
class Fraction {
 public:
  Fraction(std::uint32_t f, int k) : k_(k), small_(f) { limbs_[0] = f; }

  int next_digit() {
    if (k_ <= 60) {
      // One word will do: ten times a value below 2^60 is below 2^64.
      small_ *= 10;
      const auto digit = static_cast<int>(small_ >> k_);
      small_ &= (std::uint64_t{1} << k_) - 1;
      return digit;
    }
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t v = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    const auto word = static_cast<std::size_t>(k_ / 32);
    const int bit = k_ % 32;
    const std::uint64_t top = ((std::uint64_t{limbs_[word + 1]} << 32) | limbs_[word]) >> bit;
    limbs_[word] &= bit == 0 ? 0U : (1U << bit) - 1;
    for (std::size_t i = word + 1; i < limbs_.size(); ++i) limbs_[i] = 0;
    return static_cast<int>(top);
  }

  // Whether the rest is half a unit of the last digit taken or more.
  bool half_or_more() const {
    const int bit = k_ - 1;
    if (k_ <= 60) return ((small_ >> bit) & 1U) != 0;
    return ((limbs_[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1U) != 0;
  }

 private:
  int k_;
  std::uint64_t small_;
  // 192 bits: ten times a value below 2^149 is below 2^153.
  std::array<std::uint32_t, 6> limbs_{};
};

}  // namespace

std::optional<std::string> format_picture(std::string_view picture, float value) {
  if (!std::isfinite(value)) return std::nullopt;
  const Field field = parse_field(picture);
  if (field.begin == std::string_view::npos) return std::string(picture);

  const bool negative = std::signbit(value);
  const float magnitude = std::fabs(value);
  const int decimals = field.decimal_positions;

  // The exact value is significand x 2^exponent; its integer part and as many decimals as
  // the field keeps, plus the rest's first bit for the rounding decision.
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const std::uint32_t biased = bits >> 23;
  const std::uint32_t significand = (bits & 0x7fffffU) | (biased == 0 ? 0U : 0x800000U);
  const int exponent = (biased == 0 ? 1 : static_cast<int>(biased)) - 150;

  std::string digits;
  bool round_up = false;
  if (exponent >= 0) {
    append_integer(digits, uint128{significand} << exponent);
    digits.append(static_cast<std::size_t>(decimals), '0');
  } else {
    const int k = -exponent;
    const std::uint32_t integer = k < 32 ? significand >> k : 0;
    const std::uint32_t fraction = k < 32 ? significand & ((1U << k) - 1) : significand;
    append_integer(digits, integer);
    Fraction rest(fraction, k);
    for (int i = 0; i < decimals; ++i) digits += static_cast<char>('0' + rest.next_digit());
    round_up = rest.half_or_more();
  }

  // Rounded half away from zero: up by one unit of the last kept place, with carry.
  if (round_up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }

  const std::size_t integer_digits = digits.size() - static_cast<std::size_t>(decimals);
  const std::string_view integer_part(digits.data(), integer_digits);
  const int room = field.integer_positions - (negative ? 1 : 0);

  std::string text(picture.substr(0, field.begin));
  if (static_cast<int>(integer_digits) <= room) {
    text.append(static_cast<std::size_t>(room) - integer_digits, ' ');
  } else {
    text += '%';
  }
  if (negative) text += '-';
  text += integer_part;
  if (field.point) {
    text += '.';
    text.append(digits, integer_digits, std::string::npos);
  }
  text += picture.substr(field.end);
  return text;
}

}  // namespace imcalc
