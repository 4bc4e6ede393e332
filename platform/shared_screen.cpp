#include "platform/shared_screen.h"

#include <algorithm>

namespace imcalc {

void SharedScreen::copy_locked(const TextScreen& screen, int begin, int end) {
  const auto& cells = screen.cells();
  std::copy(cells.begin() + begin, cells.begin() + end, cells_.begin() + begin);
  // Only the program thread writes, so the version needs no read-modify-write.
  version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void SharedScreen::publish(const TextScreen& screen, TextScreen::Span dirty) {
  if (dirty.begin >= dirty.end) return;
  const std::lock_guard lock(mutex_);
  copy_locked(screen, dirty.begin, dirty.end);
}

void SharedScreen::publish_whole(const TextScreen& screen) {
  const std::lock_guard lock(mutex_);
  copy_locked(screen, 0, screen_rows * screen_columns);
}

void SharedScreen::set_cursor(CursorState cursor, bool shown) {
  cursor_row_.store(cursor.row, std::memory_order_relaxed);
  cursor_column_.store(cursor.column, std::memory_order_relaxed);
  cursor_shown_.store(shown, std::memory_order_relaxed);
}

std::uint64_t SharedScreen::read(ScreenCells& cells) const {
  const std::lock_guard lock(mutex_);
  cells = cells_;
  return version_.load(std::memory_order_relaxed);
}

Cell SharedScreen::cell(int row, int column) const {
  const std::lock_guard lock(mutex_);
  return cells_[TextScreen::index(row, column)];
}

}  // namespace imcalc
