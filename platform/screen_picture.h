#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/text_screen.h"

namespace imcalc {

inline constexpr int cell_width_px = 8;
inline constexpr int cell_height_px = 16;
inline constexpr int picture_width_px = screen_columns * cell_width_px;
inline constexpr int picture_height_px = screen_rows * cell_height_px;
// The cursor is a line across its cell on this pixel row, counted from 0 at the cell's top.
inline constexpr int cursor_pixel_row = 14;

// The 16 colours of the CGA text palette, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> cga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// Colour 6 is the CGA's brown, not the dark yellow that the pattern of the others gives.
static_assert(cga_palette[6] == 0xAA5500);

// What one picture of the window shows.
struct ScreenPicture {
  ScreenCells cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_shown = false;
  // The phase of the blink: the cursor and blinking characters are drawn while it is on.
  bool blink_on = true;

  friend bool operator==(const ScreenPicture&, const ScreenPicture&) = default;
};

// Draws the picture as RGB bytes, picture_width_px x picture_height_px, rows from the top.
void render_picture(const ScreenPicture& picture, std::span<std::uint8_t> rgb);

// Sets pixel (x, y) of an RGB image `width_px` wide, rows from the top, to 0xRRGGBB.
inline void put_rgb_pixel(std::span<std::uint8_t> rgb, int width_px, int x, int y,
                          std::uint32_t colour) {
  const std::size_t at = (static_cast<std::size_t>(y) * width_px + x) * 3;
  rgb[at] = static_cast<std::uint8_t>(colour >> 16);
  rgb[at + 1] = static_cast<std::uint8_t>(colour >> 8);
  rgb[at + 2] = static_cast<std::uint8_t>(colour);
}

// The cells of rows first_row to last_row and columns first_column to last_column, 1-based;
// empty when nothing is in it.
struct CellBlock {
  int first_row = 1;
  int last_row = 0;
  int first_column = 1;
  int last_column = 0;
  bool empty() const { return last_row < first_row; }
};

// `rgb` holds `before` as render_picture drew it: draws anew only the cells whose pixels
// differ in `after` (a character, its colours, the cursor, the blink of a cursor or of a
// blinking character), and returns the smallest block of cells that holds them all.
CellBlock render_changes(const ScreenPicture& before, const ScreenPicture& after,
                         std::span<std::uint8_t> rgb);

}  // namespace imcalc
