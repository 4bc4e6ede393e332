#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calculator/search_data.h"

namespace imcalc {
namespace {

constexpr float largest = std::numeric_limits<float>::max();
constexpr float smallest = std::numeric_limits<float>::denorm_min();  // 0x1p-149
constexpr float infinity = std::numeric_limits<float>::infinity();

// The edges written out, never computed here: a test that recomputed uplink - half would pass
// whatever the rounding. The subnormal cases come out otherwise when the half or a sum is
// formed in double and rounded once at the end.
TEST(WindowEdges, Cases) {
  struct Case {
    float uplink_mhz;
    float window_mhz;
    float low_mhz;
    float high_mhz;
  };
  const Case cases[] = {
      {146.94f, 0.03f, 146.925f, 146.955f},
      {147.0f, 0.03f, 0x1.25f852p+7f, 0x1.2607aep+7f},  // 146.985001, 147.014999
      {146.94f, 0.0f, 146.94f, 146.94f},                // the first uplink, no bandwidth yet
      {10.0f, 30.0f, -5.0f, 25.0f},                     // a negative low edge stays
      // Halving the smallest subnormal gives 0 (the tie goes to even): both edges stay put.
      {smallest, smallest, smallest, smallest},
      {1.0f, smallest, 1.0f, 1.0f},
      // Half of three smallest subnormals rounds up to two: the low edge goes below zero.
      {smallest, 3 * smallest, -smallest, 0x1.8p-148f},
      {largest, largest, 0x1.fffffep+126f, infinity},  // the high edge overflows
      {largest, 2.0f, largest, largest},               // but not when it rounds back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hexfloat << "uplink " << c.uplink_mhz << ", window " << c.window_mhz);
    SearchData data;
    data.uplink_mhz = c.uplink_mhz;
    data.window_mhz = c.window_mhz;
    update_window_edges(data);
    EXPECT_EQ(data.window_low_mhz, c.low_mhz);
    EXPECT_EQ(std::signbit(data.window_low_mhz), std::signbit(c.low_mhz));
    EXPECT_EQ(data.window_high_mhz, c.high_mhz);
    EXPECT_EQ(data.uplink_mhz, c.uplink_mhz);
    EXPECT_EQ(data.window_mhz, c.window_mhz);
  }
}

}  // namespace
}  // namespace imcalc
