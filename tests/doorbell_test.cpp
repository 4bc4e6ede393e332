#include "platform/doorbell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/real_clock.h"
#include "platform/virtual_clock.h"
#include "platform/wait_until.h"

namespace imcalc {
namespace {

// The waits of the rule, one case a line: whether `done` held and how much virtual time the
// wait let pass. The look that sees "not yet" is followed by the event's ring on the same
// thread, as if another thread had acted just after the look: the waiter must look again at
// once instead of sleeping through it.
TEST(WaitUntil, LooksAgainAtOnceAfterARingThatFollowedItsLook) {
  const struct {
    const char* what;
    // The look on which the event comes (0: never), and the deadline (none: no deadline).
    int event_at_look;
    std::optional<std::int64_t> deadline_ms;
    bool done;
    std::int64_t slept_ms;
    int looks;
  } cases[] = {
      {"done at the first look", 0, 100, true, 0, 1},
      {"a ring right after the look, no deadline", 1, std::nullopt, true, 0, 2},
      {"a ring right after the look, with a deadline", 1, 100, true, 0, 2},
      {"nothing comes: the deadline ends it", -1, 100, false, 100, 2},
      {"a deadline already past", -1, -5, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    Doorbell bell;
    bool happened = c.event_at_look == 0;
    int looks = 0;
    const auto look = [&] {
      const bool seen = happened;
      if (++looks == c.event_at_look) {
        happened = true;
        bell.ring();
      }
      return seen;
    };
    bool done = true;
    if (c.deadline_ms) {
      done = wait_until(clock, bell, *c.deadline_ms, look);
    } else {
      EXPECT_NO_THROW(wait_until(clock, bell, look)) << "it slept through the ring";
    }
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(clock.now_ms(), c.slept_ms);
    EXPECT_EQ(looks, c.looks);
  }
}

// Whether the thread `tid` of this process sleeps in the kernel (state S in its stat line).
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

// A ring must wake a thread that is really asleep on the bell, not only one that has yet to
// look: before each ring the sleeper is seen asleep by the kernel, and it must wake long before
// its own deadline would end the sleep.
TEST(Doorbell, ARingWakesAThreadAsleepOnIt) {
  constexpr int rounds = 100;
  constexpr std::int64_t deadline_after_ms = 2000;
  RealClock clock;
  Doorbell bell;
  std::atomic<pid_t> sleeper_tid{0};
  std::atomic<int> woken_rounds{0};
  std::atomic<bool> slept_through{false};
  std::thread sleeper([&] {
    sleeper_tid = gettid();
    for (int round = 1; round <= rounds; ++round) {
      const std::int64_t deadline_ms = clock.now_ms() + deadline_after_ms;
      wait_until(clock, bell, deadline_ms,
                 [&] { return bell.rings() >= static_cast<std::uint64_t>(round); });
      if (clock.now_ms() >= deadline_ms) slept_through = true;
      woken_rounds = round;
    }
  });
  while (sleeper_tid == 0) std::this_thread::yield();
  for (int round = 1; round <= rounds && !slept_through; ++round) {
    while (woken_rounds != round - 1 || !asleep(sleeper_tid)) std::this_thread::yield();
    bell.ring();
    while (woken_rounds != round) std::this_thread::yield();
  }
  // A failure ends the rounds early: the sleeper's last deadline still ends its waits.
  while (woken_rounds != rounds && slept_through) bell.ring();
  sleeper.join();
  EXPECT_FALSE(slept_through) << "a sleeper woke only at its deadline: the ring woke nobody";
}

}  // namespace
}  // namespace imcalc
