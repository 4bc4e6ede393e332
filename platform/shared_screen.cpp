#include "platform/shared_screen.h"

namespace imcalc {

SharedScreen::SharedScreen() {
  const std::uint32_t blank = pack(Cell{});
  for (auto& page : pages_) {
    for (auto& cell : page) cell.store(blank, std::memory_order_relaxed);
  }
}

void SharedScreen::publish(const TextScreen& screen, TextScreen::Span dirty) {
  Page& page = pages_[shown_page_.load(std::memory_order_relaxed)];
  const auto& cells = screen.cells();
  for (int i = dirty.begin; i < dirty.end; ++i) {
    page[i].store(pack(cells[i]), std::memory_order_relaxed);
  }
}

void SharedScreen::publish_whole(const TextScreen& screen) {
  const int hidden = 1 - shown_page_.load(std::memory_order_relaxed);
  Page& page = pages_[hidden];
  const auto& cells = screen.cells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    page[i].store(pack(cells[i]), std::memory_order_relaxed);
  }
  shown_page_.store(hidden, std::memory_order_release);
}

void SharedScreen::set_cursor(CursorState cursor, bool shown) {
  cursor_row_.store(cursor.row, std::memory_order_relaxed);
  cursor_column_.store(cursor.column, std::memory_order_relaxed);
  cursor_shown_.store(shown, std::memory_order_relaxed);
}

Cell SharedScreen::cell(int row, int column) const {
  const Page& page = pages_[shown_page_.load(std::memory_order_acquire)];
  return unpack(page[TextScreen::index(row, column)].load(std::memory_order_relaxed));
}

}  // namespace imcalc
