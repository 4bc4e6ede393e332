// Compares a screenshot of the window (binary PPM) with the picture that the calculator's
// screen should give after the keys typed: the same calculator run headless on the same keys,
// never in a window, drawn cell by cell from the font and the palette. The picture lies at the
// window's top left; a larger window is black beyond it, a smaller one shows what fits. The
// cursor's line may be on or off in the screenshot. Exit 0 when they agree, 1 when not, 2 on
// bad input.
//
//   imcalc-picture-check SHOT.ppm [KEYS]     (in KEYS, \n stands for Enter, \b for Backspace)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "platform/screen_picture.h"
#include "tests/support/headless.h"

namespace {

bool read_ppm(const char* path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max_value = 0;
  if (!(in >> magic >> width >> height >> max_value) || magic != "P6" || max_value != 255) {
    return false;
  }
  in.get();
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
}

std::string unescape(const std::string& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\\' && i + 1 < keys.size() && (keys[i + 1] == 'n' || keys[i + 1] == 'b')) {
      out += keys[i + 1] == 'n' ? '\r' : '\b';
      ++i;
    } else {
      out += keys[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace imcalc;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: imcalc-picture-check SHOT.ppm [KEYS]\n";
    return 2;
  }
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> shot;
  if (!read_ppm(argv[1], width, height, shot)) {
    std::cerr << argv[1] << ": not a binary PPM\n";
    return 2;
  }

  HeadlessConsole headless;
  headless.type(argc == 3 ? unescape(argv[2]) : "");
  try {
    headless.console.run_program([&] { run_calculator(headless.console); });
  } catch (const OutOfKeys&) {
    // The program waits for the next key: the screen to compare with.
  }

  ScreenPicture expected;
  headless.shared_screen.read(expected);
  const bool cursor_shown = expected.cursor_shown;
  expected.cursor_shown = false;
  const std::size_t picture_bytes =
      static_cast<std::size_t>(picture_width_px) * picture_height_px * 3;
  std::vector<std::uint8_t> off(picture_bytes);
  render_picture(expected, off);
  expected.cursor_shown = cursor_shown;
  std::vector<std::uint8_t> on(picture_bytes);
  render_picture(expected, on);

  long wrong = 0;
  long lit = 0;
  int first_x = -1;
  int first_y = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
      bool right = false;
      if (x < picture_width_px && y < picture_height_px) {
        const std::size_t in_picture = (static_cast<std::size_t>(y) * picture_width_px + x) * 3;
        const auto same = [&](const std::vector<std::uint8_t>& picture) {
          return shot[at] == picture[in_picture] && shot[at + 1] == picture[in_picture + 1] &&
                 shot[at + 2] == picture[in_picture + 2];
        };
        if (off[in_picture] == 0xFF && off[in_picture + 1] == 0xFF && off[in_picture + 2] == 0xFF) {
          ++lit;
        }
        right = same(off) || same(on);
      } else {
        right = shot[at] == 0 && shot[at + 1] == 0 && shot[at + 2] == 0;
      }
      if (!right) {
        if (wrong++ == 0) {
          first_x = x;
          first_y = y;
        }
      }
    }
  }
  if (wrong != 0) {
    std::cout << wrong << " pixels differ, the first at x=" << first_x << " y=" << first_y << "\n";
    return 1;
  }
  std::cout << "picture agrees (" << lit << " white glyph pixels)\n";
  return 0;
}
