#include "platform/printer_page.h"

#include <algorithm>

#include "platform/font_8x16.h"

namespace imcalc {

namespace {

constexpr std::uint8_t white = 255;
constexpr std::uint8_t black = 0;
constexpr std::uint8_t form_feed = 12;
constexpr int cell_width_px = 8;
constexpr int cell_height_px = 16;
constexpr std::string_view job_name = "Document";

}  // namespace

PrinterPage::PrinterPage(Clock& clock, Spooler& spooler, Doorbell* due_bell)
    : clock_(clock), spooler_(spooler), due_bell_(due_bell) {}

void PrinterPage::print_text(std::string_view text, bool end_line) {
  // Held for the whole print, any send it sets off included, so that the background
  // thread never sends or clears the page half drawn.
  std::unique_lock guard(lock_);
  if (!made_) make_page();
  // A print marks the page pending before it draws, also an empty one; a send that the
  // print sets off clears the mark, and whatever the print draws after it marks it again.
  pending_ = true;
  last_print_ms_ = clock_.now_ms();
  bool line_just_ended = false;
  for (char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte == form_feed) {
      send_locked();
      line_just_ended = false;
      continue;
    }
    draw(byte);
    line_just_ended = column_ == 1;
  }
  if (end_line && !line_just_ended) advance_line();
  publish_due_locked();
  guard.unlock();
  if (check_skipped_.exchange(false, std::memory_order_acq_rel) && due_bell_ != nullptr) {
    due_bell_->ring();
  }
}

bool PrinterPage::background_check() {
  std::unique_lock guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) {
    check_skipped_.store(true, std::memory_order_release);
    // The print may have ended between the try and the mark, and rung before it.
    guard.try_lock();
    if (!guard.owns_lock()) return false;
    check_skipped_.store(false, std::memory_order_release);
  }
  if (pending_ && clock_.now_ms() - last_print_ms_ >= idle_send_ms) {
    // Nothing in the background waits for room: the check looks again when there is some.
    if (!spooler_.has_room()) return false;
    send_locked();
    publish_due_locked();
  }
  return true;
}

std::optional<std::int64_t> PrinterPage::due_ms() const {
  const std::int64_t due = due_ms_.load(std::memory_order_acquire);
  if (due == no_due) return std::nullopt;
  return due;
}

void PrinterPage::send_if_pending() {
  std::lock_guard guard(lock_);
  if (pending_) send_locked();
  publish_due_locked();
}

void PrinterPage::publish_due_locked() {
  const std::int64_t due = pending_ ? last_print_ms_ + idle_send_ms : no_due;
  const std::int64_t before = due_ms_.exchange(due, std::memory_order_acq_rel);
  // A later time needs no ring: a sleeper woken at the earlier one looks again.
  if (due_bell_ != nullptr && due != no_due && (before == no_due || due < before)) {
    due_bell_->ring();
  }
}

void PrinterPage::make_page() {
  for (std::string& line : lines_) line.assign(page_columns, ' ');
  made_ = true;
}

namespace {

// One character in its cell of a sheet's image, over whatever the cell held.
void draw_cell(std::uint8_t* pixels, int line, int column, std::uint8_t ch) {
  const Glyph& glyph = glyph_8x16(ch);
  const int left_px = (column - 1) * cell_width_px;
  const int top_px = (line - 1) * cell_height_px;
  for (int row = 0; row < cell_height_px; ++row) {
    const unsigned bits = glyph[static_cast<std::size_t>(row)];
    std::uint8_t* out = pixels + static_cast<std::size_t>(top_px + row) * sheet_width_px + left_px;
    for (int x = 0; x < cell_width_px; ++x) {
      out[x] = (bits & (0x80u >> x)) != 0 ? black : white;
    }
  }
}

}  // namespace

void draw_sheet_image(std::span<const std::string> lines, std::vector<std::uint8_t>& pixels) {
  pixels.assign(static_cast<std::size_t>(sheet_width_px) * sheet_height_px, white);
  for (int line = 1; line <= page_lines && line <= static_cast<int>(lines.size()); ++line) {
    const std::string& text = lines[static_cast<std::size_t>(line - 1)];
    for (int column = 1; column <= page_columns && column <= static_cast<int>(text.size());
         ++column) {
      const auto ch = static_cast<std::uint8_t>(text[static_cast<std::size_t>(column - 1)]);
      // A cell never drawn holds a space, whose glyph is blank.
      if (ch != ' ') draw_cell(pixels.data(), line, column, ch);
    }
  }
}

void PrinterPage::draw(std::uint8_t ch) {
  lines_[static_cast<std::size_t>(line_ - 1)][static_cast<std::size_t>(column_ - 1)] =
      static_cast<char>(ch);
  pending_ = true;
  // The character that fills column 80 ends its line at once, whatever follows.
  if (++column_ > page_columns) advance_line();
}

void PrinterPage::advance_line() {
  column_ = 1;
  if (line_ == page_lines) {
    send_locked();
  } else {
    ++line_;
    pending_ = true;
  }
}

void PrinterPage::send_locked() {
  spooler_.send_sheet(Sheet{lines_}, job_name);
  clear_locked();
}

void PrinterPage::clear_locked() {
  for (std::string& line : lines_) line.assign(page_columns, ' ');
  line_ = 1;
  column_ = 1;
  pending_ = false;
}

}  // namespace imcalc
