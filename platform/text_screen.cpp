#include "platform/text_screen.h"

#include <algorithm>

namespace imcalc {

void TextScreen::set_colour(int fg, int bg) {
  fg_ = static_cast<std::uint8_t>(fg);
  bg_ = static_cast<std::uint8_t>(bg % 8);
}

void TextScreen::clear() {
  cells_.fill(Cell{' ', fg_, bg_});
  mark_dirty(0, screen_rows * screen_columns);
  cursor_ = CursorState{};
}

void TextScreen::locate(int row, int column) {
  cursor_ = CursorState{row, column, false};
}

void TextScreen::print(std::string_view text, bool end_line) {
  // A held line is ended by any text that is not empty, a text of bells too.
  if (cursor_.held && !text.empty()) {
    cursor_.held = false;
    advance_line();
  } else if (cursor_.held && end_line) {
    cursor_.held = false;
  }

  // The bell draws nothing and takes no cell, so it is left out of the layout.
  std::size_t last = text.size();
  while (last > 0 && text[last - 1] == '\a') --last;
  bool just_ended = false;
  std::size_t i = 0;
  while (i < last) {
    if (text[i] == '\a') {
      ++i;
      continue;
    }
    // A run of characters up to the next bell or the end of the row, written at once.
    std::size_t run = std::min(text.find('\a', i), last) - i;
    run = std::min(run, static_cast<std::size_t>(screen_columns - cursor_.column + 1));
    const int at = index(cursor_.row, cursor_.column);
    for (std::size_t k = 0; k < run; ++k) {
      cells_[static_cast<std::size_t>(at) + k] =
          Cell{static_cast<std::uint8_t>(text[i + k]), fg_, bg_};
    }
    mark_dirty(at, at + static_cast<int>(run));
    i += run;
    cursor_.column += static_cast<int>(run) - 1;
    just_ended = false;
    // The run's last character is handled as one character alone would be.
    if (cursor_.column < screen_columns) {
      ++cursor_.column;
    } else if (i < last || end_line) {
      advance_line();
      just_ended = true;
    } else {
      cursor_.held = true;
    }
  }
  if (end_line && !just_ended) advance_line();
}

void TextScreen::fit(std::size_t length) {
  if (!cursor_.held && cursor_.column != 1 &&
      cursor_.column + static_cast<int>(length) - 1 > screen_columns) {
    advance_line();
  }
}

void TextScreen::advance_line() {
  cursor_.column = 1;
  if (cursor_.row + 1 <= scroll_rows) {
    ++cursor_.row;
    return;
  }
  std::copy(cells_.begin() + screen_columns, cells_.begin() + scroll_rows * screen_columns,
            cells_.begin());
  std::fill(cells_.begin() + (scroll_rows - 1) * screen_columns,
            cells_.begin() + scroll_rows * screen_columns, Cell{' ', fg_, bg_});
  mark_scrolled();
  cursor_.row = scroll_rows;
}

void TextScreen::mark_scrolled() {
  constexpr int area = scroll_rows * screen_columns;
  ++changes_.scrolled;
  if (changes_.begin == changes_.end) {
    changes_.begin = area - screen_columns;
    changes_.end = area;
  } else if (changes_.end <= area) {
    // What was written moved up a row with the rest; the blanked row 24 is new.
    changes_.begin = std::max(0, changes_.begin - screen_columns);
    changes_.end = area;
  } else {
    // Row 25 does not scroll: rows 1 to 24 are named whole, row 25 as it was.
    changes_.begin = 0;
  }
}

void TextScreen::mark_dirty(int begin, int end) {
  if (changes_.begin == changes_.end) {
    changes_.begin = begin;
    changes_.end = end;
  } else {
    changes_.begin = std::min(changes_.begin, begin);
    changes_.end = std::max(changes_.end, end);
  }
}

TextScreen::Changes TextScreen::take_changes() {
  const Changes changes = changes_;
  changes_ = Changes{};
  return changes;
}

}  // namespace imcalc
