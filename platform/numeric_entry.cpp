#include "platform/numeric_entry.h"

#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace imcalc {

namespace {

constexpr std::size_t max_hex_digits = 16;
constexpr std::size_t max_octal_digits = 22;
// Zeros between the point and the first significant digit.
constexpr std::int64_t max_leading_zeros = 43;
// The digits from the first significant one to the last, when the number has a fraction.
constexpr std::int64_t max_digits_with_fraction = 8;
constexpr std::int64_t max_scale = 39;
constexpr std::int64_t min_scale = -44;
// The first significant digits of the largest and the smallest single-precision magnitudes.
constexpr std::string_view largest_digits = "3402823";
constexpr std::string_view smallest_digits = "1401298";
// Far beyond either scale limit, and far from overflowing the sums below.
constexpr std::int64_t count_cap = 1'000'000'000;

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}
bool is_octal_digit(char ch) {
  return ch >= '0' && ch <= '7';
}
bool is_hex_digit(char ch) {
  return is_digit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

std::size_t digit_run(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - from;
}

std::int64_t capped(std::size_t count) {
  return static_cast<std::int64_t>(std::min<std::size_t>(count, count_cap));
}

// A decimal entry split into its parts; the views point into the entry.
struct Decimal {
  bool negative = false;
  std::string_view integer;  // "" or "0" or digits starting 1 to 9
  bool has_point = false;
  std::string_view fraction;
  bool has_exponent = false;
  bool exponent_negative = false;
  std::string_view exponent;
};

std::optional<Decimal> parse_decimal(std::string_view field) {
  Decimal d;
  std::size_t at = 0;
  if (at < field.size() && field[at] == '-') {
    d.negative = true;
    ++at;
  }
  d.integer = field.substr(at, digit_run(field, at));
  at += d.integer.size();
  if (d.integer.size() > 1 && d.integer.front() == '0') return std::nullopt;
  if (at < field.size() && field[at] == '.') {
    d.has_point = true;
    ++at;
    d.fraction = field.substr(at, digit_run(field, at));
    at += d.fraction.size();
  }
  if (at < field.size() && (field[at] == 'E' || field[at] == 'e')) {
    const bool ends_in_digit = d.has_point ? !d.fraction.empty() : !d.integer.empty();
    const bool has_non_zero = d.integer.find_first_not_of('0') != std::string_view::npos ||
                              d.fraction.find_first_not_of('0') != std::string_view::npos;
    if (!ends_in_digit || !has_non_zero) return std::nullopt;
    d.has_exponent = true;
    ++at;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) {
      d.exponent_negative = field[at] == '-';
      ++at;
    }
    d.exponent = field.substr(at, digit_run(field, at));
    at += d.exponent.size();
    if (d.exponent.size() > 1 && d.exponent.front() == '0') return std::nullopt;
  }
  if (at != field.size()) return std::nullopt;
  return d;
}

// The first digits of `significant` against `limit`: below, equal or above it.
int compare_leading(std::string_view significant, std::string_view limit) {
  const std::size_t n = std::min(significant.size(), limit.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (significant[i] != limit[i]) return significant[i] < limit[i] ? -1 : 1;
  }
  return 0;
}

bool decimal_within_limits(const Decimal& d) {
  // A lone leading 0 stands before the point only and carries no magnitude.
  const std::int64_t integer_digits = d.integer == "0" ? 0 : capped(d.integer.size());
  std::int64_t fraction_digits = capped(d.fraction.size());
  std::int64_t leading_zeros =
      capped(std::min(d.fraction.find_first_not_of('0'), d.fraction.size()));
  if (d.fraction == "0") fraction_digits = leading_zeros = 0;

  if (leading_zeros > max_leading_zeros) return false;
  if (integer_digits == 0 && fraction_digits == leading_zeros) return true;

  std::int64_t exponent = 0;
  for (char ch : d.exponent) exponent = std::min(exponent * 10 + (ch - '0'), count_cap);
  if (d.exponent_negative) exponent = -exponent;
  // The magnitude lies from 10^(scale-1) up to below 10^scale.
  const std::int64_t scale = (integer_digits > 0 ? integer_digits : -leading_zeros) + exponent;

  std::string significant;
  for (std::string_view part : {d.integer, d.fraction}) {
    for (char ch : part) {
      if (significant.size() == largest_digits.size()) break;
      if (!significant.empty() || ch != '0') significant.push_back(ch);
    }
  }

  if (scale > max_scale) return false;
  if (scale == max_scale && compare_leading(significant, largest_digits) > 0) return false;
  if (fraction_digits > 0) {
    const std::int64_t significant_digits =
        integer_digits > 0 ? integer_digits + fraction_digits : fraction_digits - leading_zeros;
    if (significant_digits > max_digits_with_fraction) return false;
  }
  if (scale < min_scale) return false;
  if (scale == min_scale && compare_leading(significant, smallest_digits) < 0) return false;
  return true;
}

bool based_valid(std::string_view field) {
  if (field.size() == 1) return true;
  const char base = field[1];
  const std::string_view digits = field.substr(2);
  if (base == 'H' || base == 'h') {
    return digits.size() <= max_hex_digits &&
           std::all_of(digits.begin(), digits.end(), is_hex_digit);
  }
  if (base == 'O' || base == 'o') {
    if (digits.size() > max_octal_digits) return false;
    if (digits.size() == max_octal_digits && digits.front() != '0' && digits.front() != '1') {
      return false;
    }
    return std::all_of(digits.begin(), digits.end(), is_octal_digit);
  }
  return false;
}

int digit_value(char ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return ch - 'A' + 10;
}

float based_value(std::string_view field) {
  if (field.size() < 2) return 0.0f;
  const unsigned shift = (field[1] == 'H' || field[1] == 'h') ? 4 : 3;
  std::uint64_t number = 0;
  for (char ch : field.substr(2)) {
    number = (number << shift) | static_cast<std::uint64_t>(digit_value(ch));
  }
  // Above the largest signed integer the sum is built in steps, each rounded to single
  // precision, rather than converted in one correctly rounded step.
  constexpr auto largest_signed =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  float value = 0.0f;
  while (number > largest_signed) {
    value += static_cast<float>(static_cast<std::int64_t>(largest_signed));
    number -= largest_signed;
  }
  value += static_cast<float>(static_cast<std::int64_t>(number));
  return value;
}

// Conversions read the point the same way whatever locale the process runs in. Making the C
// locale fails only when memory runs out, which the runtime reports as any failed allocation.
locale_t c_locale() {
  static const locale_t locale = [] {
    const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (made == locale_t{}) throw std::bad_alloc();
    return made;
  }();
  return locale;
}

float decimal_value(std::string_view field) {
  const std::optional<Decimal> d = parse_decimal(field);
  if (!d || (d->integer.empty() && d->fraction.empty())) return 0.0f;
  if (d->negative && d->integer == "0" && !d->has_point) return 0.0f;

  std::string text(field);
  if (d->has_exponent && d->exponent.empty()) text.erase(text.find_first_of("Ee"));
  return strtof_l(text.c_str(), nullptr, c_locale());
}

}  // namespace

bool numeric_entry_valid(std::string_view field) {
  if (field.empty()) return true;
  if (field.front() == '&') return based_valid(field);
  const std::optional<Decimal> d = parse_decimal(field);
  return d && decimal_within_limits(*d);
}

float numeric_entry_value(std::string_view field) {
  if (field.empty()) return 0.0f;
  if (field.front() == '&') return based_value(field);
  return decimal_value(field);
}

}  // namespace imcalc
