// Compares a screenshot of the window (binary PPM) with the picture that the calculator's
// screen should give after the keys typed: the same calculator run headless on the same keys,
// never in a window, drawn cell by cell from the font and the palette. Each pixel of the picture
// is a square of SCALE x SCALE in the screenshot, the picture's top left at X, Y, and all around
// it is black; a window smaller than the picture shows what fits. Without SCALE X Y, the
// picture is where a window of the screenshot's size puts it: at the largest whole scale that
// fits (1 at least), centred, and along a side too short for it from that side's start. The
// cursor's line may be on or off in the screenshot. Exit 0 when they agree, 1 when not, 2 on
// bad input.
//
//   imcalc-picture-check SHOT.ppm [KEYS [SCALE X Y]]
//
// In KEYS, \n stands for Enter, \b for Backspace.
#include <algorithm>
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

bool read_number(const char* text, int least, int& number) {
  try {
    std::size_t used = 0;
    number = std::stoi(text, &used);
    return used == std::string(text).size() && number >= least;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace imcalc;
  if (argc != 2 && argc != 3 && argc != 6) {
    std::cerr << "usage: imcalc-picture-check SHOT.ppm [KEYS [SCALE X Y]]\n";
    return 2;
  }
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> shot;
  if (!read_ppm(argv[1], width, height, shot)) {
    std::cerr << argv[1] << ": not a binary PPM\n";
    return 2;
  }
  int scale = std::max(1, std::min(width / picture_width_px, height / picture_height_px));
  int left = std::max(0, (width - picture_width_px * scale) / 2);
  int top = std::max(0, (height - picture_height_px * scale) / 2);
  if (argc == 6 && !(read_number(argv[3], 1, scale) && read_number(argv[4], 0, left) &&
                     read_number(argv[5], 0, top))) {
    std::cerr << "SCALE must be a whole number from 1, X and Y from 0\n";
    return 2;
  }

  HeadlessConsole headless;
  headless.type(argc >= 3 ? unescape(argv[2]) : "");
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
      const int picture_x = x - left;
      const int picture_y = y - top;
      if (picture_x >= 0 && picture_x < picture_width_px * scale && picture_y >= 0 &&
          picture_y < picture_height_px * scale) {
        const std::size_t in_picture =
            (static_cast<std::size_t>(picture_y / scale) * picture_width_px + picture_x / scale) *
            3;
        const auto same = [&](const std::vector<std::uint8_t>& picture) {
          return shot[at] == picture[in_picture] && shot[at + 1] == picture[in_picture + 1] &&
                 shot[at + 2] == picture[in_picture + 2];
        };
        if (off[in_picture] == 0xFF && off[in_picture + 1] == 0xFF && off[in_picture + 2] == 0xFF &&
            picture_x % scale == 0 && picture_y % scale == 0) {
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
    std::cout << wrong << " pixels differ from the picture at scale " << scale << " from x=" << left
              << " y=" << top << ", the first at x=" << first_x << " y=" << first_y << "\n";
    return 1;
  }
  std::cout << "picture agrees at scale " << scale << " from x=" << left << " y=" << top << " ("
            << lit << " white glyph pixels)\n";
  return 0;
}
