// Key press to echo, as a user sees it: an XTest key event sent to the display, then the
// window's pixels read with XGetImage until the echo shows. The cursor's pixel row of each
// cell is left out of the comparison, so its blink is not taken for an echo.
//
//   imcalc-key-echo WINDOW_ID [KEYS]     (the window waits at a text answer; default 20 keys)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "xtest_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pixel rows y0 to y0 + height of the window as the server holds them, less each cell's
// cursor row. Compared as raw bytes: reading pixel by pixel would cost more than the echo.
std::vector<char> grab(Display* display, Window window, int width, int y0, int height) {
  XImage* image = XGetImage(display, window, 0, y0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<char> bytes;
  if (image == nullptr) return bytes;
  for (int y = 0; y < height; ++y) {
    if ((y0 + y) % 16 == 14) continue;
    const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
    bytes.insert(bytes.end(), row,
                 row + static_cast<std::ptrdiff_t>(width) * image->bits_per_pixel / 8);
  }
  XDestroyImage(image);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WINDOW_ID [KEYS]\n", argv[0]);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int keys = argc > 2 ? std::atoi(argv[2]) : 20;
  Display* display = XOpenDisplay(nullptr);
  XTestKeys xtest(display);
  if (!xtest.usable()) {
    std::fprintf(stderr, "no display or no libXtst\n");
    return 2;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 2;
  const unsigned keycode = XKeysymToKeycode(display, XK_1);

  // The first key is looked for over the whole window; the rest over the text row where it
  // showed and the row below (an echo may wrap), which keeps each look well under a
  // millisecond.
  std::vector<double> ms;
  long grabs = 0;
  int band_y = 0;
  int band_height = attributes.height;
  // Key 0 finds the row the echo shows on and is not counted: the first key after the start
  // also pays for Xlib's loading of the keyboard map. Its time is printed apart.
  double first_key_ms = 0;
  for (int i = 0; i <= keys; ++i) {
    // Apart by an uneven time, so the presses fall at every point of the program's cycles.
    std::this_thread::sleep_for(std::chrono::milliseconds(120 + (i * 37) % 90));
    const std::vector<char> before = grab(display, window, attributes.width, band_y, band_height);
    xtest.press(keycode);
    const Clock::time_point pressed = Clock::now();
    std::vector<char> now;
    for (;;) {
      ++grabs;
      now = grab(display, window, attributes.width, band_y, band_height);
      if (now != before) break;
      if (Clock::now() - pressed > std::chrono::seconds(2)) {
        std::fprintf(stderr, "no echo within 2 s\n");
        return 1;
      }
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    if (i > 0) ms.push_back(took);
    if (i == 0) {
      first_key_ms = took;
      // The text row of the first difference (rows of 15 kept pixel rows in the grab).
      const std::size_t row_bytes =
          before.size() / static_cast<std::size_t>(attributes.height / 16 * 15);
      std::size_t at = 0;
      while (at < now.size() && now[at] == before[at]) ++at;
      const int text_row = static_cast<int>(at / row_bytes) / 15;
      band_y = text_row * 16;
      band_height = std::min(32, attributes.height - band_y);
    }
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("key to echo over %d keys: median %.1f ms, max %.1f ms (", keys,
              sorted[sorted.size() / 2], sorted.back());
  for (const double m : ms) std::printf(" %.1f", m);
  std::printf(" )\n");
  std::printf("first key (not counted) %.1f ms; %ld looks at the window\n", first_key_ms, grabs);
  XCloseDisplay(display);
  return 0;
}
