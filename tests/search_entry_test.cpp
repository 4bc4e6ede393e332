#include <gtest/gtest.h>

#include <cmath>

#include "calculator/calculator.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

struct EntryFixture : ::testing::Test {
  HeadlessConsole headless;
  Calculator calc{headless.console};
};

// The edges' arithmetic is tested in window_edges_test.cpp; here, that each entry updates them.
TEST_F(EntryFixture, UplinkAndBandwidthRecomputeBothEdges) {
  headless.type("146.94\r");
  ask_uplink(calc);
  EXPECT_EQ(calc.data.window_low_mhz, 146.94f);
  EXPECT_EQ(calc.data.window_high_mhz, 146.94f);

  headless.type("0.03\r");
  ask_bandwidth(calc);
  EXPECT_EQ(calc.data.window_low_mhz, 146.925f);
  EXPECT_EQ(calc.data.window_high_mhz, 146.955f);
  EXPECT_EQ(headless.beeper.tones, 0);
}

TEST_F(EntryFixture, RejectedUplinkLeavesTheEdgesAlone) {
  calc.data.uplink_mhz = 146.94f;
  calc.data.window_mhz = 0.03f;
  update_window_edges(calc.data);
  // The rejected 0 and -1 are held in the field while checked; only 147 moves the edges.
  headless.type("\r-1\r147\r");
  ask_uplink(calc);
  EXPECT_EQ(headless.beeper.tones, 2);
  EXPECT_EQ(calc.data.uplink_mhz, 147.0f);
  EXPECT_EQ(calc.data.window_low_mhz, 0x1.25f852p+7f);   // 146.985001
  EXPECT_EQ(calc.data.window_high_mhz, 0x1.2607aep+7f);  // 147.014999
}

TEST_F(EntryFixture, NegativeZeroCountsAsZeroForLaterTransmitters) {
  calc.data.transmitter_mhz = {146.94f, 0.0f, 0.0f, 0.0f, 0.0f};
  headless.type("-0.0\r");
  ask_transmitter(calc, 5);
  EXPECT_EQ(headless.beeper.tones, 0);
  EXPECT_TRUE(std::signbit(calc.data.transmitter_mhz[4]));
}

}  // namespace
}  // namespace imcalc
