#include "platform/picture_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/console.h"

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

// Decimal places needed to write a finite binary32 value exactly.
int exact_fraction_digits(float magnitude) {
  if (magnitude == 0) return 0;
  int exponent = 0;
  const float fraction = std::frexp(magnitude, &exponent);
  auto significand = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
  exponent -= 24;
  while ((significand & 1U) == 0) {
    significand >>= 1;
    ++exponent;
  }
  return exponent < 0 ? -exponent : 0;
}

}  // namespace

std::optional<std::string> format_picture(std::string_view picture, float value) {
  if (!std::isfinite(value)) return std::nullopt;
  const Field field = parse_field(picture);
  if (field.begin == std::string_view::npos) return std::string(picture);

  const bool negative = std::signbit(value);
  const float magnitude = std::fabs(value);
  const int decimals = field.decimal_positions;

  // The exact expansion, with at least one digit past the kept ones for the rounding decision.
  // Every binary32 value has at most 39 integer and 149 fraction digits.
  int precision = exact_fraction_digits(magnitude);
  if (precision < decimals + 1) precision = decimals + 1;
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.*f", precision, static_cast<double>(magnitude));
  const char* point = std::strchr(exact, '.');
  const auto integer_length = static_cast<std::size_t>(point - exact);

  // Integer digits followed by the kept decimals, rounded half away from zero.
  std::string digits(exact, integer_length);
  digits.append(point + 1, static_cast<std::size_t>(decimals));
  if (point[1 + decimals] >= '5') {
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

std::string picture_format_single(Console& console, std::string_view picture, float value) {
  std::optional<std::string> text = format_picture(picture, value);
  if (!text) {
    console.raise_error(illegal_function_call);
    return {};
  }
  return std::move(*text);
}

}  // namespace imcalc
