#include "devices/gl_picture.h"

#include <GL/glew.h>
// GLEW first: it must come before any other GL header.
#include <GL/glx.h>

#include <cstring>

namespace imcalc {

namespace {

int texture_size(int size) {
  // Older GL wants power-of-two textures; the picture then fills only a corner of one.
  if (GLEW_VERSION_2_0 || GLEW_ARB_texture_non_power_of_two) return size;
  int power = 1;
  while (power < size) power *= 2;
  return power;
}

}  // namespace

void GlPicture::draw(std::span<const std::uint8_t> rgb, int width, int height, int window_width,
                     int window_height) {
  draw_changed(rgb, width, height, 0, height, window_width, window_height);
}

void GlPicture::draw_changed(std::span<const std::uint8_t> rgb, int width, int height,
                             int first_row, int end_row, int window_width, int window_height) {
  glViewport(0, 0, window_width, window_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 1, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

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
    first_row = 0;
    end_row = height;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (first_row < end_row) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::size_t offset =
        static_cast<std::size_t>(first_row) * static_cast<std::size_t>(width) * 3;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, width, end_row - first_row, GL_RGB,
                    GL_UNSIGNED_BYTE, rgb.data() + offset);
  }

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

bool GlPicture::present_band(std::span<const std::uint8_t> rgb, int width, int height,
                             int first_row, int end_row, int window_width, int window_height) {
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
  if (copy_sub_buffer_ == nullptr || texture_ == 0 || first_row >= end_row) return false;
  // The window's rows that show the band, in GL's coordinates from the bottom; a row that
  // shows part of an unchanged picture row is drawn again, alike.
  const int top = first_row * window_height / height;
  const int bottom = (end_row * window_height + height - 1) / height;
  const int y = window_height - bottom;
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, y, window_width, bottom - top);
  draw_changed(rgb, width, height, first_row, end_row, window_width, window_height);
  glDisable(GL_SCISSOR_TEST);
  using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
  reinterpret_cast<CopySubBuffer>(copy_sub_buffer_)(glXGetCurrentDisplay(), glXGetCurrentDrawable(),
                                                    0, y, window_width, bottom - top);
  return true;
}

}  // namespace imcalc
