/*
 * Checks format_picture, which writes a float into a picture of '#' digit positions, with an
 * optional point and spaces around them. The expected texts come from tables written out by hand
 * and from the C library's rounding of the exact binary value. The tables hold the formatter to
 * these rules: the field is padded on the left, ties round away from zero, a number too wide for
 * its integer positions is written in full after a '%' mark, a minus sign takes an integer
 * position, and a non-finite value gives no text. picture_format_single must raise a console error
 * only for non-finite input.
 */
#include "platform/picture_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// One expected formatting: the picture, the float given to it, and the exact text that must come
// back, spaces included.
struct PictureCase {
  std::string_view picture;
  float value;
  std::string_view text;
};

// Stops the test at a case that gives no text, because the comparison below would read an empty
// optional. A wrong text only records the failure and goes on to the next case.
void expect_cases(const std::vector<PictureCase>& cases) {
  for (const PictureCase& c : cases) {
    const std::optional<std::string> text = format_picture(c.picture, c.value);
    ASSERT_TRUE(text.has_value()) << "picture \"" << c.picture << "\" value " << c.value;
    EXPECT_EQ(*text, c.text) << "picture \"" << c.picture << "\" value "
                             << static_cast<double>(c.value);
  }
}

// The frequency picture, with four integer and four decimal positions. 14547.06f is held as
// 14547.0595703125, so it gives ...0596; the next float up, 14547.060546875, gives ...0605.
// 9999.99951171875 rounds its fourth decimal up, and the carry turns it into 10000.0000, which
// needs five integer positions.
TEST(PictureFormat, FrequencyField) {
  expect_cases({
      {"####.####", 146.94f, " 146.9400"},
      {"####.####", 146.94005f, " 146.9400"},
      {"####.####", 0.0f, "   0.0000"},
      {"####.####", 0.5f, "   0.5000"},
      {"####.####", 0.03125f, "   0.0313"},  // a tie goes away from zero
      {"####.####", 0.00005f, "   0.0000"},  // held just below the tie
      {"####.####", 0.00006f, "   0.0001"},
      {"####.####", 7.0f, "   7.0000"},
      {"####.####", 100.0f, " 100.0000"},
      {"####.####", 1234.56785f, "1234.5679"},
      {"####.####", 9999.99995f, "%10000.0000"},        // held as 10000
      {"####.####", 9999.99951171875f, "%10000.0000"},  // a rounding carry widens the field
      {"####.####", 9999.9990234375f, "9999.9990"},
      {"####.####", 12345.5f, "%12345.5000"},
      {"####.####", 14547.06f, "%14547.0596"},
      {"####.####", 14547.060546875f, "%14547.0605"},
      {"####.####", -3.25f, "  -3.2500"},
      {"####.####", -0.0f, "  -0.0000"},  // negative by its sign alone
      {"####.####", -0.00001f, "  -0.0000"},
      {"####.####", -999.5f, "-999.5000"},
      {"####.####", -1000.0f, "%-1000.0000"},  // the sign takes an integer position
      {"####.####", 0.015f, "   0.0150"},
  });
}

TEST(PictureFormat, WholeNumberFields) {
  expect_cases({
      {"##", 0.0f, " 0"},        {"###", 0.0f, "  0"},     {"##.", 0.0f, " 0."},
      {"##", 0.5f, " 1"},        {"###", 0.5f, "  1"},     {"##.", 0.5f, " 1."},
      {"##", 2.5f, " 3"},        {"###", 2.5f, "  3"},     {"##.", 2.5f, " 3."},
      {"##", 7.0f, " 7"},        {"###", 7.0f, "  7"},     {"##.", 7.0f, " 7."},
      {"##", 99.0f, "99"},       {"###", 99.0f, " 99"},    {"##.", 99.0f, "99."},
      {"##", 99.5f, "%100"},     {"###", 99.5f, "100"},    {"##.", 99.5f, "%100."},
      {"##", 198.0f, "%198"},    {"###", 198.0f, "198"},   {"##.", 198.0f, "%198."},
      {"##", 999.5f, "%1000"},   {"###", 999.5f, "%1000"}, {"##.", 999.5f, "%1000."},
      {"##", -3.25f, "-3"},      {"###", -3.25f, " -3"},   {"##.", -3.25f, "-3."},
      {"##", 0.49999997f, " 0"},
  });
}

// Pictures as the program writes them. Spaces outside the field are copied as they stand, and the
// field's own padding goes before the number. Example: "  ####.#### " with 146.52 gives two copied
// spaces plus one pad before 146.5200, and one space after it.
TEST(PictureFormat, ProgramPictures) {
  expect_cases({
      {"  ####.#### ", 146.5200042724609375f, "   146.5200 "},
      {"      ##", 2.0f, "       2"},
      {"      ####.#### ", 146.94f, "       146.9400 "},
      {"        ##", 1.0f, "         1"},
      {"         ###", 3.0f, "           3"},
      {"         ###", 198.0f, "         198"},
      {"      ####.####", 146.94f, "       146.9400"},
      {" ####.####", 147.36f, "  147.3600"},
      {"    ####.####", 0.015f, "       0.0150"},
      {"                     ##.", 7.0f, "                      7."},
  });
}

// The largest float is written with all 39 of its exact integer digits, not cut short. The
// smallest subnormal rounds to zero at four places. 0.00015f and 0.00025f are held slightly above
// their ties, so it is their held value that makes them round up.
TEST(PictureFormat, ExtremeValuesAreWrittenInFull) {
  expect_cases({
      {"####.####", std::numeric_limits<float>::max(),
       "%340282346638528859811704183484516925440.0000"},
      {"####.####", std::numeric_limits<float>::denorm_min(), "   0.0000"},
      {"####.####", 0.00015f, "   0.0002"},  // held as 0.000150000007...
      {"####.####", 0.00025f, "   0.0003"},  // held as 0.000250000011...
  });
}

// A field of 150 decimals holds the whole exact expansion: the smallest value has 149.
TEST(PictureFormat, OneHundredFiftyDecimalsHoldTheWholeExpansion) {
  // One integer position and 150 decimal positions.
  const std::string field = "#." + std::string(150, '#');
  const std::string smallest =  // 2^-149 exactly: 149 decimals
      "0." + std::string(44, '0') +
      "140129846432481707092372958328991613128026194187651577175706828388979108268586060148663818"
      "836212158203125";
  // A field one place longer than the expansion pads it with one zero; a field exactly as long
  // matches it. Dropping the last digit 5 turns the 2 before it into 3. -1 needs two integer
  // positions with its sign and overflows to the '%' form.
  expect_cases({
      {field, std::numeric_limits<float>::denorm_min(), smallest + "0"},
      {"#." + std::string(149, '#'), std::numeric_limits<float>::denorm_min(), smallest},
      // 148 places: the last digit 5 is a tie and goes up.
      {"#." + std::string(148, '#'), std::numeric_limits<float>::denorm_min(),
       smallest.substr(0, smallest.size() - 2) + "3"},
      {field, 0.5f, "0.5" + std::string(149, '0')},
      {field, -1.0f, "%-1." + std::string(150, '0')},
  });
  // 39 integer digits and 160 places: longer than any fixed buffer of 200.
  const std::optional<std::string> max =
      format_picture("#." + std::string(160, '#'), std::numeric_limits<float>::max());
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(*max, "%340282346638528859811704183484516925440." + std::string(160, '0'));
}

// The C library's rounding of the exact value to `decimals` places: to nearest, and at an
// exact tie (every digit after the kept ones a 5 and then zeros) away from zero, which for
// these positive values is upward.
std::string c_library_rounded(float value, int decimals) {
  // Room for 310 decimals at most (150 + 160), plus 39 integer digits and the point.
  std::vector<char> text(400);
  // Prints 160 more places than wanted, more than a float's longest expansion of 149 decimals.
  // This shows every digit past the kept ones.
  std::snprintf(text.data(), text.size(), "%.*f", decimals + 160, static_cast<double>(value));
  const std::string exact(text.data());
  // Index of the first dropped digit. Example: "0.03125000..." with 4 decimals gives index 6, the
  // '5'.
  const std::size_t beyond = exact.find('.') + 1 + static_cast<std::size_t>(decimals);
  // Only a 5 followed by nothing but zeros is a tie. 0.00015f has nonzero digits after its 5, so
  // ordinary rounding to nearest already takes it up.
  const bool tie =
      exact[beyond] == '5' && exact.find_first_not_of('0', beyond + 1) == std::string::npos;
  // The upward mode is set only for a tie, so the second snprintf rounds that tie away from zero.
  // The mode goes back to nearest straight after, so later calls and tests are not affected.
  if (tie) std::fesetround(FE_UPWARD);
  std::snprintf(text.data(), text.size(), "%.*f", decimals, static_cast<double>(value));
  std::fesetround(FE_TONEAREST);
  return text.data();
}

// Every exponent and a spread of significands against the C library's exact expansion.
TEST(PictureFormat, AgreesWithTheExactExpansionForEveryExponent) {
  // Every decimal width from none to 150, over each biased exponent of a finite positive float
  // (exponent 255 holds infinity and NaN, so the loop stops before it), with eight significands
  // including zero, the lowest bit, the top bit and all bits set.
  for (const int decimals : {0, 1, 4, 9, 40, 150}) {
    // Four integer positions; the point is added only when there are decimals.
    const std::string picture = "####" + (decimals > 0 ? "." + std::string(decimals, '#') : "");
    for (std::uint32_t biased = 0; biased < 255; ++biased) {
      for (const std::uint32_t significand :
           {0U, 1U, 0x400000U, 0x7fffffU, 0x2aaaaaU, 0x123457U, 0x555555U, 0x7ffffeU}) {
        // Builds the float from its fields with the sign bit clear. Biased 0 gives zero and the
        // subnormals; biased 127 with significand 0 gives 1.0.
        const auto value = std::bit_cast<float>((biased << 23) | significand);
        const std::string rounded = c_library_rounded(value, decimals);
        // The point's position is the number of integer digits. With 0 decimals there is no point,
        // and the whole length is used.
        const std::size_t integer_digits = std::min(rounded.find('.'), rounded.size());
        // Up to four digits are padded on the left to four positions; more digits get the '%' mark
        // and are written in full.
        const std::string expected =
            (integer_digits <= 4 ? std::string(4 - integer_digits, ' ') : "%") + rounded;
        const std::optional<std::string> text = format_picture(picture, value);
        ASSERT_TRUE(text.has_value());
        ASSERT_EQ(*text, expected) << "bits " << std::hex << std::bit_cast<std::uint32_t>(value)
                                   << " decimals " << std::dec << decimals;
      }
    }
  }
}

TEST(PictureFormat, NonFiniteValuesGiveNoText) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(format_picture("  ####.#### ", inf).has_value());
  EXPECT_FALSE(format_picture("  ####.#### ", -inf).has_value());
  EXPECT_FALSE(format_picture("##", std::numeric_limits<float>::quiet_NaN()).has_value());
}

TEST(PictureFormat, SingleRaisesIllegalFunctionCallOnlyForNonFinite) {
  // HeadlessConsole supplies a console with no screen; error_pending shows whether the call raised
  // an error. A finite value gives its text and no error, while infinity gives an empty string and
  // leaves an error pending.
  HeadlessConsole hc;
  EXPECT_EQ(picture_format_single(hc.console, "  ####.#### ", 1.5f), "     1.5000 ");
  EXPECT_FALSE(hc.console.error_pending());
  EXPECT_EQ(
      picture_format_single(hc.console, "  ####.#### ", std::numeric_limits<float>::infinity()),
      "");
  EXPECT_TRUE(hc.console.error_pending());
}

}  // namespace
}  // namespace imcalc
