#pragma once

#include <cstdint>
#include <span>

namespace imcalc {

// An RGB picture drawn over the whole of a freeglut window, through one texture of the
// window's GL context. Main thread, with that window's context current.
class GlPicture {
 public:
  // `rgb`: width x height pixels of 3 bytes, rows from the top.
  void draw(std::span<const std::uint8_t> rgb, int width, int height, int window_width,
            int window_height);
  // As draw, but of the picture only pixel rows first_row to before end_row are new since the
  // last draw: only they are handed to GL (all of them the first time).
  void draw_changed(std::span<const std::uint8_t> rgb, int width, int height, int first_row,
                    int end_row, int window_width, int window_height);
  // Draws only the window's band that shows pixel rows first_row to before end_row, after
  // handing them to GL, and puts just that band on the screen; the rest of the window stays
  // as it is. False, having done nothing, where GLX cannot show part of a window (then draw
  // and swap the whole).
  bool present_band(std::span<const std::uint8_t> rgb, int width, int height, int first_row,
                    int end_row, int window_width, int window_height);

 private:
  unsigned texture_ = 0;
  int texture_width_ = 0;
  int texture_height_ = 0;
  // glXCopySubBufferMESA, once looked up; null where the extension is missing.
  bool copy_looked_up_ = false;
  void (*copy_sub_buffer_)() = nullptr;
};

}  // namespace imcalc
