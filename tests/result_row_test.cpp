#include "calculator/result_row.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/headless.h"

namespace imcalc {
namespace {

// Keeps each piece as it is printed, with its line end.
class RecordingPrinter : public LinePrinter {
 public:
  void print(std::string_view text, bool end_line, unsigned) override {
    pieces.emplace_back(text);
    end_lines.push_back(end_line);
  }
  std::string joined() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;
  std::vector<bool> end_lines;
};

std::string printed(const ResultRow& row) {
  HeadlessConsole hc;
  RecordingPrinter out;
  print_result_row(hc.console, row, out);
  EXPECT_EQ(out.pieces.size(), 6u);
  EXPECT_EQ(out.end_lines, (std::vector<bool>{false, false, false, false, false, true}));
  return out.joined();
}

TEST(ResultRow, WorkedExampleLinesUpWithTheHeader) {
  const float t1 = 146.94f;
  const float t2 = 147.36f;
  const float im = 2 * t1 - t2;
  const std::string text = printed({im, 2, t1, 1, t2});
  EXPECT_EQ(text, "   146.5200        2       146.9400          1       147.3600            3");
  ASSERT_EQ(text.size(), 74u);
  // The row puts the last digits of M, N and the order under the header's M, N and "("
  // (columns 20, 46 and 74), and its points in columns 7, 31 and 57.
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

// A piece that cannot be formatted raises its error in its own step, and the box names the
// line of that piece; an infinite M or N makes the order M + N infinite too.
TEST(ResultRow, TheErrorBoxNamesTheLineOfThePieceThatFailed) {
  const float inf = std::numeric_limits<float>::infinity();
  const float largest = std::numeric_limits<float>::max();
  struct Case {
    ResultRow row;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{inf, 1, 100, 1, 50}, {"3010"}},
      {{150, inf, 100, 1, 50}, {"3020", "3060"}},
      {{150, 1, inf, 1, 50}, {"3030"}},
      {{150, 1, 100, inf, 50}, {"3040", "3060"}},
      {{150, 1, 100, 1, inf}, {"3050"}},
      {{150, largest, 100, largest, 50}, {"3060"}},  // only M + N overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    HeadlessConsole hc;
    ConsolePrinter screen{hc.console, ConsolePrinter::Output::screen};
    print_result_row(hc.console, c.row, screen);
    std::vector<std::string> boxes;
    for (const std::string& line : c.lines) {
      boxes.push_back("Unhandled Error #5|Line: " + line +
                      " (in main module)\nIllegal function call\nContinue?");
    }
    EXPECT_EQ(hc.boxes.shown, boxes);
  }
}

TEST(ResultRow, InfiniteProductLosesItsFirstPieceAfterTheErrorBox) {
  HeadlessConsole hc;
  ConsolePrinter screen{hc.console, ConsolePrinter::Output::screen};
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
