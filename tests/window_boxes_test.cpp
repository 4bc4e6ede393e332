#include "devices/window_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace imcalc {
namespace {

// The box's size follows its longest line, its row of buttons and its caption, and a click
// lands on the button drawn there (the system test clicks Yes at 42 px left of the middle, 28 px
// up).
TEST(BoxLayout, SizeLinesAndButtons) {
  struct Case {
    BoxKind kind;
    std::string caption;
    std::string text;
    int width;
    int height;
    int buttons_y;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // Too little text: the least width; one line still makes a row of text.
      {BoxKind::ok, "", "", 200, 88, 48, {""}},
      {BoxKind::yes_no, "", "Stop?", 200, 88, 48, {"Stop?"}},
      // The caption in a title bar: 10 px a character and the bar's own buttons.
      {BoxKind::yes_no, "Unhandled Error #5", "Stop?", 308, 88, 48, {"Stop?"}},
      // 40 characters of 8 px and a margin each side; empty lines kept, a trailing one too.
      {BoxKind::yes_no,
       "",
       std::string(40, 'x') + "\n\nend\n",
       352,
       136,
       96,
       {std::string(40, 'x'), "", "end", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BoxLayout box = lay_out_box(c.kind, c.caption, c.text);
    EXPECT_EQ(box.width, c.width);
    EXPECT_EQ(box.height, c.height);
    EXPECT_EQ(box.buttons_y, c.buttons_y);
    EXPECT_EQ(box.lines, c.lines);
    const int middle = c.width / 2;
    const int row = c.height - 28;
    if (c.kind == BoxKind::ok) {
      ASSERT_EQ(box.buttons.size(), 1u);
      EXPECT_EQ(box.buttons[0].button, BoxButton::ok);
      EXPECT_EQ(box.button_at(middle, row), 0);
      EXPECT_EQ(box.button_at(middle - BoxLayout::button_width_px / 2 - 1, row), -1);
    } else {
      ASSERT_EQ(box.buttons.size(), 2u);
      EXPECT_EQ(box.buttons[0].button, BoxButton::yes);
      EXPECT_EQ(box.buttons[1].button, BoxButton::no);
      EXPECT_EQ(box.button_at(middle - 42, row), 0);
      EXPECT_EQ(box.button_at(middle + 42, row), 1);
      // The gap between them, and above and below the row.
      EXPECT_EQ(box.button_at(middle, row), -1);
      EXPECT_EQ(box.button_at(middle - 42, c.buttons_y - 1), -1);
      EXPECT_EQ(box.button_at(middle - 42, c.buttons_y + BoxLayout::button_height_px), -1);
    }
  }
}

// A stop of the program while its box waits must not leave the program thread waiting for a
// box that the end of the process will never let anyone answer.
TEST(WindowBoxes, StopEndsTheWaitUnanswered) {
  Requests requests;
  WindowBoxes boxes(requests);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    requests.request_stop();
  });
  EXPECT_EQ(boxes.show(BoxKind::yes_no, "Unhandled Error #5", "text"), BoxButton::no);
  stopper.join();
  EXPECT_EQ(boxes.show(BoxKind::ok, "Critical Error #16", "Out of memory"), BoxButton::ok);
  EXPECT_FALSE(boxes.showing());
}

}  // namespace
}  // namespace imcalc
