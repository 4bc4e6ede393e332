#include <gtest/gtest.h>

#include <limits>

#include "calculator/search_data.h"

namespace imcalc {
namespace {

SearchData with(float uplink_mhz, float window_mhz) {
  SearchData data;
  data.uplink_mhz = uplink_mhz;
  data.window_mhz = window_mhz;
  update_window_edges(data);
  return data;
}

TEST(WindowEdges, EachStepRoundedToSingle) {
  const SearchData data = with(146.94f, 0.03f);
  EXPECT_EQ(data.window_low_mhz, 146.925f);
  EXPECT_EQ(data.window_high_mhz, 146.955f);
  // The nearest singles, as shown with six decimals.
  EXPECT_NEAR(data.window_low_mhz, 146.925003, 5e-7);
  EXPECT_NEAR(data.window_high_mhz, 146.955002, 5e-7);
}

TEST(WindowEdges, NewBandwidthMovesBothEdgesAroundTheSameUplink) {
  SearchData data = with(146.94f, 0.03f);
  data.window_mhz = 0.05f;
  update_window_edges(data);
  EXPECT_EQ(data.uplink_mhz, 146.94f);
  EXPECT_EQ(data.window_low_mhz, 146.94f - 0.025f);
  EXPECT_EQ(data.window_high_mhz, 0.025f + 146.94f);
  EXPECT_LT(data.window_low_mhz, 146.925f);
  EXPECT_GT(data.window_high_mhz, 146.955f);
}

TEST(WindowEdges, FirstUplinkWithBandwidthStillZero) {
  const SearchData data = with(146.94f, 0.0f);
  EXPECT_EQ(data.window_low_mhz, 146.94f);
  EXPECT_EQ(data.window_high_mhz, 146.94f);
}

TEST(WindowEdges, WideBandwidthGivesNegativeLowEdge) {
  const SearchData data = with(10.0f, 30.0f);
  EXPECT_EQ(data.window_low_mhz, -5.0f);
  EXPECT_EQ(data.window_high_mhz, 25.0f);
}

TEST(WindowEdges, OverflowGivesInfiniteHighEdge) {
  const float largest = std::numeric_limits<float>::max();
  const SearchData data = with(largest, largest);
  EXPECT_EQ(data.window_high_mhz, std::numeric_limits<float>::infinity());
  EXPECT_EQ(data.window_low_mhz, largest - largest / 2);
}

}  // namespace
}  // namespace imcalc
