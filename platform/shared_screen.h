#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/text_screen.h"

namespace imcalc {

// The screen as the window's refresh sees it, written by the program thread while the
// refresh reads it. Writes and reads of the cells take one short lock, so a refresh takes the
// whole screen at one moment: never a torn cell, and a whole-screen change (an answer's
// redraw) is seen all at once or not at all. The lock is held only for a copy of the cells.
class SharedScreen {
 public:
  SharedScreen() = default;

  // Program thread.
  void publish(const TextScreen& screen, TextScreen::Span dirty);
  void publish_whole(const TextScreen& screen);
  void set_cursor(CursorState cursor, bool shown);

  // Any thread. Changes whenever the cells change, so a reader can skip an unchanged screen.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  // The whole screen at one moment; returns the version it had then.
  std::uint64_t read(ScreenCells& cells) const;
  Cell cell(int row, int column) const;
  int cursor_row() const { return cursor_row_.load(std::memory_order_relaxed); }
  int cursor_column() const { return cursor_column_.load(std::memory_order_relaxed); }
  bool cursor_shown() const { return cursor_shown_.load(std::memory_order_relaxed); }

 private:
  void copy_locked(const TextScreen& screen, int begin, int end);
  // Where a cell of the screen is kept: rows 1 to 24 as a ring, so a scroll moves no cells.
  int place(int index) const {
    const int row = index / screen_columns;
    if (row >= scroll_rows) return index;
    return (row + top_) % scroll_rows * screen_columns + index % screen_columns;
  }

  mutable std::mutex mutex_;
  // Guarded by mutex_: the cells, and the ring's row that holds screen row 1.
  ScreenCells cells_{};
  int top_ = 0;
  std::atomic<std::uint64_t> version_{0};
  std::atomic<int> cursor_row_{1};
  std::atomic<int> cursor_column_{1};
  std::atomic<bool> cursor_shown_{false};
};

}  // namespace imcalc
