// The cursor's blink as a user sees it: the window's pixels read with XGetImage about every
// millisecond, and the time between two changes of the cursor's pixel row is one phase.
//
//   imcalc-blink-phases WINDOW_ID [PHASES]   (the window waits at a text answer; default 16)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> grab(Display* display, Window window, int width, int y0, int height) {
  XImage* image = XGetImage(display, window, 0, y0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<char> bytes;
  if (image == nullptr) return bytes;
  bytes.assign(image->data,
               image->data + static_cast<std::ptrdiff_t>(height) * image->bytes_per_line);
  XDestroyImage(image);
  return bytes;
}

// Looks until the pixels differ from `before`, for at most 2 s; the moment they did.
bool wait_for_change(Display* display, Window window, int width, int y0, int height,
                     std::vector<char>& before, Clock::time_point& at) {
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(2)) {
    std::vector<char> now = grab(display, window, width, y0, height);
    if (now != before) {
      at = Clock::now();
      before = std::move(now);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WINDOW_ID [PHASES]\n", argv[0]);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int phases = argc > 2 ? std::atoi(argv[2]) : 16;
  Display* display = XOpenDisplay(nullptr);
  XWindowAttributes attributes;
  if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) return 2;
  const int width = attributes.width;

  // The first change over the whole window finds the cursor's pixel row.
  std::vector<char> whole = grab(display, window, width, 0, attributes.height);
  const std::vector<char> first = whole;
  Clock::time_point at;
  if (!wait_for_change(display, window, width, 0, attributes.height, whole, at)) {
    std::fprintf(stderr, "nothing blinks\n");
    return 1;
  }
  std::size_t differs = 0;
  while (differs < whole.size() && whole[differs] == first[differs]) ++differs;
  const int row_y = static_cast<int>(differs / (whole.size() / attributes.height));

  std::vector<char> row = grab(display, window, width, row_y, 1);
  Clock::time_point last;
  if (!wait_for_change(display, window, width, row_y, 1, row, last)) return 1;
  std::vector<double> ms;
  for (int i = 0; i < phases; ++i) {
    if (!wait_for_change(display, window, width, row_y, 1, row, at)) {
      std::fprintf(stderr, "the blink stopped\n");
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(at - last).count());
    last = at;
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("blink over %d phases: median %.1f ms, min %.1f ms, max %.1f ms (", phases,
              sorted[sorted.size() / 2], sorted.front(), sorted.back());
  for (const double m : ms) std::printf(" %.1f", m);
  std::printf(" )\n");
  XCloseDisplay(display);
  return 0;
}
