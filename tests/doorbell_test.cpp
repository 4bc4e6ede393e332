#include "platform/doorbell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

// Two threads pass a ball to and fro, each ringing the other's bell and waiting for its turn
// through the rule on the real clock, as the program's threads do. Each pass waits for the
// other thread's look that found it was not its turn, so that the ring comes while that thread
// is on its way from the look to its sleep: a ring that does not reach it there is a lost
// wake-up, and the game stalls. A watchdog ends a stall as a failure, ringing until both
// threads have stopped, rather than letting the test hang. A wait with a deadline sleeps
// another way than one without, so each is played; the deadline is far beyond the stall.
TEST(Doorbell, NoWakeUpIsLostBetweenTwoThreadsInPingPong) {
  constexpr std::int64_t play_ms = 2000;
  constexpr std::int64_t stall_ms = 2000;
  for (const bool with_deadline : {false, true}) {
    SCOPED_TRACE(with_deadline ? "waits with a far deadline" : "waits without a deadline");
    RealClock clock;
    Doorbell bells[2];
    // Whose turn it is: the player `passes % 2`.
    std::atomic<int> passes{0};
    // The count of passes at which each player last looked and found that it was not its turn.
    std::atomic<int> looked_in_vain_at[2] = {-1, -1};
    std::atomic<bool> over{false};
    std::atomic<int> playing{2};
    const auto play = [&](int me) {
      const auto my_turn = [&] {
        const int seen = passes;
        if (over || seen % 2 == me) return true;
        looked_in_vain_at[me] = seen;
        return false;
      };
      for (;;) {
        if (with_deadline) {
          wait_until(clock, bells[me], clock.now_ms() + 60'000, my_turn);
        } else {
          wait_until(clock, bells[me], my_turn);
        }
        if (over) break;
        // Spun, not slept, and not for long: an other player that is not running then misses
        // the gap this once.
        const int seen = passes;
        for (int spins = 0; looked_in_vain_at[1 - me] != seen && spins < 100'000; ++spins) {
        }
        ++passes;
        bells[1 - me].ring();
      }
      --playing;
    };
    std::thread players[] = {std::thread(play, 0), std::thread(play, 1)};

    // The game ends on a look that sees the ball move after play_ms; a stall that has begun by
    // then is watched to its end.
    const std::int64_t start_ms = clock.now_ms();
    int last_passes = 0;
    std::int64_t last_pass_ms = start_ms;
    bool stalled = false;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int now_passes = passes;
      const std::int64_t now_ms = clock.now_ms();
      if (now_passes != last_passes) {
        last_passes = now_passes;
        last_pass_ms = now_ms;
        if (now_ms - start_ms >= play_ms) break;
      } else if (now_ms - last_pass_ms >= stall_ms) {
        stalled = true;
        break;
      }
    }
    over = true;
    // Again and again: a ring that loses wake-ups may lose these too.
    while (playing != 0) {
      for (Doorbell& bell : bells) bell.ring();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& player : players) player.join();
    EXPECT_FALSE(stalled) << "after " << last_passes << " passes the ball stayed with player "
                          << last_passes % 2 << " for " << stall_ms
                          << " ms: the ring for it woke nobody";
  }
}

}  // namespace
}  // namespace imcalc
