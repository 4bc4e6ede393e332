#include "devices/window_boxes.h"

#include <gtest/gtest.h>

#include <thread>

namespace imcalc {
namespace {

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
