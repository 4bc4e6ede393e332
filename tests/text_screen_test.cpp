/*
 * Checks TextScreen's cursor and layout rules on its grid of 25 rows and 80 columns: how print
 * wraps, holds or ends a line, how ending a line on row 24 or 25 scrolls, how fit decides whether
 * to start a new line, and how clear, colours and positions are bounded. Each test builds its own
 * TextScreen, so no state passes between them.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace imcalc {
namespace {

// Reads a row back through cell(), one character per column, counting from column 1; string index
// 74 is therefore column 75.
std::string row_text(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) {
    text += static_cast<char>(screen.cell(row, column).ch);
  }
  return text;
}

// held is true only for a cursor left at column 80 after a full row printed without end_line.
CursorState at(int row, int column, bool held = false) {
  return CursorState{row, column, held};
}

// The wrap from column 80 and the end_line together advance one row, not two: the cursor lands on
// row 2, column 1.
TEST(TextScreen, EightyCharactersWithEndLineTakeOneRow) {
  TextScreen screen;
  screen.print(std::string(80, 'a'), true);
  EXPECT_EQ(screen.cursor(), at(2, 1));
  screen.print("b", true);
  EXPECT_EQ(row_text(screen, 2).substr(0, 1), "b");
}

TEST(TextScreen, EightyCharactersWithoutEndLineHoldTheCursor) {
  TextScreen screen;
  screen.print(std::string(80, 'a'), false);
  EXPECT_EQ(screen.cursor(), at(1, 80, true));
  // An empty text without end_line keeps the hold; one with end_line ends that one line.
  screen.print("", false);
  EXPECT_EQ(screen.cursor(), at(1, 80, true));
  // A copy, so that both endings can be tried from the same held state.
  TextScreen ended = screen;
  ended.print("", true);
  EXPECT_EQ(ended.cursor(), at(2, 1));
  // The next non-empty text starts on the next row, never over column 80.
  screen.print("b", false);
  EXPECT_EQ(screen.cell(1, 80).ch, 'a');
  EXPECT_EQ(screen.cell(2, 1).ch, 'b');
  EXPECT_EQ(screen.cursor(), at(2, 2));
}

TEST(TextScreen, LongerTextWrapsToTheNextRow) {
  TextScreen screen;
  screen.locate(3, 75);
  screen.print("0123456789", false);
  // From column 75, "012345" fills columns 75 to 80 and "6789" wraps to row 4, leaving the cursor
  // at column 5.
  EXPECT_EQ(row_text(screen, 3).substr(74), "012345");
  EXPECT_EQ(row_text(screen, 4).substr(0, 4), "6789");
  EXPECT_EQ(screen.cursor(), at(4, 5));
}

TEST(TextScreen, EndingALineOnRow24Or25ScrollsRowsOneTo24Only) {
  for (int row : {24, 25}) {
    TextScreen screen;
    screen.set_colour(15, 1);
    screen.clear();
    screen.print("top", true);
    screen.locate(24, 1);
    screen.print("row24", false);
    screen.locate(25, 1);
    screen.print("row25", false);
    screen.locate(row, 10);
    // From either row the result matches: rows 1 to 24 move up one, row 24 is blanked in the
    // current background, and row 25 stays.
    screen.advance_line();
    EXPECT_EQ(screen.cursor(), at(24, 1)) << row;
    EXPECT_EQ(row_text(screen, 23).substr(0, 5), "row24") << row;
    EXPECT_EQ(row_text(screen, 24), std::string(80, ' ')) << row;
    EXPECT_EQ(row_text(screen, 25).substr(0, 5), "row25") << row;
    EXPECT_EQ(screen.cell(24, 1).bg, 1) << row;
    EXPECT_NE(row_text(screen, 1).substr(0, 3), "top") << row;
  }
}

TEST(TextScreen, ACharacterInColumn80OfRow25ScrollsAndGoesOnInRow24) {
  TextScreen screen;
  screen.locate(25, 79);
  screen.print("xyz", false);
  EXPECT_EQ(screen.cell(25, 79).ch, 'x');
  EXPECT_EQ(screen.cell(25, 80).ch, 'y');
  EXPECT_EQ(screen.cell(24, 1).ch, 'z');
  // Row 25 never scrolls itself, so the wrap goes on at row 24, column 1.
  EXPECT_EQ(screen.cursor(), at(24, 2));
}

TEST(TextScreen, FitEndsTheLineOnlyForATextThatWouldRunPastColumn80) {
  struct Case {
    int column;
    std::size_t length;
    bool held;
    CursorState after;
  };
  // Column 41 plus 40 characters ends at 41 + 40 - 1 = 80 and fits; 41 would end at 81, so the
  // line ends.
  const Case cases[] = {
      {1, 100, false, at(5, 1)},   // column 1: never moved
      {41, 40, false, at(5, 41)},  // ends in column 80: fits
      {41, 41, false, at(6, 1)},   // one past column 80
      {80, 1, false, at(5, 80)},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    screen.locate(5, c.column);
    screen.fit(c.length);
    EXPECT_EQ(screen.cursor(), c.after) << c.column << " " << c.length;
  }
  TextScreen held;
  held.locate(5, 1);
  held.print(std::string(80, 'a'), false);
  // A held cursor is left as it is.
  held.fit(10);
  EXPECT_EQ(held.cursor(), at(5, 80, true));
}

TEST(TextScreen, ClearFillsEveryRowInTheCurrentColours) {
  TextScreen screen;
  screen.print("abc", false);
  // Background 8 is kept as 8 % 8 = 0, as the Cell below shows.
  screen.set_colour(7, 8);  // only the background modulo 8 is kept
  screen.clear();
  EXPECT_EQ(screen.cursor(), at(1, 1));
  for (int row : {1, 25}) {
    EXPECT_EQ(screen.cell(row, 1), (Cell{' ', 7, 0}));
  }
  // Foreground goes to 31 and background to 15; positions run from row 1 to 25 and column 1 to 80.
  EXPECT_TRUE(TextScreen::colours_valid(31, 15));
  EXPECT_FALSE(TextScreen::colours_valid(32, 1));
  EXPECT_FALSE(TextScreen::colours_valid(15, 16));
  EXPECT_FALSE(TextScreen::position_valid(26, 1));
  EXPECT_FALSE(TextScreen::position_valid(1, 81));
  EXPECT_FALSE(TextScreen::position_valid(0, 1));
}

TEST(TextScreen, BellDrawsNothing) {
  TextScreen screen;
  // The bell takes no cell, so b lands in column 2.
  screen.print("a\ab", false);
  EXPECT_EQ(row_text(screen, 1).substr(0, 3), "ab ");
}

}  // namespace
}  // namespace imcalc
