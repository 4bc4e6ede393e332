#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace imcalc {

// One character cell: the byte shown (code page 437) and its colour pair.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // 0 to 31; 16 to 31 are 0 to 15 blinking
  std::uint8_t bg = 0;  // 0 to 7

  friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
// Rows 1 to 24 scroll; row 25 lies below the scrolling area.
inline constexpr int scroll_rows = 24;

using ScreenCells = std::array<Cell, screen_rows * screen_columns>;

// Where the next character goes. `held` is set when a character filled column 80 and the
// line has not been ended yet.
struct CursorState {
  int row = 1;
  int column = 1;
  bool held = false;

  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// The 80 x 25 text screen as the program sees it: pure state, no threads, no time.
// Callers validate colours and positions; every operation here succeeds.
class TextScreen {
 public:
  TextScreen() { cells_.fill(Cell{' ', fg_, bg_}); }

  static bool colours_valid(int fg, int bg) { return fg >= 0 && fg <= 31 && bg >= 0 && bg <= 15; }
  static bool position_valid(int row, int column) {
    return row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns;
  }

  // Only the background's value modulo 8 is kept.
  void set_colour(int fg, int bg);
  void clear();
  void locate(int row, int column);
  // Prints the text at the cursor, wrapping after column 80; bytes of value 7 draw nothing.
  void print(std::string_view text, bool end_line);
  // Ends the line first when a text of `length` would run past column 80.
  void fit(std::size_t length);
  void advance_line();

  const ScreenCells& cells() const { return cells_; }
  void set_cells(const ScreenCells& cells) { cells_ = cells; }
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  CursorState cursor() const { return cursor_; }
  void set_cursor(CursorState cursor) { cursor_ = cursor; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  // What changed since the last call: rows 1 to 24 scrolled up `scrolled` times, then the
  // cells in the half-open range of cell indices were written (in the scrolled positions).
  // A scroll names the rows it blanked, so a copy kept up to date needs no more than them.
  struct Span {
    int begin = 0;
    int end = 0;
    int scrolled = 0;
  };
  Span take_dirty();

  static constexpr int index(int row, int column) {
    return (row - 1) * screen_columns + column - 1;
  }

 private:
  void mark_dirty(int begin, int end);
  void mark_scrolled();

  ScreenCells cells_{};
  CursorState cursor_{};
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  Span dirty_{0, screen_rows* screen_columns, 0};
};

}  // namespace imcalc
