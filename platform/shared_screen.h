#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/text_screen.h"

namespace imcalc {

// The screen as the window's refresh sees it, written by the program thread while the
// refresh reads it. Cells are atomics, so a refresh may show a screen half drawn but never
// reads a torn cell. A whole-screen change (an answer's redraw) is written to the page not
// shown and then shown in one step, so no refresh sees its intermediate state.
class SharedScreen {
 public:
  SharedScreen();

  // Program thread.
  void publish(const TextScreen& screen, TextScreen::Span dirty);
  void publish_whole(const TextScreen& screen);
  void set_cursor(CursorState cursor, bool shown);

  // Any thread.
  Cell cell(int row, int column) const;
  int cursor_row() const { return cursor_row_.load(std::memory_order_relaxed); }
  int cursor_column() const { return cursor_column_.load(std::memory_order_relaxed); }
  bool cursor_shown() const { return cursor_shown_.load(std::memory_order_relaxed); }

 private:
  static std::uint32_t pack(Cell cell) {
    return cell.ch | (std::uint32_t{cell.fg} << 8) | (std::uint32_t{cell.bg} << 16);
  }
  static Cell unpack(std::uint32_t bits) {
    return Cell{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits >> 16)};
  }

  using Page = std::array<std::atomic<std::uint32_t>, screen_rows * screen_columns>;
  std::array<Page, 2> pages_;
  std::atomic<int> shown_page_{0};
  std::atomic<int> cursor_row_{1};
  std::atomic<int> cursor_column_{1};
  std::atomic<bool> cursor_shown_{false};
};

}  // namespace imcalc
