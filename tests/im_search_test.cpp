#include "calculator/im_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/headless.h"

namespace imcalc {

bool operator==(const ResultRow& a, const ResultRow& b) {
  // Bitwise, so that a negative zero or a NaN could never pass for a listed value.
  return std::bit_cast<std::uint32_t>(a.im_mhz) == std::bit_cast<std::uint32_t>(b.im_mhz) &&
         a.multiplier_m == b.multiplier_m && a.first_mhz == b.first_mhz &&
         a.multiplier_n == b.multiplier_n && a.second_mhz == b.second_mhz;
}

void PrintTo(const ResultRow& row, std::ostream* out) {
  *out << "{" << static_cast<double>(row.im_mhz) << ", M " << row.multiplier_m << ", "
       << row.first_mhz << ", N " << row.multiplier_n << ", " << row.second_mhz << "}";
}

namespace {

// Records the order of the sink's calls and every row.
class RecordingSink : public RowSink {
 public:
  void begin_listing() override { calls.push_back('b'); }
  void take_row(const ResultRow& row) override {
    calls.push_back('r');
    rows.push_back(row);
  }
  void end_listing() override { calls.push_back('e'); }

  std::string calls;
  std::vector<ResultRow> rows;
};

SearchData make_data(std::array<float, 5> transmitters, float uplink, float bandwidth,
                     float order) {
  SearchData data;
  data.transmitter_mhz = transmitters;
  data.uplink_mhz = uplink;
  data.window_mhz = bandwidth;
  data.harmonic_order = order;
  update_window_edges(data);
  return data;
}

std::vector<ResultRow> search(const SearchData& data) {
  HeadlessConsole hc;
  RecordingSink sink;
  run_im_search(data, sink, hc.console);
  EXPECT_EQ(sink.calls.front(), 'b');
  EXPECT_EQ(sink.calls.back(), 'e');
  EXPECT_EQ(sink.calls.size(), sink.rows.size() + 2);
  return sink.rows;
}

ResultRow row(float im, float m, float first, float n, float second) {
  return ResultRow{im, m, first, n, second};
}

TEST(ImSearch, BothEdgesAreInside) {
  EXPECT_EQ(search(make_data({100, 49, 51, 0, 0}, 150, 2, 1)),
            (std::vector<ResultRow>{row(149, 1, 100, 1, 49), row(151, 1, 100, 1, 51)}));
}

TEST(ImSearch, SeparateBoundsAndZeroTransmitters) {
  EXPECT_EQ(search(make_data({100, 50, 0, 0, 0}, 150, 2, 1)),
            (std::vector<ResultRow>{row(150, 1, 100, 1, 50)}));

  // Order 3: M 0 / N 3 sum and difference, M 1 / N 1 sum, M 2 / N 1 difference, then the
  // harmonic 3 x 50 from pairs (2,3), (2,4), (2,5) for N 0, 1 and 2, and for M 3 / N 3 the
  // difference of pair (1,2) before those six again.
  std::vector<ResultRow> expected = {row(150, 0, 100, 3, 50), row(150, 0, 100, 3, 50),
                                     row(150, 1, 100, 1, 50), row(150, 2, 100, 1, 50)};
  for (float n : {0.0f, 1.0f, 2.0f}) expected.insert(expected.end(), 6, row(150, 3, 50, n, 0));
  expected.push_back(row(150, 3, 100, 3, 50));
  expected.insert(expected.end(), 6, row(150, 3, 50, 3, 0));
  ASSERT_EQ(expected.size(), 29u);
  EXPECT_EQ(search(make_data({100, 50, 0, 0, 0}, 150, 2, 3)), expected);
}

TEST(ImSearch, TransmitterWithAllPartnersZero) {
  std::vector<ResultRow> expected;
  for (float n : {0.0f, 1.0f}) {
    for (int pair = 0; pair < 4; ++pair) expected.insert(expected.end(), 2, row(150, 1, 150, n, 0));
  }
  EXPECT_EQ(search(make_data({150, 0, 0, 0, 0}, 150, 2, 1)), expected);
}

TEST(ImSearch, WindowReachingZeroListsEveryZeroProduct) {
  const std::vector<ResultRow> rows = search(make_data({100, 50, 0, 0, 0}, 1, 4, 1));
  ASSERT_EQ(rows.size(), 50u);
  std::vector<ResultRow> expected;
  // M 0, N 0: all twenty products.
  for (const auto& [first, second] : {std::pair{100.0f, 50.0f},
                                      {100, 0},
                                      {100, 0},
                                      {100, 0},
                                      {50, 0},
                                      {50, 0},
                                      {50, 0},
                                      {0, 0},
                                      {0, 0},
                                      {0, 0}}) {
    expected.insert(expected.end(), 2, row(0, 0, first, 0, second));
  }
  // M 0, N 1: the nine pairs whose second frequency is 0.
  for (const auto& [first, second] : {std::pair{100.0f, 0.0f},
                                      {100, 0},
                                      {100, 0},
                                      {50, 0},
                                      {50, 0},
                                      {50, 0},
                                      {0, 0},
                                      {0, 0},
                                      {0, 0}}) {
    expected.insert(expected.end(), 2, row(0, 0, first, 1, second));
  }
  // M 1 with N 0 and N 1: the three pairs of two zeros.
  for (float n : {0.0f, 1.0f}) expected.insert(expected.end(), 6, row(0, 1, 0, n, 0));
  EXPECT_EQ(rows, expected);
  for (const ResultRow& r : rows) EXPECT_FALSE(std::signbit(r.im_mhz));
}

TEST(ImSearch, EveryStepRoundedToSinglePrecision) {
  const float t1 = 146.94f;
  const float t2 = 147.24f;
  ASSERT_EQ(static_cast<double>(t1), 146.94000244140625);
  ASSERT_EQ(static_cast<double>(t2), 147.24000549316406);
  // A narrow window around each expected value, so that only the exact value can pass.
  const float d33 = 0.9000244140625f;
  std::vector<ResultRow> rows = search(make_data({t1, t2, 0, 0, 0}, d33, 0, 3));
  EXPECT_EQ(rows, (std::vector<ResultRow>{row(d33, 3, t1, 3, t2)}));

  const float d21 = 146.63999938964844f;
  ASSERT_EQ(static_cast<double>(d21), 146.63999938964844);
  rows = search(make_data({t1, t2, 0, 0, 0}, d21, 0, 3));
  EXPECT_EQ(rows, (std::vector<ResultRow>{row(d21, 2, t1, 1, t2)}));
}

TEST(ImSearch, OverflowGivesInfinityAndInfinityMinusInfinityIsNeverListed) {
  const float inf = std::numeric_limits<float>::infinity();
  const SearchData data = make_data({3e38f, 3e38f, 0, 0, 0}, 3e38f, 2e38f, 2);
  ASSERT_EQ(data.window_high_mhz, inf);
  // Rows of 2 x 3E38 and above, in order of formation; each pair (1,2) difference of equal
  // infinite terms is NaN and is skipped.
  const std::vector<ResultRow> rows = search(data);
  for (const ResultRow& r : rows) {
    EXPECT_FALSE(std::isnan(r.im_mhz));
    EXPECT_GE(r.im_mhz, data.window_low_mhz);
  }
  // M 2, N 2 pair (1,2): the sum is infinite, the difference infinity minus infinity.
  const ResultRow sum22 = row(inf, 2, 3e38f, 2, 3e38f);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), sum22), 1);
  // M 0, N 2: both products are 2 x 3E38, which overflows.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), row(inf, 0, 3e38f, 2, 3e38f)), 2);
  // M 1, N 1: 3E38 + 3E38 overflows; the difference 0 lies outside the window.
  EXPECT_EQ(rows.front(), row(3e38f, 0, 3e38f, 1, 3e38f));
}

TEST(ImSearch, NoProductInsideStillBeginsAndEnds) {
  HeadlessConsole hc;
  RecordingSink sink;
  run_im_search(make_data({146.94f, 147.36f, 0, 0, 0}, 5000, 1, 3), sink, hc.console);
  EXPECT_EQ(sink.calls, "be");
}

TEST(ImSearch, OrderNinetyNineEndsWithTheLastDifferenceOfPairFourFive) {
  // Every product is inside, so the rows are the products in order of formation.
  const std::vector<ResultRow> rows = search(make_data({1, 2, 3, 4, 5}, 5000, 10000, 99));
  ASSERT_EQ(rows.size(), 200000u);
  EXPECT_EQ(rows.front(), row(0, 0, 1, 0, 2));
  EXPECT_EQ(rows[rows.size() - 2], row(99 * 4 + 99 * 5, 99, 4, 99, 5));
  EXPECT_EQ(rows.back(), row(99, 99, 4, 99, 5));  // |396 - 495|
  EXPECT_EQ(rows.back().multiplier_m + rows.back().multiplier_n, 198.0f);
}

TEST(ImSearch, CloseRequestStopsBetweenTwoProducts) {
  HeadlessConsole hc;
  struct StopAfterFirstRow : RecordingSink {
    Requests* requests = nullptr;
    void take_row(const ResultRow& r) override {
      RecordingSink::take_row(r);
      requests->request_stop();
    }
  } stopping;
  stopping.requests = &hc.requests;
  EXPECT_THROW(run_im_search(make_data({1, 2, 3, 4, 5}, 5000, 10000, 99), stopping, hc.console),
               ProgramStop);
  EXPECT_EQ(stopping.calls, "br");
}

}  // namespace
}  // namespace imcalc
