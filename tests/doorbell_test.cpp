#include "platform/doorbell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace imcalc {
namespace {

// A waiter notes the count before it looks at what it waits for: a ring that comes between
// that look and its sleep must not be missed, one before the note must not count, and a ring
// from another thread must wake it.
TEST(Doorbell, ARingAfterTheNoteIsNeverMissed) {
  Doorbell bell;
  const std::uint64_t seen = bell.rings();
  bell.ring();
  bell.wait(seen);  // returns at once: it rang after the note
  EXPECT_TRUE(bell.wait_ms(seen, 0));
  EXPECT_FALSE(bell.wait_ms(bell.rings(), 1)) << "no ring since this note";

  std::atomic<bool> woken{false};
  const std::uint64_t before = bell.rings();
  std::thread sleeper([&] {
    bell.wait(before);
    woken = true;
  });
  // However the two threads meet, the sleeper ends: a hang here is the fault.
  bell.ring();
  sleeper.join();
  EXPECT_TRUE(woken);
}

}  // namespace
}  // namespace imcalc
