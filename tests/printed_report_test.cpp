/*
 * Checks the printed page heading and the printed report on a headless console whose spooler keeps
 * each sent sheet as text lines. Report joins that console to a Calculator and reads back the
 * sheets with trailing spaces dropped. choose_rows first runs the IM search with an unbounded
 * window, then narrows the window so that a chosen number of products falls inside. The tests
 * check the sixteen heading lines, the column of the values' points, the error box for a
 * non-finite value, and how a second report flows across sheet boundaries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "calculator/im_search.h"
#include "platform/printer_page.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

const std::vector<std::string> heading_lines = {
    "",
    "",
    "     ** INPUT DATA (U//FOUO)",
    "",
    "     1) TRANSMIT FREQUENCY #1 (MHz) =       146.9400",
    "     2) TRANSMIT FREQUENCY #2 (MHz) =       147.3000",
    "     3) TRANSMIT FREQUENCY #3 (MHz) =       151.1000",
    "     4) TRANSMIT FREQUENCY #4 (MHz) =       155.5500",
    "     5) TRANSMIT FREQUENCY #5 (MHz) =         0.0000",
    "     6) UPLINK (RECEIVE) FREQUENCY (MHz) =  146.5000",
    "     7) SEARCH WINDOW BANDWIDTH (MHz) =       2.5000",
    "     8) HARMONIC ORDER =                      3.",
    "",
    "",
    " IM FREQ (MHz) =   M  x  T1 FREQ (MHz)  +/-  N  x  T2 FREQ (MHz)   ORDER (M+N)",
    "",
};

// The inputs the heading lines show: five transmitter frequencies with the fifth at zero, the
// uplink, the window and harmonic order 3.
SearchData sample_data() {
  SearchData data;
  data.transmitter_mhz = {146.94f, 147.3f, 151.1f, 155.55f, 0.0f};
  data.uplink_mhz = 146.5f;
  data.window_mhz = 2.5f;
  data.harmonic_order = 3;
  return data;
}

// Keeps only the IM frequency of each row the search gives, in the order they come.
class Collect : public RowSink {
 public:
  void begin_listing() override {}
  void take_row(const ResultRow& row) override { values.push_back(row.im_mhz); }
  void end_listing() override {}
  std::vector<float> values;
};

struct Report {
  HeadlessConsole h;
  Calculator calc{h.console};

  // The sample data with the window edges set so that exactly `rows` products fall inside.
  void choose_rows(int rows) {
    calc.data = sample_data();
    // A window wide enough that this first search lists every product.
    calc.data.window_low_mhz = 0;
    calc.data.window_high_mhz = 1e9f;
    Collect all;
    run_im_search(calc.data, all, h.console);
    // Once sorted, the window from values[i] to values[i+k-1] holds exactly k products when both
    // neighbours outside it are strictly different, so equal products cannot slip in at either
    // edge. Example: sorted 1, 2, 2, 3, 5 with rows 2 takes i 1, since 1 < 2 and 2 < 3, and the
    // window is [2, 2].
    std::sort(all.values.begin(), all.values.end());
    const auto k = static_cast<std::size_t>(rows);
    for (std::size_t i = 1; i + k < all.values.size(); ++i) {
      if (all.values[i - 1] < all.values[i] && all.values[i + k - 1] < all.values[i + k]) {
        calc.data.window_low_mhz = all.values[i];
        calc.data.window_high_mhz = all.values[i + k - 1];
        return;
      }
    }
    FAIL() << "no window holds exactly " << rows << " products";
  }

  std::vector<std::vector<std::string>> sheets() {
    std::vector<std::vector<std::string>> result;
    for (const auto& job : h.spooler.jobs) {
      std::vector<std::string> lines;
      for (std::string line : job.lines) {
        // An all-space line becomes empty: find_last_not_of gives npos, and npos + 1 wraps round
        // to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
      }
      result.push_back(lines);
    }
    return result;
  }
};

// first_line counts from 1, as printed lines do.
void expect_heading_at(const std::vector<std::string>& sheet, int first_line) {
  for (std::size_t i = 0; i < heading_lines.size(); ++i) {
    EXPECT_EQ(sheet.at(static_cast<std::size_t>(first_line - 1) + i), heading_lines[i])
        << "line " << first_line + static_cast<int>(i);
  }
}

// A result row is known by its shape after trimming: 74 characters, with the first point at index
// 6.
bool is_row(const std::string& line) {
  return line.size() == 74 && line.find('.') == 6;
}

TEST(PageHeading, SixteenLinesWithThePointInColumn48) {
  Report r;
  r.calc.data = sample_data();
  print_page_heading(r.calc);
  r.h.console.printer_print_text("next", true);
  r.h.printer_page.send_if_pending();
  const auto sheets = r.sheets();
  ASSERT_EQ(sheets.size(), 1u);
  expect_heading_at(sheets[0], 1);
  EXPECT_EQ(sheets[0][16], "next");
  for (int item = 5; item <= 12; ++item) EXPECT_EQ(sheets[0][item - 1][47], '.');
}

TEST(PageHeading, OrderNinetyNineFillsColumns46And47) {
  Report r;
  r.calc.data = sample_data();
  r.calc.data.harmonic_order = 99;
  print_page_heading(r.calc);
  r.h.printer_page.send_if_pending();
  EXPECT_EQ(r.sheets().at(0)[11], "     8) HARMONIC ORDER =                     99.");
}

TEST(PageHeading, AValueThatIsNotFiniteLeavesItsLineOpen) {
  Report r;
  r.calc.data = sample_data();
  r.calc.data.transmitter_mhz[1] = std::numeric_limits<float>::infinity();
  print_page_heading(r.calc);
  r.h.printer_page.send_if_pending();
  ASSERT_EQ(r.h.boxes.shown.size(), 1u);
  EXPECT_EQ(r.h.boxes.shown[0],
            "Unhandled Error #5|Line: 4020 (in main module)\nIllegal function call\nContinue?");
  const auto sheet = r.sheets().at(0);
  // Label 2, label 3 and value 3 run on together: 89 characters, broken at column 80.
  const std::string joined =
      "     2) TRANSMIT FREQUENCY #2 (MHz) =     3) TRANSMIT FREQUENCY #3 (MHz) =       151.1000";
  EXPECT_EQ(sheet[5], joined.substr(0, 74)) << "the line's last six columns are spaces";
  EXPECT_EQ(sheet[6], joined.substr(80));
  EXPECT_EQ(sheet[7], heading_lines[7]);
}

// Reports of 0, 1, 39, 40, 41 and 80 rows are golden transcripts (tests/transcripts/report/),
// compared whole through the dialogue: every line of every sheet, and when each is sent.
TEST(PrintedReport, ASecondReportGoesOnOnTheSameSheet) {
  Report r;
  // Two reports in a row, 39 rows and then 41, with no send between them.
  r.choose_rows(39);
  print_report(r.calc);
  r.choose_rows(41);
  print_report(r.calc);
  // Sends the last, part-filled sheet, as the program's end would.
  r.h.printer_page.send_if_pending();
  const auto sheets = r.sheets();
  ASSERT_EQ(sheets.size(), 3u);
  // The first report ends on line 57; the second's blank line and two heading lines follow,
  // and the line end on line 60 sends the sheet in the middle of the heading.
  EXPECT_EQ(sheets[0][56], "   <END>");
  EXPECT_EQ(sheets[0][57], "");
  EXPECT_EQ(sheets[0][58], "");
  EXPECT_EQ(sheets[0][59], "");
  for (std::size_t i = 2; i < heading_lines.size(); ++i)
    EXPECT_EQ(sheets[1][i - 2], heading_lines[i]);
  // Forty rows on lines 15 to 54, then the form feed part-way down the sheet.
  for (int line = 15; line <= 54; ++line) EXPECT_TRUE(is_row(sheets[1][line - 1])) << line;
  EXPECT_EQ(sheets[1][54], "");
  expect_heading_at(sheets[2], 2);
  EXPECT_TRUE(is_row(sheets[2][17]));
  EXPECT_EQ(sheets[2][18], "   <END>");
}

}  // namespace
}  // namespace imcalc
