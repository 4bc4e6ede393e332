/*
 * Drives the Housekeeping pass against a headless console, clock and spooler, with a beeper that
 * counts closes, a flag for the program thread having stopped, and a refresh callback that counts
 * its calls. Each test calls pass() directly, then reads those counters, the spooler's jobs and
 * the request flags; an orderly end leaves pass() by a thrown ProcessExit.
 */
#include "platform/housekeeping.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/headless.h"

namespace imcalc {
namespace {

// Counts close calls, so the orderly end can be checked to close the sound device exactly once.
class ClosingBeeper : public CountingBeeper {
 public:
  void close() override { ++closes; }
  int closes = 0;
};

struct HousekeepingTest : ::testing::Test {
  HeadlessConsole headless;
  ClosingBeeper beeper;
  std::atomic<bool> program_stopped{false};
  int refreshes = 0;
  // Declared after every part it is handed, so those parts are built before it and destroyed after
  // it.
  Housekeeping housekeeping{Housekeeping::Parts{headless.console, headless.requests, headless.clock,
                                                beeper, headless.process_end, program_stopped,
                                                [this] { ++refreshes; }}};
};

TEST_F(HousekeepingTest, RefreshesExceptDuringThePauseHold) {
  housekeeping.pass();
  EXPECT_EQ(refreshes, 1);
  headless.requests.set_pause(true);
  housekeeping.pass();
  EXPECT_EQ(refreshes, 1);
  headless.requests.set_pause(false);
  housekeeping.pass();
  EXPECT_EQ(refreshes, 2);
  EXPECT_FALSE(headless.requests.stop_requested());
}

// At 9990 ms after the print it is too soon; the next 10 ms reach ten seconds, and exactly one job
// goes out.
TEST_F(HousekeepingTest, SendsAPendingPageTenSecondsAfterTheLastPrint) {
  headless.console.printer_print_text("A LINE", true);
  headless.clock.advance(9990);
  housekeeping.pass();
  EXPECT_TRUE(headless.spooler.jobs.empty());
  headless.clock.advance(10);
  housekeeping.pass();
  EXPECT_EQ(headless.spooler.jobs.size(), 1u);
}

// The page goes out only once the program thread has stopped, then the sound device is
// closed and the process ends with 0.
TEST_F(HousekeepingTest, OrderlyEndWaitsForTheProgramThread) {
  headless.console.printer_print_text("LAST LINE", true);
  headless.requests.request_close();
  std::size_t jobs_when_stopped = 99;
  // Runs at each advance of the headless clock. A stop must already be requested; at 50 ms the
  // program thread is marked stopped, and the job count is recorded at that moment.
  headless.clock.on_advance = [&] {
    EXPECT_TRUE(headless.requests.stop_requested());
    if (headless.clock.now_ms() >= 50 && !program_stopped) {
      jobs_when_stopped = headless.spooler.jobs.size();
      program_stopped = true;
    }
  };
  try {
    housekeeping.pass();
    FAIL() << "the process did not end";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_EQ(jobs_when_stopped, 0u);
  ASSERT_EQ(headless.spooler.jobs.size(), 1u);
  EXPECT_EQ(headless.spooler.jobs[0].lines[0].substr(0, 9), "LAST LINE");
  EXPECT_EQ(beeper.closes, 1);
}

}  // namespace
}  // namespace imcalc
