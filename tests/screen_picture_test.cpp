/*
 * Checks how a ScreenPicture of text cells becomes RGB pixels: each cell is an 8 by 16 block drawn
 * from the 8x16 font in its foreground and background colours, and the cursor and blinking
 * characters depend on the picture's blink phase. The fixture fills every cell with a
 * white-on-blue space and renders the whole picture afresh on each pixel query, so a test changes
 * cells or flags and then reads pixels. The last test draws only the changes between two pictures
 * over an earlier drawing and compares the result with a whole drawing.
 */
#include "platform/screen_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/font_8x16.h"

namespace imcalc {
namespace {

class ScreenPictureTest : public ::testing::Test {
 protected:
  ScreenPictureTest() { picture.cells.fill(Cell{' ', 15, 1}); }

  // Re-renders the whole picture into rgb, three bytes per pixel in row order, and packs that
  // pixel's bytes as 0xRRGGBB; e.g. pixel (16, 16) starts at byte (16 * picture_width_px + 16) *
  // 3.
  std::uint32_t pixel(int x, int y) {
    rgb.assign(static_cast<std::size_t>(picture_width_px) * picture_height_px * 3, 0);
    render_picture(picture, rgb);
    const std::size_t at = (static_cast<std::size_t>(y) * picture_width_px + x) * 3;
    return std::uint32_t{rgb[at]} << 16 | std::uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
  }
  // Rows and columns count from 1, as TextScreen::index takes them.
  Cell& cell(int row, int column) { return picture.cells[TextScreen::index(row, column)]; }

  ScreenPicture picture;
  std::vector<std::uint8_t> rgb;
};

TEST_F(ScreenPictureTest, GlyphPixelsInTheirCellInItsColours) {
  // Row 2, column 3 starts at pixel x = (3 - 1) * 8 = 16, y = (2 - 1) * 16 = 16; colour 14 draws
  // as 0xFFFF55 and colour 4 as 0xAA0000.
  cell(2, 3) = Cell{'A', 14, 4};
  const Glyph& glyph = glyph_8x16('A');
  rgb.assign(static_cast<std::size_t>(picture_width_px) * picture_height_px * 3, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Each glyph byte is one pixel row, its top bit the leftmost pixel.
      const bool lit = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
      EXPECT_EQ(pixel(16 + x, 16 + y), lit ? 0xFFFF55u : 0xAA0000u) << x << "," << y;
    }
  }
  // The cells around keep their own colours.
  EXPECT_EQ(pixel(15, 16), 0x0000AAu);
  // (24, 31) is the next cell's first column on the glyph cell's last pixel row, and (16, 32) is
  // the first pixel row of the cell below.
  EXPECT_EQ(pixel(24, 31), 0x0000AAu);
  EXPECT_EQ(pixel(16, 32), 0x0000AAu);
}

TEST_F(ScreenPictureTest, PaletteAndBackgroundModuloEight) {
  for (int colour = 0; colour < 16; ++colour) {
    // Character 0xDB lights pixel (0, 0), so that pixel shows the foreground colour.
    cell(1, 1) = Cell{0xDB, static_cast<std::uint8_t>(colour), 0};
    EXPECT_EQ(pixel(0, 0), cga_palette[static_cast<std::size_t>(colour)]) << colour;
  }
  // Background 9 draws as background 1's blue, since 9 mod 8 = 1.
  cell(1, 1) = Cell{' ', 15, 9};
  EXPECT_EQ(pixel(0, 0), 0x0000AAu);
}

TEST_F(ScreenPictureTest, CursorIsPixelRowFourteenOfItsCellWhileShownAndOn) {
  cell(25, 80) = Cell{' ', 15, 1};
  picture.cursor_row = 25;
  picture.cursor_column = 80;
  // Column 80 and row 25 start at x = 632 and y = 384.
  const int x = 79 * 8;
  const int y = 24 * 16;
  picture.cursor_shown = true;
  // Only pixel row 14 of the cell is the white cursor line; rows 13 and 15 keep the background.
  for (int dx = 0; dx < 8; ++dx) EXPECT_EQ(pixel(x + dx, y + 14), 0xFFFFFFu);
  EXPECT_EQ(pixel(x, y + 13), 0x0000AAu);
  EXPECT_EQ(pixel(x, y + 15), 0x0000AAu);
  // The cursor needs both blink_on and cursor_shown; this test takes blink_on to start true.
  picture.blink_on = false;
  EXPECT_EQ(pixel(x, y + 14), 0x0000AAu);
  picture.blink_on = true;
  picture.cursor_shown = false;
  EXPECT_EQ(pixel(x, y + 14), 0x0000AAu);
}

TEST_F(ScreenPictureTest, BlinkingForegroundIsLeftOutInTheOffPhase) {
  // Adding 16 to the foreground marks the character as blinking: it is drawn white in the on phase
  // and left as background in the off phase.
  cell(1, 1) = Cell{0xDB, 15 + 16, 1};
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
  picture.blink_on = false;
  EXPECT_EQ(pixel(0, 0), 0x0000AAu);
}

// A free function, because each case's change is a captureless lambda turned into a plain function
// pointer, which cannot reach the fixture.
Cell& cell_at(ScreenPicture& picture, int row, int column) {
  return picture.cells[TextScreen::index(row, column)];
}

// Drawing only the changes over the last picture gives the same pixels as drawing it whole,
// and names exactly the rows that changed.
TEST_F(ScreenPictureTest, ChangesDrawnOverTheLastPictureMatchAWholeDrawing) {
  struct Case {
    const char* what;
    void (*change)(ScreenPicture&);
    int first;
    int last;  // 0: nothing changes
    // first_column 1 and last_column 0 are the defaults for the cases where nothing changes.
    int first_column = 1;
    int last_column = 0;
  };
  const Case cases[] = {
      {"nothing", [](ScreenPicture&) {}, 1, 0},
      {"a character", [](ScreenPicture& p) { cell_at(p, 4, 9).ch = 'x'; }, 4, 4, 9, 9},
      {"a colour", [](ScreenPicture& p) { cell_at(p, 25, 80).bg = 2; }, 25, 25, 80, 80},
      {"a scroll's two rows",
       [](ScreenPicture& p) {
         // Two changed cells far apart give a block that bounds both: rows 2 to 24, columns 1 to
         // 80.
         cell_at(p, 2, 1).ch = 'a';
         cell_at(p, 24, 80).ch = 'b';
       },
       2, 24, 1, 80},
      {"the blink with no cursor shown", [](ScreenPicture& p) { p.blink_on = false; }, 1, 0},
      {"the cursor's blink",
       [](ScreenPicture& p) {
         // For this case the before picture hides the cursor, so showing it at (7, 20) changes
         // that one cell.
         p.cursor_shown = true;
         p.cursor_row = 7;
       },
       7, 7, 20, 20},
      {"the cursor moved while off",
       [](ScreenPicture& p) {
         // With the blink off the cursor is drawn in neither picture, so moving it changes no
         // pixel.
         p.blink_on = false;
         p.cursor_column = 30;
       },
       1, 0},
      {"a blinking character's phase",
       [](ScreenPicture& p) {
         // Both the new character and its off phase fall in the one cell (12, 5).
         cell_at(p, 12, 5) = Cell{'B', 31, 1};
         p.blink_on = false;
       },
       12, 12, 5, 5},
  };
  for (const Case& c : cases) {
    ScreenPicture before;
    before.cells.fill(Cell{'.', 15, 1});
    before.cursor_row = 7;
    before.cursor_column = 20;
    if (c.first == 7) before.cursor_shown = false;
    std::vector<std::uint8_t> drawn(static_cast<std::size_t>(picture_width_px) * picture_height_px *
                                    3);
    render_picture(before, drawn);
    ScreenPicture after = before;
    c.change(after);
    // render_changes redraws onto drawn, which holds before's pixels, and returns the block of
    // cells it changed.
    const CellBlock block = render_changes(before, after, drawn);
    std::vector<std::uint8_t> whole(drawn.size());
    render_picture(after, whole);
    // The patched drawing must equal a fresh drawing of after, byte for byte.
    EXPECT_TRUE(drawn == whole) << c.what;
    if (c.last == 0) {
      EXPECT_TRUE(block.empty()) << c.what;
    } else {
      EXPECT_EQ(block.first_row, c.first) << c.what;
      EXPECT_EQ(block.last_row, c.last) << c.what;
      EXPECT_EQ(block.first_column, c.first_column) << c.what;
      EXPECT_EQ(block.last_column, c.last_column) << c.what;
    }
  }
}

}  // namespace
}  // namespace imcalc
