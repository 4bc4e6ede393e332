#include <gtest/gtest.h>

#include "devices/gl_picture.h"
#include "devices/glut_window.h"

namespace imcalc {
namespace {

// The 640 x 400 picture in a window of each size: whole scales only, the shorter side decides,
// an odd pixel left over goes to the right and the bottom.
TEST(PicturePlace, LargestWholeScaleCentred) {
  struct Case {
    int window_width;
    int window_height;
    PicturePlace place;
  };
  const Case cases[] = {
      {640, 400, {1, 0, 0}},
      {1280, 800, {2, 0, 0}},
      {1300, 900, {2, 10, 50}},
      {1279, 800, {1, 319, 200}},   // a pixel short of scale 2
      {1920, 800, {2, 320, 0}},     // the height decides
      {1000, 1300, {1, 180, 450}},  // the width decides
      {1920, 1200, {3, 0, 0}},
      {641, 401, {1, 0, 0}},
      // Smaller than the picture: it starts at that side's edge.
      {320, 200, {1, 0, 0}},
      {320, 900, {1, 0, 250}},
      {0, 0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const PicturePlace place = place_picture(640, 400, c.window_width, c.window_height);
    EXPECT_EQ(place, c.place) << c.window_width << " x " << c.window_height << ": scale "
                              << place.scale << " at " << place.x << ", " << place.y;
  }
}

TEST(OpeningScale, FromXftDpiOrGdkScaleWithinTheScreen) {
  struct Case {
    const char* xft_dpi;
    const char* gdk_scale;
    int screen_width;
    int screen_height;
    int scale;
  };
  // 3840 x 2160 holds scale 5 at most.
  const Case cases[] = {
      {"", nullptr, 3840, 2160, 1},
      {"96", nullptr, 3840, 2160, 1},
      {"144", nullptr, 3840, 2160, 1},  // 1.5, rounded down
      {"191.9", nullptr, 3840, 2160, 1},
      {"192", nullptr, 3840, 2160, 2},
      {" 192.0\t", nullptr, 3840, 2160, 2},
      {"288", nullptr, 3840, 2160, 3},
      {"1e9", nullptr, 3840, 2160, 5},
      // Not a number of dots an inch: as if none were set.
      {"192dpi", nullptr, 3840, 2160, 1},
      {"-192", nullptr, 3840, 2160, 1},
      {"inf", nullptr, 3840, 2160, 1},
      {"nan", nullptr, 3840, 2160, 1},
      // GDK_SCALE, a whole number, stands over Xft.dpi; anything else leaves it to Xft.dpi.
      {"", "2", 3840, 2160, 2},
      {"288", "2", 3840, 2160, 2},
      {"192", "1", 3840, 2160, 1},
      {"192", "0", 3840, 2160, 2},
      {"192", "-2", 3840, 2160, 2},
      {"", "2.5", 3840, 2160, 1},
      {"", "2x", 3840, 2160, 1},
      {"192", "99999999999", 3840, 2160, 2},
      {"", "99", 3840, 2160, 5},
      // The screen bounds it, each side on its own.
      {"192", nullptr, 1024, 768, 1},
      {"288", nullptr, 1920, 1080, 2},
      {"288", nullptr, 1280, 2000, 2},
      {"192", "2", 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opening_scale(c.xft_dpi, c.gdk_scale, c.screen_width, c.screen_height), c.scale)
        << "Xft.dpi '" << c.xft_dpi << "', GDK_SCALE " << (c.gdk_scale ? c.gdk_scale : "unset")
        << ", screen " << c.screen_width << " x " << c.screen_height;
  }
}

}  // namespace
}  // namespace imcalc
