// A beep after a rest, from its cause to its sound: an XTest Enter sent to the window, which
// waits at an answer that rejects it, then OpenAL Soft's wave-file output read until a sample
// of the tone shows. The output's period should be short (a few milliseconds), since a device
// writes a period at a time.
//
//   imcalc-beep-latency WINDOW_ID WAVE_FILE
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "xtest_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sample of sound that was not in the file before: a resumed wave writer writes on from
// byte 8 (OpenAL Soft 1.19), over what the file held, so only a change that is not silence
// counts.
bool new_sound(const std::string& before, const std::string& now) {
  for (std::size_t at = 8; at + 1 < now.size(); at += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, now.data() + at, sizeof sample);
    const bool changed = at + 1 >= before.size() || now.compare(at, 2, before, at, 2) != 0;
    if (sample != 0 && changed) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WINDOW_ID WAVE_FILE\n", argv[0]);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  XTestKeys xtest(display);
  if (!xtest.usable()) {
    std::fprintf(stderr, "no display or no libXtst\n");
    return 2;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const unsigned keycode = XKeysymToKeycode(display, XK_Return);
  const std::string before = contents(argv[2]);
  xtest.press(keycode);
  const Clock::time_point pressed = Clock::now();
  while (!new_sound(before, contents(argv[2]))) {
    if (Clock::now() - pressed > std::chrono::seconds(5)) {
      std::fprintf(stderr, "no sound within 5 s\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
  return 0;
}
