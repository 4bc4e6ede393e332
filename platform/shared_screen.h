#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/doorbell.h"
#include "platform/screen_picture.h"
#include "platform/text_screen.h"

namespace imcalc {

// The screen as the window's refresh sees it, written by the program thread while the
// refresh reads it. Writes and reads take one short lock, so a refresh takes the whole screen
// at one moment, its cursor with it: never a torn cell, and a whole-screen change (an
// answer's redraw) is seen all at once or not at all. The lock is held only for a copy.
class SharedScreen {
 public:
  SharedScreen() = default;

  // Program thread: the cells that changed, the cursor and whether it shows.
  void publish(const TextScreen& screen, TextScreen::Changes dirty, bool cursor_shown);
  void publish_whole(const TextScreen& screen, bool cursor_shown);

  // Any thread. Changes whenever the cells or the cursor change, so a reader can skip an
  // unchanged screen.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  // The cells and the cursor at one moment into `picture` (its blink is left as it is);
  // returns the version they had then.
  std::uint64_t read(ScreenPicture& picture) const;
  Cell cell(int row, int column) const;
  // Any thread: the first change after `version` rings `bell`, once; false when the screen
  // has changed since already, so that there is no ring to wait for.
  bool ring_on_change_after(std::uint64_t version, Doorbell& bell);

 private:
  void copy_locked(const TextScreen& screen, int begin, int end);
  // Where a cell of the screen is kept: rows 1 to 24 as a ring, so a scroll moves no cells.
  int place(int index) const {
    const int row = index / screen_columns;
    if (row >= scroll_rows) return index;
    return (row + top_) % scroll_rows * screen_columns + index % screen_columns;
  }
  void changed_locked();
  void tell_watcher();

  mutable std::mutex mutex_;
  // Guarded by mutex_: the cells, the ring's row that holds screen row 1, and the cursor.
  ScreenCells cells_{};
  int top_ = 0;
  CursorState cursor_{};
  bool cursor_shown_ = false;
  // The watch is armed before the version is looked at, and the version moved before the
  // watch is looked at, each in a single total order (sequentially consistent): one side
  // always sees the other's store, so a change never slips past a watcher that goes to sleep.
  std::atomic<std::uint64_t> version_{0};
  std::atomic<Doorbell*> watcher_{nullptr};
};

}  // namespace imcalc
