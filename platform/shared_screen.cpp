#include "platform/shared_screen.h"

#include <algorithm>

namespace imcalc {

void SharedScreen::copy_locked(const TextScreen& screen, int begin, int end) {
  const auto& cells = screen.cells();
  // Row by row: the rows of the ring need not follow one another.
  for (int at = begin; at < end;) {
    const int row_end = std::min(end, (at / screen_columns + 1) * screen_columns);
    std::copy(cells.begin() + at, cells.begin() + row_end, cells_.begin() + place(at));
    at = row_end;
  }
  // Only the program thread writes, so the version needs no read-modify-write.
  version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void SharedScreen::publish(const TextScreen& screen, TextScreen::Span dirty) {
  if (dirty.begin >= dirty.end && dirty.scrolled == 0) return;
  const std::lock_guard lock(mutex_);
  top_ = (top_ + dirty.scrolled) % scroll_rows;
  copy_locked(screen, dirty.begin, dirty.end);
}

void SharedScreen::publish_whole(const TextScreen& screen) {
  const std::lock_guard lock(mutex_);
  top_ = 0;
  copy_locked(screen, 0, screen_rows * screen_columns);
}

void SharedScreen::set_cursor(CursorState cursor, bool shown) {
  cursor_row_.store(cursor.row, std::memory_order_relaxed);
  cursor_column_.store(cursor.column, std::memory_order_relaxed);
  cursor_shown_.store(shown, std::memory_order_relaxed);
}

std::uint64_t SharedScreen::read(ScreenCells& cells) const {
  const std::lock_guard lock(mutex_);
  // The ring from screen row 1, then row 25.
  const auto ring = cells_.begin();
  const auto split = ring + top_ * screen_columns;
  const auto area_end = ring + scroll_rows * screen_columns;
  auto out = std::copy(split, area_end, cells.begin());
  out = std::copy(ring, split, out);
  std::copy(area_end, cells_.end(), out);
  return version_.load(std::memory_order_relaxed);
}

Cell SharedScreen::cell(int row, int column) const {
  const std::lock_guard lock(mutex_);
  return cells_[static_cast<std::size_t>(place(TextScreen::index(row, column)))];
}

}  // namespace imcalc
