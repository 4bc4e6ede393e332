/*
 * Checks the numeric entry field in two ways: numeric_entry_valid decides whether a typed field is
 * accepted, including unfinished ones such as "&H", "-" or "1E-", and numeric_entry_value turns a
 * field into a single-precision float. Grammar and Limits run tables of fields through the first.
 * BitExact runs fields through the second and compares bit patterns, so signed zeros and
 * infinities count. Acceptance and value can part: "3.4028236E38" is accepted yet converts to
 * infinity.
 */
#include "platform/numeric_entry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace imcalc {
namespace {

// Builds long runs of one digit for the length and magnitude cases, such as 43 zeros after a
// point.
std::string repeated(char ch, std::size_t count) {
  return std::string(count, ch);
}

// One field and whether numeric_entry_valid must accept it.
struct ValidCase {
  std::string field;
  bool valid;
};

// For based integers the limit is a digit count, not a value: sixteen hex digits pass even when
// all are zeros, and seventeen fail. Octal takes 22 digits only when the first is 0 or 1, since 1
// followed by 21 sevens is 2^64 - 1. A leading 0 refuses a further digit before the point ("00",
// "05"). An exponent is refused after a zero mantissa ("0E5", "0.0E5", ".0E1") or right after the
// point ("1.E5").
TEST(NumericEntryValid, Grammar) {
  const ValidCase cases[] = {
      {"", true},
      // Based integers.
      {"&", true},
      {"&H", true},
      {"&h", true},
      {"&O", true},
      {"&o", true},
      {"&H1F", true},
      {"&hfF09", true},
      {"&HG", false},
      {"&B1", false},
      {"&D1", false},
      {"&1", false},
      {"& ", false},
      {"&O17", true},
      {"&O8", false},
      {"&O19", false},
      {"&H-1", false},
      {"-&H1", false},
      {"&H1.5", false},
      {"&H" + repeated('F', 16), true},
      {"&H" + repeated('0', 16), true},
      {"&H" + repeated('0', 17), false},
      {"&H1" + repeated('0', 16), false},
      {"&O1" + repeated('7', 21), true},
      {"&O0" + repeated('7', 21), true},
      {"&O2" + repeated('0', 21), false},
      {"&O7" + repeated('7', 21), false},
      {"&O1" + repeated('7', 20), true},
      {"&O" + repeated('0', 23), false},
      // Sign and mantissa.
      {"-", true},
      {"--", false},
      {"+", false},
      {"+5", false},
      {"-5", true},
      {"5-", false},
      {"0", true},
      {"-0", true},
      {"00", false},
      {"05", false},
      {"-05", false},
      {"0.", true},
      {"0.5", true},
      {"00.5", false},
      {".", true},
      {"-.", true},
      {".5", true},
      {"5.", true},
      {"10", true},
      {"105.25", true},
      {"1.2.3", false},
      {"..", false},
      {" 5", false},
      {"5 ", false},
      {"1 000", false},
      {"12,5", false},
      {"\"5\"", false},
      {"5x", false},
      // Exponent.
      {"1E", true},
      {"1e", true},
      {"1E-", true},
      {"1E+", true},
      {"1E5", true},
      {"-1e-5", true},
      {".5E3", true},
      {"0.5E3", true},
      {"1.E5", false},
      {".E5", false},
      {"0E5", false},
      {"0.0E5", false},
      {".0E1", false},
      {"-E", false},
      {"E5", false},
      {"1E0", true},
      {"1E-0", true},
      {"1E05", false},
      {"1E+05", false},
      {"1E-05", false},
      {"1E10", true},
      {"1E--", false},
      {"1E+-", false},
      {"1E5E", false},
      {"1E5.", false},
      {"1E1.5", false},
      {"1D3", false},
      {"1d3", false},
      {"2D", false},
  };
  // The field is printed in quotes, so an empty field or a stray space shows in a failure.
  for (const auto& c : cases) {
    EXPECT_EQ(numeric_entry_valid(c.field), c.valid) << '"' << c.field << '"';
  }
}

// The upper cut is exact to eight digits: "3.4028239E38" passes and "3.4028240E38" fails, however
// the digits are split between mantissa and exponent (".34028239E39", "34E37" against "35E37").
// Zeros right after the point do not count toward the eight-digit rule, so "0.00012345678" passes
// while "0.000123456789" fails. At the low end the cut follows 1.401298, the leading digits of the
// smallest denormal single.
TEST(NumericEntryValid, Limits) {
  const ValidCase cases[] = {
      // Largest magnitude: S above 39 refused, S = 39 compared with 3402823.
      {"1E38", true},
      {"1E39", false},
      {"9E38", false},
      {"4E38", false},
      {"3.5E38", false},
      {"3.3E38", true},
      {"3.4E38", true},
      {"3.4028235E38", true},
      {"3.4028236E38", true},
      {"3.4028239E38", true},
      {"3.4028240E38", false},
      {"3.4028229E38", true},
      {".34028239E39", true},
      {".34028240E39", false},
      {"34E37", true},
      {"35E37", false},
      {"-3.5E38", false},
      {"-3.4028239E38", true},
      {"34028239" + repeated('0', 31), true},
      {"34028240" + repeated('0', 31), false},
      {repeated('9', 38), true},
      {repeated('9', 39), false},
      {"1" + repeated('0', 39), false},
      {"1" + repeated('0', 50) + "E-20", true},
      {"1E99999999999999999999999", false},
      {"1E-99999999999999999999999", false},
      // Smallest magnitude: S below -44 refused, S = -44 compared with 1401298.
      {"1E-45", true},
      {"1E-46", false},
      {"9E-46", false},
      {"1.3E-45", false},
      {"1.4E-45", true},
      {"1.5E-45", true},
      {"2E-45", true},
      {"1.401298E-45", true},
      {"1.401297E-45", false},
      {"1.4012979E-45", false},
      {"1.4012980E-45", true},
      {".1E-44", true},
      {".09E-44", false},
      {"0." + repeated('0', 43) + "2", true},
      {"0." + repeated('0', 43) + "1", true},
      {"0." + repeated('0', 43) + "1E-1", true},
      {"0." + repeated('0', 43) + "13E-1", false},
      {"0." + repeated('0', 43) + "1E-2", false},
      {"0." + repeated('0', 40) + "1E-4", true},
      {"0." + repeated('0', 40) + "1E-5", false},
      {"0.000000001234", true},
      // At most 43 zeros right after the point.
      {"0." + repeated('0', 43), true},
      {"0." + repeated('0', 44), false},
      {"." + repeated('0', 44), false},
      {"-0." + repeated('0', 44), false},
      // Eight digits once there is a fraction.
      {"1234567.8", true},
      {"1234567.89", false},
      {"12345678.", true},
      {"12345678.0", true},
      {"12345678.1", false},
      {"123456789", true},
      {"123456789.0", true},
      {"123456789.00", false},
      {"123456789.0E5", true},
      {"1.0000000", true},
      {"1.00000000", false},
      {"5.0", true},
      {"0.12345678", true},
      {"0.123456789", false},
      {".12345678", true},
      {"0.00012345678", true},
      {"0.000123456789", false},
      {"0.99999999", true},
      {"0.0000000000", true},
      {"0.0", true},
  };
  // Same quoted report as the grammar table.
  for (const auto& c : cases) {
    EXPECT_EQ(numeric_entry_valid(c.field), c.valid) << '"' << c.field << '"';
  }
}

// Compares floats by their bit pattern, because == treats -0.0 as equal to 0.0 and a NaN as
// unequal to itself.
std::uint32_t bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// A field and the exact float that numeric_entry_value must give for it.
struct ValueCase {
  std::string field;
  float value;
};

// Rounding is to nearest with ties to even. "16777217" is 2^24 + 1, halfway between 2^24 and 2^24
// + 2, and goes down to 16777216, while "16777219" goes up to 16777220. Near "123456789" floats
// are 8 apart, so it lands on 123456792, which is 3 away, rather than on 123456784, which is 5
// away.
TEST(NumericEntryValue, BitExact) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float largest = std::numeric_limits<float>::max();
  constexpr float smallest = std::numeric_limits<float>::denorm_min();
  // "3.4028236E38" already lies past the halfway point above largest, so it must give inf rather
  // than largest.
  const ValueCase cases[] = {
      // Zeros: only a "-" before digits with a point makes a negative zero.
      {"", 0.0f},
      {"-", 0.0f},
      {"0", 0.0f},
      {"-0", 0.0f},
      {".", 0.0f},
      {"-.", 0.0f},
      {"0.", 0.0f},
      {"-0.", -0.0f},
      {"-0.0", -0.0f},
      {"-.0", -0.0f},
      {"-0." + repeated('0', 43), -0.0f},
      {"&", 0.0f},
      {"&H", 0.0f},
      {"&o", 0.0f},
      // Decimal numbers, correctly rounded.
      {"146.94", 146.94f},
      {"-146.94", -146.94f},
      {"5", 5.0f},
      {"5.", 5.0f},
      {".5", 0.5f},
      {"1234567.8", 1234567.75f},
      {"123456789", 123456792.0f},
      {"123456789.0", 123456792.0f},
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"0.000000001234", 1.234e-9f},
      {"0.99999999", 1.0f},
      {"7.038531E-26", 7.038531e-26f},
      {"1E4", 10000.0f},
      {"1E", 1.0f},
      {"1E-", 1.0f},
      {"1e+", 1.0f},
      {"-5E", -5.0f},
      {"2.5e-3", 2.5e-3f},
      {"1E-45", smallest},
      {"-1E-45", -smallest},
      {"1.4E-45", smallest},
      {"3.4028235E38", largest},
      {"3.4028236E38", inf},
      {"3.4028239E38", inf},
      {"-3.4028239E38", -inf},
      // Either side of the halfway point between the largest single and 2^128.
      {"340282356779733661637539395458142568447", largest},
      {"340282356779733661637539395458142568448", inf},
      // Based integers.
      {"&H1F", 31.0f},
      {"&hff", 255.0f},
      {"&O17", 15.0f},
      {"&HFFFFFF", 16777215.0f},
      {"&H1000001", 16777216.0f},
      {"&H1000003", 16777220.0f},
      {"&H7FFFFFFFFFFFFFFF", 0x1p63f},
      {"&H8000000000000000", 0x1p63f},
      {"&HFFFFFFFFFFFFFFFF", 0x1p64f},
      {"&O1777777777777777777777", 0x1p64f},
      // 2^63 + 2^39 + 1 rounds up in one step but ties to 2^63 when summed in parts.
      {"&H8000008000000001", 0x1p63f},
      {"&HC000000000000000", 0x1.8p63f},
  };
  // The failure message adds the converted value, so a wrong rounding shows beside the field.
  for (const auto& c : cases) {
    EXPECT_EQ(bits(numeric_entry_value(c.field)), bits(c.value))
        << '"' << c.field << "\" gives " << numeric_entry_value(c.field);
  }
}

}  // namespace
}  // namespace imcalc
