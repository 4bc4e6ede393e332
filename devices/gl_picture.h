#pragma once

#include <cstdint>
#include <span>

namespace imcalc {

// A rectangle of a picture's pixels, columns x0 to before x1 and rows y0 to before y1, from
// the top left.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  // The smallest rectangle that holds both.
  PixelRect united(const PixelRect& other) const;
};

// Where a picture of width x height lies in a window: each of its pixels a square of scale x
// scale window pixels, its top left at x, y from the window's top left. The scale is the
// largest whole one that fits (a blurred or uneven letter is worse than a black margin), 1
// at least; the picture is centred. Along a side too short even for scale 1 it starts at the
// window's edge, so that the lines' beginnings and the top rows stay in view.
struct PicturePlace {
  int scale = 1;
  int x = 0;
  int y = 0;
  bool operator==(const PicturePlace&) const = default;
};
PicturePlace place_picture(int width, int height, int window_width, int window_height);

// An RGB picture drawn into a freeglut window, through one texture of the window's GL
// context: where place_picture puts it, and black around it. Main thread, with that window's
// context current.
class GlPicture {
 public:
  // Draws the whole window. `rgb`: width x height pixels of 3 bytes, rows from the top; only
  // the pixels in `fresh` are new since the last draw and handed to GL (all of them the
  // first time).
  void draw(std::span<const std::uint8_t> rgb, int width, int height, PixelRect fresh,
            int window_width, int window_height);
  // Draws only the part of the window that shows `fresh`, after handing those pixels to GL,
  // and puts just that part on the screen; the rest of the window stays as it is. False,
  // having done nothing, where GLX cannot show part of a window (then draw and swap the
  // whole).
  bool present(std::span<const std::uint8_t> rgb, int width, int height, PixelRect fresh,
               int window_width, int window_height);

 private:
  void upload(std::span<const std::uint8_t> rgb, int width, int height, PixelRect fresh);
  void draw_quad(int width, int height, int window_width, int window_height);

  unsigned texture_ = 0;
  int texture_width_ = 0;
  int texture_height_ = 0;
  // glXCopySubBufferMESA, once looked up; null where the extension is missing.
  bool copy_looked_up_ = false;
  void (*copy_sub_buffer_)() = nullptr;
};

}  // namespace imcalc
