#include "platform/shared_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace imcalc {
namespace {

TextScreen filled_with(char ch) {
  TextScreen screen;
  screen.set_colour(ch == 'A' ? 15 : 14, 1);
  screen.clear();
  for (int row = 1; row <= screen_rows; ++row) {
    screen.locate(row, 1);
    screen.print(std::string(screen_columns - (row == screen_rows ? 1 : 0), ch), false);
  }
  return screen;
}

// A reader beside a writer that swaps the whole screen back and forth must only ever see one
// screen or the other, its cursor with it, never a mixture.
TEST(SharedScreen, AWholeScreenChangeIsSeenInOneStep) {
  TextScreen a = filled_with('A');
  a.locate(1, 1);
  const TextScreen b = filled_with('B');
  SharedScreen shared;
  shared.publish_whole(a, false);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) shared.publish_whole(i % 2 == 0 ? b : a, i % 2 == 0);
    done.store(true);
  });
  int mixed = 0;
  int reads = 0;
  ScreenPicture picture;
  while (!done.load() || reads < 100) {
    shared.read(picture);
    ++reads;
    const Cell first = picture.cells[0];
    // The cursor of a screen comes with its cells: B's is where it printed to, and shown.
    const bool b_cursor = picture.cursor_shown && picture.cursor_row == b.cursor().row &&
                          picture.cursor_column == b.cursor().column;
    const bool a_cursor = !picture.cursor_shown && picture.cursor_row == a.cursor().row &&
                          picture.cursor_column == a.cursor().column;
    bool whole = (first.ch == 'B' && b_cursor) || (first.ch == 'A' && a_cursor);
    for (std::size_t i = 0; i < picture.cells.size() - 1 && whole; ++i) {
      whole = picture.cells[i] == first;
    }
    if (!whole) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

TEST(SharedScreen, PublishCopiesTheDirtyCellsAndMovesTheVersion) {
  TextScreen screen;
  SharedScreen shared;
  screen.print("AB", false);
  const std::uint64_t before = shared.version();
  Doorbell bell;
  EXPECT_TRUE(shared.ring_on_change_after(before, bell));
  shared.publish(screen, screen.take_changes(), false);
  EXPECT_NE(shared.version(), before);
  EXPECT_EQ(shared.cell(1, 1).ch, 'A');
  EXPECT_EQ(shared.cell(1, 2).ch, 'B');
  EXPECT_EQ(bell.rings(), 1u);
  // Nothing written, nothing changed.
  const std::uint64_t after = shared.version();
  shared.publish(screen, screen.take_changes(), false);
  EXPECT_EQ(shared.version(), after);
  // The cursor alone is a change; the bell rang only for the first change after the watch.
  shared.publish(screen, screen.take_changes(), true);
  EXPECT_NE(shared.version(), after);
  EXPECT_EQ(bell.rings(), 1u);
  // A watch for a version that has changed since has nothing to wait for.
  EXPECT_FALSE(shared.ring_on_change_after(after, bell));
}

// A watcher arming its watch just as the program thread publishes a change, raced many times:
// in every round either the watcher sees the new version or the publish sees the watch and
// rings. Both unseen would be a wake-up lost: the watcher sleeps through a change.
TEST(SharedScreen, AChangeRacingTheWatchIsNeverMissed) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer runs threads in an order of its own that cannot show the fault.
  constexpr int rounds = 20'000;
#else
  constexpr int rounds = 1'000'000;
#endif
  constexpr int spread = 200;
  SharedScreen shared;
  TextScreen screen;
  Doorbell bell;
  // Each thread counts its own crossings of the one barrier.
  struct Crossing {
    std::atomic<int> arrived{0};
  } line;
  const auto cross = [&line](int& crossings) {
    const int target = 2 * ++crossings;
    line.arrived.fetch_add(1);
    for (int spins = 0; line.arrived.load() < target; ++spins) {
      if (spins > 1000) std::this_thread::yield();
    }
  };
  std::thread program([&] {
    int crossings = 0;
    bool cursor = false;
    for (int round = 0; round < rounds; ++round) {
      cross(crossings);
      cross(crossings);
      cursor = !cursor;
      shared.publish(screen, screen.take_changes(), cursor);
      cross(crossings);
      cross(crossings);
      // A watch that the change did not meet is used up here, out of the race.
      cursor = !cursor;
      shared.publish(screen, screen.take_changes(), cursor);
    }
  });
  int crossings = 0;
  int lost = 0;
  for (int round = 0; round < rounds; ++round) {
    cross(crossings);
    const std::uint64_t version = shared.version();
    const std::uint64_t rings = bell.rings();
    cross(crossings);
    // The publish takes a while to reach its store of the version: the watch comes at a
    // spread of moments so as to meet it.
    for (int spin = 0; spin < round % spread; ++spin) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    const bool unchanged = shared.ring_on_change_after(version, bell);
    cross(crossings);
    if (unchanged && bell.rings() == rings) ++lost;
    cross(crossings);
  }
  program.join();
  EXPECT_EQ(lost, 0) << "wake-ups lost in " << rounds << " rounds";
}

// The copy follows the screen through prints, wraps, scrolls (from rows 24 and 25), clears and
// colour changes, published after any number of them: it always equals the screen.
TEST(SharedScreen, TheCopyEqualsTheScreenAfterEveryPublish) {
  TextScreen screen;
  SharedScreen shared;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 8) % bound;
  };
  ScreenPicture picture;
  for (int step = 0; step < 20000; ++step) {
    switch (next(10)) {
      case 0:
        screen.locate(static_cast<int>(next(25)) + 1, static_cast<int>(next(80)) + 1);
        break;
      case 1:
        if (next(20) == 0) screen.clear();
        break;
      case 2:
        screen.set_colour(static_cast<int>(next(32)), static_cast<int>(next(8)));
        break;
      default:
        screen.print(std::string(next(120), static_cast<char>('a' + next(26))), next(2) == 0);
        break;
    }
    if (next(4) == 0) {
      shared.publish(screen, screen.take_changes(), false);
      shared.read(picture);
      ASSERT_TRUE(picture.cells == screen.cells()) << "step " << step;
      ASSERT_EQ(shared.cell(24, 80), screen.cell(24, 80)) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace imcalc
