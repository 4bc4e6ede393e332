/*
 * Turns a screen picture of character cells into RGB pixels, one 8-wide cell at a time. look_of
 * gathers what a cell's pixels depend on, and render_cell paints that look. render_picture paints
 * every cell, while render_changes repaints only the cells whose look differs between two pictures
 * and returns the block that holds them.
 */
#include "platform/screen_picture.h"

#include <algorithm>

#include "platform/font_8x16.h"

namespace imcalc {

namespace {

// Everything a cell's pixels depend on.
struct CellLook {
  Cell cell;
  bool drawn = true;
  bool cursor = false;

  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The cursor is shown only in the blink's on phase, so the cursor, like blinking characters,
// disappears in the off phase.
CellLook look_of(const ScreenPicture& picture, int row, int column) {
  const Cell& cell = picture.cells[TextScreen::index(row, column)];
  // Foregrounds 16 to 31 blink: the character is left out in the blink's off phase.
  return CellLook{cell, cell.fg < 16 || picture.blink_on,
                  picture.cursor_shown && picture.blink_on && row == picture.cursor_row &&
                      column == picture.cursor_column};
}

void render_cell(const CellLook& look, int row, int column, std::span<std::uint8_t> rgb) {
  // The mask maps blinking foregrounds 16 to 31 onto palette entries 0 to 15, e.g. fg 20 draws in
  // colour 4.
  const std::uint32_t fg = cga_palette[look.cell.fg & 15];
  const std::uint32_t bg = cga_palette[look.cell.bg & 7];
  const Glyph& glyph = glyph_8x16(look.cell.ch);
  const int x0 = (column - 1) * cell_width_px;
  const int y0 = (row - 1) * cell_height_px;
  for (int y = 0; y < cell_height_px; ++y) {
    const unsigned bits = look.drawn ? glyph[static_cast<std::size_t>(y)] : 0u;
    const bool cursor_line = look.cursor && y == cursor_pixel_row;
    for (int x = 0; x < cell_width_px; ++x) {
      // Bit 7 of a glyph row is the leftmost pixel; the cursor line lights the whole row in the
      // foreground colour.
      const bool lit = cursor_line || ((bits >> (7 - x)) & 1u) != 0;
      put_rgb_pixel(rgb, picture_width_px, x0 + x, y0 + y, lit ? fg : bg);
    }
  }
}

}  // namespace

void render_picture(const ScreenPicture& picture, std::span<std::uint8_t> rgb) {
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      render_cell(look_of(picture, row, column), row, column, rgb);
    }
  }
}

CellBlock render_changes(const ScreenPicture& before, const ScreenPicture& after,
                         std::span<std::uint8_t> rgb) {
  // The block starts inverted, so that the first changed cell's column wins both min and max; with
  // no change it is returned as it starts.
  CellBlock changed{screen_rows + 1, 0, screen_columns + 1, 0};
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const CellLook look = look_of(after, row, column);
      if (look == look_of(before, row, column)) continue;
      render_cell(look, row, column, rgb);
      if (changed.empty()) changed.first_row = row;
      changed.last_row = row;
      changed.first_column = std::min(changed.first_column, column);
      changed.last_column = std::max(changed.last_column, column);
    }
  }
  return changed;
}

}  // namespace imcalc
