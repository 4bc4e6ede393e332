#include "calculator/result_row.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/headless.h"

namespace imcalc {
namespace {

// Keeps each piece as it is printed, with its line end and its step number.
class RecordingPrinter : public LinePrinter {
 public:
  void print(std::string_view text, bool end_line, unsigned line) override {
    pieces.emplace_back(text);
    line_ends.push_back(end_line);
    lines.push_back(line);
  }
  std::string joined() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;
  std::vector<bool> line_ends;
  std::vector<unsigned> lines;
};

std::string printed(const ResultRow& row) {
  HeadlessConsole hc;
  RecordingPrinter out;
  print_result_row(hc.console, row, out);
  EXPECT_EQ(out.pieces.size(), 6u);
  EXPECT_EQ(out.line_ends, (std::vector<bool>{false, false, false, false, false, true}));
  return out.joined();
}

TEST(ResultRow, WorkedExampleLinesUpWithTheHeader) {
  const float t1 = 146.94f;
  const float t2 = 147.36f;
  const float im = 2 * t1 - t2;
  const std::string text = printed({im, 2, t1, 1, t2});
  EXPECT_EQ(text, "   146.5200        2       146.9400          1       147.3600            3");
  ASSERT_EQ(text.size(), 74u);
  // Last digits of M, N and the order under M, N and "(" of the header; points in 7, 31, 57.
  EXPECT_EQ(column_header.size(), 79u);
  EXPECT_EQ(column_header[19], 'M');
  EXPECT_EQ(column_header[45], 'N');
  EXPECT_EQ(column_header[73], '(');
  for (std::size_t column : {7u, 31u, 57u}) EXPECT_EQ(text[column - 1], '.');
}

TEST(ResultRow, Cases) {
  struct Case {
    ResultRow row;
    std::string_view text;
  };
  const Case cases[] = {
      {{0, 0, 100, 0, 50},
       "     0.0000        0       100.0000          0        50.0000            0"},
      {{150, 3, 50, 0, 0},  // a harmonic: the order equals M
       "   150.0000        3        50.0000          0         0.0000            3"},
      {{891, 99, 4, 99, 5},
       "   891.0000       99         4.0000         99         5.0000          198"},
      {{14547.060546875f, 99, 146.94f, 0, 0},
       "  %14547.0605       99       146.9400          0         0.0000           99"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.row), c.text);
  EXPECT_EQ(cases[3].text.size(), 76u);  // the widened product moves the rest two columns
}

TEST(ResultRow, EachPieceHasItsOwnStepNumber) {
  HeadlessConsole hc;
  RecordingPrinter out;
  print_result_row(hc.console, {1, 1, 1, 0, 0}, out);
  for (std::size_t i = 1; i < out.lines.size(); ++i) EXPECT_LT(out.lines[i - 1], out.lines[i]);
}

TEST(ResultRow, InfiniteProductLosesItsFirstPieceAfterTheErrorBox) {
  HeadlessConsole hc;
  class ScreenPrinter : public LinePrinter {
   public:
    explicit ScreenPrinter(Console& console) : console_(console) {}
    void print(std::string_view text, bool end_line, unsigned line) override {
      console_.screen_print_text(text, end_line, line);
    }
    Console& console_;
  } screen{hc.console};
  const float inf = std::numeric_limits<float>::infinity();
  print_result_row(hc.console, {inf, 1, 100, 1, 50}, screen);
  ASSERT_EQ(hc.boxes.shown.size(), 1u);
  EXPECT_EQ(hc.boxes.shown[0],
            "Unhandled Error #5|Line: 3010 (in main module)\nIllegal function call\nContinue?");
  std::string first_row;
  for (int column = 1; column <= 80; ++column) {
    first_row += static_cast<char>(hc.console.screen().cell(1, column).ch);
  }
  // 62 characters: every later field 12 columns left of its place, and the line ended.
  EXPECT_EQ(first_row, std::string("       1") + "       100.0000 " + "         1" +
                           "        50.0000 " + "           2" + std::string(18, ' '));
  EXPECT_EQ(hc.console.screen().cursor(), (CursorState{2, 1, false}));
}

}  // namespace
}  // namespace imcalc
