#include "platform/background_duties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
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
  PrintResult send_sheet(const Sheet&, std::string_view) override { return PrintOutcome::taken; }
  void end_sends_within(int ms) override { limits.emplace_back(clock_.now_ms(), ms); }
  void finish() override { ++finishes; }
  std::vector<std::pair<std::int64_t, int>> limits;
  int finishes = 0;

 private:
  Clock& clock_;
};

struct BackgroundDutiesTest : ::testing::Test {
  HeadlessConsole headless;
  ClosingBeeper beeper;
  HurriedSpooler hurried{headless.clock};
  ProgramOutcome program;
  int refreshes = 0;
  int closings = 0;
  BackgroundDuties duties{
      BackgroundDuties::Wiring{headless.printer_page, headless.requests, headless.clock, beeper,
                               hurried, headless.process_end, program, headless.shared_screen,
                               [this] { ++refreshes; }, [this] { ++closings; }}};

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
    if (headless.clock.now_ms() >= 50 && !program.stopped) {
      jobs_when_stopped = headless.spooler.jobs.size();
      program.stopped = true;
    }
  };
  close_and_end();
  EXPECT_EQ(jobs_when_stopped, 0u);
  ASSERT_EQ(headless.spooler.jobs.size(), 1u);
  EXPECT_EQ(headless.spooler.jobs[0].lines[0].substr(0, 9), "LAST LINE");
  EXPECT_EQ(beeper.closes, 1);
}

// A program thread held by a device: the end goes on after a bounded wait, the last page is
// handed over, and the printing system, told at the close how long the server may take
// nothing, is finished.
TEST_F(BackgroundDutiesTest, OrderlyEndIsBoundedWhenTheProgramThreadDoesNotStop) {
  headless.console.printer_print_text("LAST LINE", true);
  close_and_end();
  EXPECT_EQ(headless.clock.now_ms(), BackgroundDuties::program_stop_wait_ms);
  ASSERT_EQ(headless.spooler.jobs.size(), 1u);
  EXPECT_EQ(beeper.closes, 1);
  using Limit = std::pair<std::int64_t, int>;
  const std::vector<Limit> limits = {{0, BackgroundDuties::sheets_stall_ms}};
  EXPECT_EQ(hurried.limits, limits);
  EXPECT_EQ(hurried.finishes, 1);
  EXPECT_EQ(closings, 1) << "the window is told at once";
}

// The background's orderly end after a failure: exit code 1, the page holding "LAST LINE"
// printed.
void expect_end_after_failure(HeadlessConsole& hc, const ProgramOutcome& outcome) {
  BackgroundDuties end{BackgroundDuties::Wiring{hc.printer_page,
                                                hc.requests,
                                                hc.clock,
                                                hc.beeper,
                                                hc.spooler,
                                                hc.process_end,
                                                outcome,
                                                hc.shared_screen,
                                                {},
                                                {}}};
  try {
    end.pass();
    ADD_FAILURE() << "the process did not end";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  ASSERT_EQ(hc.spooler.jobs.size(), 1u);
  EXPECT_EQ(hc.spooler.jobs[0].lines[0].substr(0, 9), "LAST LINE");
}

// A failure of a kind that nothing reports (a device that throws) ends the program as a close
// does: the failure named in one line, the pending sheet printed, and the process ends with 1.
TEST_F(BackgroundDutiesTest, AnUnexpectedFailureEndsTheProgramInOrder) {
  const struct {
    const char* what;
    std::function<void()> failure;
    const char* line;
  } cases[] = {
      {"an error", [] { throw std::runtime_error("the sound card is gone"); },
       "imcalc: the program stopped on an unexpected error: the sound card is gone\n"},
      {"anything else", [] { throw 42; },
       "imcalc: the program stopped on an unexpected exception of unknown type\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessConsole hc;
    hc.beeper.on_tone = c.failure;
    ProgramOutcome outcome;
    std::ostringstream errors;
    run_program_thread(
        hc.console, hc.requests, outcome,
        [&] {
          hc.console.printer_print_text("LAST LINE", true);
          hc.console.beep();
        },
        errors);
    EXPECT_EQ(errors.str(), c.line);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(hc.requests.close_requested());
    expect_end_after_failure(hc, outcome);
  }
}

// A critical error hands the end to the one end: exit code 0, no pending page sent, but the
// sheets already handed to the printing system let out first, in the sheets' time; a close
// that came first makes the same one end.
TEST(BackgroundDutiesEnd, ACriticalErrorEndsThroughTheOneEndWithoutThePendingPage) {
  struct StoppedHere {};
  for (const bool close_first : {false, true}) {
    SCOPED_TRACE(close_first ? "a close came first" : "the critical error alone");
    HeadlessConsole hc;
    HurriedSpooler sheets{hc.clock};
    ProgramOutcome outcome;
    CriticalErrorEnd critical_end{hc.requests, outcome, [] { throw StoppedHere{}; }};
    Console console{ConsoleDevices{hc.requests,
                                   hc.clock,
                                   {hc.keys, hc.key_waits},
                                   hc.shared_screen,
                                   hc.printer_page,
                                   hc.beeper,
                                   hc.boxes,
                                   critical_end}};
    console.printer_print_text("PENDING", true);
    if (close_first) hc.requests.request_close();
    EXPECT_THROW(console.run_program([] { throw std::bad_alloc(); }), StoppedHere);
    EXPECT_EQ(hc.boxes.shown, std::vector<std::string>{"Critical Error #1|Out of memory"});
    EXPECT_TRUE(outcome.stopped && outcome.critical);
    EXPECT_TRUE(hc.requests.close_requested());
    BackgroundDuties end{BackgroundDuties::Wiring{hc.printer_page,
                                                  hc.requests,
                                                  hc.clock,
                                                  hc.beeper,
                                                  sheets,
                                                  hc.process_end,
                                                  outcome,
                                                  hc.shared_screen,
                                                  {},
                                                  {}}};
    try {
      end.pass();
      ADD_FAILURE() << "the process did not end";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(hc.clock.now_ms(), 0) << "the program thread, stopped, is not waited for";
    using Limit = std::pair<std::int64_t, int>;
    EXPECT_EQ(sheets.limits, (std::vector<Limit>{{0, BackgroundDuties::sheets_stall_ms}}));
    EXPECT_EQ(sheets.finishes, 1);
    EXPECT_TRUE(hc.spooler.jobs.empty()) << "the pending page is not sent";
  }
}

// Whatever holds the end, the watch ends the process with the program's exit code a little
// past the end's own limits: the wait for the program thread, the sheets' time as the spooler
// has it (moved on by the sheets the server takes), and the sound device's close.
TEST(BackgroundDutiesEnd, TheWatchEndsTheProcessPastTheEndsLimits) {
  class LimitedBeeper : public CountingBeeper {
   public:
    int close_limit_ms() const override { return 500; }
  };
  class MovingSpooler : public CapturingSpooler {
   public:
    std::optional<std::int64_t> finished_by_ms() override { return finished_by; }
    std::optional<std::int64_t> finished_by;
  };
  const struct {
    const char* what;
    std::optional<std::int64_t> finished_by_ms;
    std::int64_t exit_ms;
  } cases[] = {
      {"the sheets' time from the close", std::nullopt,
       BackgroundDuties::sheets_stall_ms + BackgroundDuties::failure_line_wait_ms + 500 +
           BackgroundDuties::end_watch_grace_ms},
      {"sheets still going out", 20'000,
       20'000 + BackgroundDuties::failure_line_wait_ms + 500 +
           BackgroundDuties::end_watch_grace_ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessConsole hc;
    LimitedBeeper beeper;
    MovingSpooler sheets;
    sheets.finished_by = c.finished_by_ms;
    ProgramOutcome outcome;
    outcome.exit_code = 1;
    BackgroundDuties duties{BackgroundDuties::Wiring{hc.printer_page,
                                                     hc.requests,
                                                     hc.clock,
                                                     beeper,
                                                     sheets,
                                                     hc.process_end,
                                                     outcome,
                                                     hc.shared_screen,
                                                     {},
                                                     {}}};
    hc.requests.request_close();
    try {
      duties.watch_the_end();
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    EXPECT_GE(hc.clock.now_ms(), c.exit_ms);
    EXPECT_LT(hc.clock.now_ms(), c.exit_ms + BackgroundDuties::end_watch_look_ms);
  }
}

// A failure on another thread (the window's, the sound's) that nothing else reports ends the
// program in order too: one line naming the thread, the pending sheet printed, exit code 1,
// which the program thread's own clean stop afterwards does not undo.
TEST(BackgroundDutiesEnd, AFailureOnAnotherThreadEndsTheProgramInOrder) {
  const struct {
    const char* thread;
    std::function<void()> failure;
    const char* line;
  } cases[] = {
      {"sound thread", [] { throw std::bad_alloc(); },
       "imcalc: the sound thread stopped on an unexpected error: std::bad_alloc\n"},
      {"window thread", [] { throw 42; },
       "imcalc: the window thread stopped on an unexpected exception of unknown type\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thread);
    HeadlessConsole hc;
    hc.console.printer_print_text("LAST LINE", true);
    ProgramOutcome outcome;
    std::ostringstream errors;
    std::thread other([&] {
      try {
        c.failure();
      } catch (...) {
        end_on_failure(c.thread, std::current_exception(), hc.requests, outcome, errors);
      }
    });
    other.join();
    EXPECT_EQ(errors.str(), c.line);
    EXPECT_TRUE(hc.requests.close_requested());
    // The program thread then stops at a check point, as asked.
    hc.requests.request_stop();
    run_program_thread(
        hc.console, hc.requests, outcome, [&] { hc.console.check_point(); }, errors);
    EXPECT_EQ(errors.str(), c.line) << "the program's own stop adds nothing";
    expect_end_after_failure(hc, outcome);
  }
}

// Time that passes only while the background thread sleeps, with a record of each sleep's
// limit (none: until the doorbell rings) and a hook that acts while it sleeps.
class SleepRecordingClock : public Clock {
 public:
  std::int64_t now_ms() override { return now_ms_; }
  void sleep_ms(int ms) override { now_ms_ += ms; }
  std::vector<std::optional<int>> sleeps;
  std::function<void()> on_sleep;

 protected:
  void sleep_until_rung(const Doorbell&, std::uint64_t,
                        std::optional<std::int64_t> deadline_ms) override {
    if (!deadline_ms) {
      slept(std::nullopt);
      return;
    }
    const auto ms = static_cast<int>(*deadline_ms - now_ms_);
    now_ms_ = *deadline_ms;
    slept(ms);
  }

 private:
  void slept(std::optional<int> limit) {
    sleeps.push_back(limit);
    if (sleeps.size() > 50) throw std::runtime_error("the thread never rests");
    if (on_sleep) on_sleep();
  }
  std::int64_t now_ms_ = 0;
};

// Between passes the thread sleeps until its next duty: the printer page's time, a refresh
// interval after a change of the screen, or else until a request or a change rings.
TEST(BackgroundDutiesRun, SleepsUntilThereIsWork) {
  Requests requests;
  SleepRecordingClock clock;
  CapturingSpooler spooler;
  std::vector<std::int64_t> sent_at_ms;
  spooler.on_sheet = [&](const CapturingSpooler::Job&) { sent_at_ms.push_back(clock.now_ms()); };
  PrinterPage page{clock, spooler, &requests.doorbell()};
  SharedScreen shared;
  TextScreen screen;
  CountingBeeper beeper;
  ThrowingProcessEnd process_end;
  ProgramOutcome program;
  program.stopped = true;
  int refreshes = 0;
  BackgroundDuties duties{BackgroundDuties::Wiring{page,
                                                   requests,
                                                   clock,
                                                   beeper,
                                                   spooler,
                                                   process_end,
                                                   program,
                                                   shared,
                                                   [&] { ++refreshes; },
                                                   {}}};

  const std::uint64_t rings_before = requests.doorbell().rings();
  page.print_text("A LINE", true);
  EXPECT_EQ(requests.doorbell().rings(), rings_before + 1) << "the page now has a time";
  std::uint64_t rings_at_change = 0;
  clock.on_sleep = [&] {
    switch (clock.sleeps.size()) {
      case 3:
        // A change while the thread sleeps with nothing to do rings it.
        rings_at_change = requests.doorbell().rings();
        screen.print("X", false);
        shared.publish(screen, screen.take_changes(), true);
        EXPECT_EQ(requests.doorbell().rings(), rings_at_change + 1);
        break;
      case 5:
        requests.request_close();
        break;
    }
  };
  EXPECT_THROW(duties.run(), ProcessExit);

  using Sleeps = std::vector<std::optional<int>>;
  // The first pass refreshes what the screen shows; the page goes at 10 s; then the change.
  const Sleeps expected = {BackgroundDuties::refresh_interval_ms,
                           10000 - BackgroundDuties::refresh_interval_ms, std::nullopt,
                           BackgroundDuties::refresh_interval_ms, std::nullopt};
  EXPECT_EQ(clock.sleeps, expected);
  EXPECT_EQ(sent_at_ms, std::vector<std::int64_t>{10000});
  EXPECT_EQ(refreshes, 6);
}

}  // namespace
}  // namespace imcalc
