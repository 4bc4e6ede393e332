// Key press to echo, as a user sees it: an XTest key event sent to the display, then the
// window's pixels read with XGetImage until the echo shows. The cursor's pixel row of each
// cell is left out of the comparison, so its blink is not taken for an echo.
//
//   imcalc-key-echo WINDOW_ID [KEYS]     (the window waits at a text answer; default 20 keys)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// libXtst's one call that is needed, taken at run time so that the tool needs no headers.
using FakeKeyEvent = int (*)(Display*, unsigned int, Bool, unsigned long);

std::vector<unsigned long> grab(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    if (y % 16 == 14) continue;  // the cursor's row
    for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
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
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  auto fake_key = xtst != nullptr ? reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"))
                                  : nullptr;
  if (display == nullptr || fake_key == nullptr) {
    std::fprintf(stderr, "no display or no libXtst\n");
    return 2;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 2;
  const unsigned keycode = XKeysymToKeycode(display, XK_1);

  std::vector<double> ms;
  for (int i = 0; i < keys; ++i) {
    // Apart by an uneven time, so the presses fall at every point of the program's cycles.
    std::this_thread::sleep_for(std::chrono::milliseconds(120 + (i * 37) % 90));
    const std::vector<unsigned long> before = grab(display, window, attributes.width, attributes.height);
    fake_key(display, keycode, True, CurrentTime);
    fake_key(display, keycode, False, CurrentTime);
    XFlush(display);
    const Clock::time_point pressed = Clock::now();
    for (;;) {
      if (grab(display, window, attributes.width, attributes.height) != before) break;
      if (Clock::now() - pressed > std::chrono::seconds(2)) {
        std::fprintf(stderr, "no echo within 2 s\n");
        return 1;
      }
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("key to echo over %d keys: median %.1f ms, max %.1f ms (", keys,
              sorted[sorted.size() / 2], sorted.back());
  for (const double m : ms) std::printf(" %.1f", m);
  std::printf(" )\n");
  XCloseDisplay(display);
  return 0;
}
