/*
 * Shows an RGB picture in a GL window through one kept texture. upload grows the texture when the
 * picture outgrows it and passes GL only the fresh rectangle. draw_quad maps the texture onto
 * whole-pixel squares where place_picture puts them. draw clears and redraws the whole window.
 * present redraws and copies only the fresh part to the screen through glXCopySubBufferMESA, and
 * does nothing until some upload has made the texture.
 */
#include "devices/gl_picture.h"

#include <GL/glew.h>
// GLEW first: it must come before any other GL header.
#include <GL/glx.h>

#include <algorithm>
#include <cstring>

namespace imcalc {

namespace {

// Only used when allocating: a size of 300 on older GL doubles 1, 2, … 256, 512 and returns 512; a
// size of 0 or less returns 1.
int texture_size(int size) {
  // Older GL wants power-of-two textures; the picture then fills only a corner of one.
  if (GLEW_VERSION_2_0 || GLEW_ARB_texture_non_power_of_two) return size;
  int power = 1;
  while (power < size) power *= 2;
  return power;
}

}  // namespace

PicturePlace place_picture(int width, int height, int window_width, int window_height) {
  PicturePlace place;
  if (width > 0 && height > 0) {
    // 320x200 in a 1000x700 window gives min(3, 3) = 3; in a 200-wide window the 0 becomes 1. A
    // zero width or height keeps scale 1 and skips the division.
    place.scale = std::max(1, std::min(window_width / width, window_height / height));
  }
  // 320 wide at scale 3 in 1000 gives (1000 - 960) / 2 = 20; a negative offset from too small a
  // window becomes 0.
  place.x = std::max(0, (window_width - width * place.scale) / 2);
  place.y = std::max(0, (window_height - height * place.scale) / 2);
  return place;
}

PixelRect PixelRect::united(const PixelRect& other) const {
  // An empty rectangle adds nothing, whatever its coordinates.
  if (empty()) return other;
  if (other.empty()) return *this;
  return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1),
          std::max(y1, other.y1)};
}

void GlPicture::upload(std::span<const std::uint8_t> rgb, int width, int height, PixelRect fresh) {
  // The texture only grows, never shrinks. Fresh storage holds undefined pixels, so the whole
  // picture is then marked fresh.
  if (texture_ == 0 || texture_width_ < width || texture_height_ < height) {
    if (texture_ == 0) glGenTextures(1, &texture_);
    texture_width_ = texture_size(width);
    texture_height_ = texture_size(height);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, texture_width_, texture_height_, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    fresh = {0, 0, width, height};
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Clamped to the picture, so a caller's rectangle cannot make GL read outside the rows of `rgb`.
  fresh = {std::max(fresh.x0, 0), std::max(fresh.y0, 0), std::min(fresh.x1, width),
           std::min(fresh.y1, height)};
  if (fresh.empty()) return;
  // Just the rectangle, read out of the whole picture's rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, fresh.x0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, fresh.y0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, fresh.x0, fresh.y0, fresh.x1 - fresh.x0, fresh.y1 - fresh.y0,
                  GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // Back to the defaults, so that later pixel transfers read packed data from their start.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

void GlPicture::draw_quad(int width, int height, int window_width, int window_height) {
  // Whole window pixels a picture pixel, so that GL_NEAREST gives each the same square (GL
  // counts rows from the bottom).
  const PicturePlace place = place_picture(width, height, window_width, window_height);
  // GL's y counts from the bottom: window 700 high, place.y 50, 200 rows at scale 3 gives 700 - 50
  // - 600 = 50.
  glViewport(place.x, window_height - place.y - height * place.scale, width * place.scale,
             height * place.scale);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top edge at y 0, so the texture's first row, the picture's top, is drawn at the top.
  glOrtho(0, 1, 1, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The part of the texture the picture fills, e.g. 300 of 512 gives about 0.586.
  const float u = static_cast<float>(width) / static_cast<float>(texture_width_);
  const float v = static_cast<float>(height) / static_cast<float>(texture_height_);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(u, 0);
  glVertex2f(1, 0);
  glTexCoord2f(u, v);
  glVertex2f(1, 1);
  glTexCoord2f(0, v);
  glVertex2f(0, 1);
  glEnd();
}

void GlPicture::draw(std::span<const std::uint8_t> rgb, int width, int height, PixelRect fresh,
                     int window_width, int window_height) {
  upload(rgb, width, height, fresh);
  // present may leave a scissor behind on failure paths only by its own code; disabled here so
  // glClear reaches the whole window.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, window_width, window_height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  draw_quad(width, height, window_width, window_height);
}

bool GlPicture::present(std::span<const std::uint8_t> rgb, int width, int height, PixelRect fresh,
                        int window_width, int window_height) {
  // Looked up once; a missing extension is remembered as null, so later calls return false at
  // once.
  if (!copy_looked_up_) {
    copy_looked_up_ = true;
    Display* display = glXGetCurrentDisplay();
    const char* extensions =
        display != nullptr ? glXQueryExtensionsString(display, DefaultScreen(display)) : nullptr;
    if (extensions != nullptr && std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr) {
      copy_sub_buffer_ =
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
    }
  }
  // Before any draw there is no texture, and a partial copy would show nothing drawn yet.
  if (copy_sub_buffer_ == nullptr || texture_ == 0) return false;
  upload(rgb, width, height, fresh);
  // The rectangle's window pixels, of those the window has.
  const PicturePlace place = place_picture(width, height, window_width, window_height);
  const int scale = place.scale;
  // At place.x 20 and scale 3, fresh columns 10 to 20 become window columns 50 to 80.
  const PixelRect shown{std::max(place.x + std::max(fresh.x0, 0) * scale, 0),
                        std::max(place.y + std::max(fresh.y0, 0) * scale, 0),
                        std::min(place.x + std::min(fresh.x1, width) * scale, window_width),
                        std::min(place.y + std::min(fresh.y1, height) * scale, window_height)};
  if (shown.empty()) return true;
  const int x = shown.x0;
  const int y = window_height - shown.y1;
  const int w = shown.x1 - shown.x0;
  const int h = shown.y1 - shown.y0;
  // The scissor keeps the back buffer outside the rectangle as the last full draw left it; only
  // the rectangle is then copied to the front.
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  draw_quad(width, height, window_width, window_height);
  glDisable(GL_SCISSOR_TEST);
  using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
  reinterpret_cast<CopySubBuffer>(copy_sub_buffer_)(glXGetCurrentDisplay(), glXGetCurrentDrawable(),
                                                    x, y, w, h);
  return true;
}

}  // namespace imcalc
