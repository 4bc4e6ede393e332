#include "platform/background_duties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/headless.h"

namespace imcalc {
namespace {

class ClosingBeeper : public CountingBeeper {
 public:
  void close() override { ++closes; }
  int closes = 0;
};

// Records the limits that the orderly end sets on the spooler, on the virtual clock.
class HurriedSpooler : public Spooler {
 public:
  explicit HurriedSpooler(Clock& clock) : clock_(clock) {}
  void send_sheet(const Sheet&, std::string_view) override {}
  void end_sends_within(int ms) override { limits.emplace_back(clock_.now_ms(), ms); }
  std::vector<std::pair<std::int64_t, int>> limits;

 private:
  Clock& clock_;
};

struct BackgroundDutiesTest : ::testing::Test {
  HeadlessConsole headless;
  ClosingBeeper beeper;
  HurriedSpooler hurried{headless.clock};
  std::atomic<bool> program_stopped{false};
  int refreshes = 0;
  BackgroundDuties duties{BackgroundDuties::Wiring{
      headless.printer_page, headless.requests, headless.clock, beeper, hurried,
      headless.process_end, program_stopped, [this] { ++refreshes; }}};

  // The orderly end; fails instead of hanging when it waits without a bound.
  void close_and_end() {
    headless.requests.request_close();
    auto stop_program = std::move(headless.clock.on_advance);
    headless.clock.on_advance = [&, stop_program] {
      if (stop_program) stop_program();
      if (headless.clock.now_ms() > 60000) throw std::runtime_error("the orderly end hangs");
    };
    try {
      duties.pass();
      FAIL() << "the process did not end";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, 0);
    }
  }
};

TEST_F(BackgroundDutiesTest, RefreshesExceptDuringThePauseHold) {
  duties.pass();
  EXPECT_EQ(refreshes, 1);
  headless.requests.set_pause(true);
  duties.pass();
  EXPECT_EQ(refreshes, 1);
  headless.requests.set_pause(false);
  duties.pass();
  EXPECT_EQ(refreshes, 2);
  EXPECT_FALSE(headless.requests.stop_requested());
}

TEST_F(BackgroundDutiesTest, SendsAPendingPageTenSecondsAfterTheLastPrint) {
  headless.console.printer_print_text("A LINE", true);
  headless.clock.advance(9990);
  duties.pass();
  EXPECT_TRUE(headless.spooler.jobs.empty());
  headless.clock.advance(10);
  duties.pass();
  EXPECT_EQ(headless.spooler.jobs.size(), 1u);
}

// The page goes out only once the program thread has stopped, then the sound device is
// closed and the process ends with 0.
TEST_F(BackgroundDutiesTest, OrderlyEndWaitsForTheProgramThread) {
  headless.console.printer_print_text("LAST LINE", true);
  std::size_t jobs_when_stopped = 99;
  headless.clock.on_advance = [&] {
    EXPECT_TRUE(headless.requests.stop_requested());
    if (headless.clock.now_ms() >= 50 && !program_stopped) {
      jobs_when_stopped = headless.spooler.jobs.size();
      program_stopped = true;
    }
  };
  close_and_end();
  EXPECT_EQ(jobs_when_stopped, 0u);
  ASSERT_EQ(headless.spooler.jobs.size(), 1u);
  EXPECT_EQ(headless.spooler.jobs[0].lines[0].substr(0, 9), "LAST LINE");
  EXPECT_EQ(beeper.closes, 1);
}

// A program thread held by a device: the end goes on after a bounded wait, and the spooler
// is told at the start how long a send in flight may take and then how long the last one
// has, so that the whole end fits in 6 s.
TEST_F(BackgroundDutiesTest, OrderlyEndIsBoundedWhenTheProgramThreadDoesNotStop) {
  headless.console.printer_print_text("LAST LINE", true);
  close_and_end();
  EXPECT_EQ(headless.clock.now_ms(), BackgroundDuties::program_stop_wait_ms);
  ASSERT_EQ(headless.spooler.jobs.size(), 1u);
  EXPECT_EQ(beeper.closes, 1);
  using Limit = std::pair<std::int64_t, int>;
  const std::vector<Limit> limits = {
      {0, BackgroundDuties::sends_in_flight_ms},
      {BackgroundDuties::program_stop_wait_ms, BackgroundDuties::last_send_ms}};
  EXPECT_EQ(hurried.limits, limits);
}

}  // namespace
}  // namespace imcalc
