/*
 * Keeps the copy of the program's text screen that the window reads. publish and publish_whole
 * copy changed cells into cells_ under mutex_, where rows 1 to 24 sit in a ring whose start top_
 * moves with each scroll instead of moving cells. Each publish bumps version_ and then, outside
 * the lock, rings the doorbell armed by ring_on_change_after, if one is armed. read unrolls the
 * ring back into screen order for a ScreenPicture and returns the version it copied, and cell
 * looks up one cell through the same mapping.
 */
#include "platform/shared_screen.h"

#include <algorithm>

namespace imcalc {

// begin and end are half-open cell indices in screen order, and a range may cross rows whose ring
// places are not adjacent, so each pass stops at the end of a row: begin 150 and end 250 copy 150
// to 160, then 160 to 240, then 240 to 250.
void SharedScreen::copy_locked(const TextScreen& screen, int begin, int end) {
  const auto& cells = screen.cells();
  // Row by row: the rows of the ring need not follow one another.
  for (int at = begin; at < end;) {
    const int row_end = std::min(end, (at / screen_columns + 1) * screen_columns);
    std::copy(cells.begin() + at, cells.begin() + row_end, cells_.begin() + place(at));
    at = row_end;
  }
}

// Called with mutex_ held, so the version that read returns always belongs to the cells it copied.
void SharedScreen::changed_locked() {
  // Only the program thread writes, so the version needs no read-modify-write.
  version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
}

// The plain load skips the exchange when no watch is armed; the exchange clears the watch, so one
// arming gets at most one ring, from whichever caller wins it.
void SharedScreen::tell_watcher() {
  if (watcher_.load(std::memory_order_seq_cst) == nullptr) return;
  if (Doorbell* bell = watcher_.exchange(nullptr, std::memory_order_seq_cst)) bell->ring();
}

// The watch is armed before the version is read, so a change that lands in between is either seen
// here or rings the bell; a false return means the caller must not sleep.
bool SharedScreen::ring_on_change_after(std::uint64_t version, Doorbell& bell) {
  watcher_.store(&bell, std::memory_order_seq_cst);
  return version_.load(std::memory_order_seq_cst) == version;
}

void SharedScreen::publish(const TextScreen& screen, TextScreen::Changes dirty, bool cursor_shown) {
  const bool cells_changed = dirty.begin < dirty.end || dirty.scrolled != 0;
  {
    const std::lock_guard lock(mutex_);
    const bool cursor_changed = screen.cursor() != cursor_ || cursor_shown != cursor_shown_;
    if (!cells_changed && !cursor_changed) return;
    // The dirty range is named in scrolled positions, so the ring's start moves before the copy:
    // top_ 23 with two scrolls becomes 1.
    top_ = (top_ + dirty.scrolled) % scroll_rows;
    copy_locked(screen, dirty.begin, dirty.end);
    cursor_ = screen.cursor();
    cursor_shown_ = cursor_shown;
    changed_locked();
  }
  tell_watcher();
}

// Resets the ring to start at screen row 1 and copies all 2,000 cells, bumping the version even
// when nothing differs.
void SharedScreen::publish_whole(const TextScreen& screen, bool cursor_shown) {
  {
    const std::lock_guard lock(mutex_);
    top_ = 0;
    copy_locked(screen, 0, screen_rows * screen_columns);
    cursor_ = screen.cursor();
    cursor_shown_ = cursor_shown;
    changed_locked();
  }
  tell_watcher();
}

std::uint64_t SharedScreen::read(ScreenPicture& picture) const {
  const std::lock_guard lock(mutex_);
  // The ring from screen row 1, then row 25.
  const auto ring = cells_.begin();
  // With top_ 3, ring rows 4 to 24 become screen rows 1 to 21 and ring rows 1 to 3 become rows 22
  // to 24; row 25 lies past the ring at its own place.
  const auto split = ring + top_ * screen_columns;
  const auto area_end = ring + scroll_rows * screen_columns;
  auto out = std::copy(split, area_end, picture.cells.begin());
  out = std::copy(ring, split, out);
  std::copy(area_end, cells_.end(), out);
  picture.cursor_row = cursor_.row;
  picture.cursor_column = cursor_.column;
  picture.cursor_shown = cursor_shown_;
  return version_.load(std::memory_order_relaxed);
}

// row and column are 1-based and unchecked, and they go through the same ring mapping as the
// writes.
Cell SharedScreen::cell(int row, int column) const {
  const std::lock_guard lock(mutex_);
  return cells_[static_cast<std::size_t>(place(TextScreen::index(row, column)))];
}

}  // namespace imcalc
