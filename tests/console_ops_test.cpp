#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/answer_reader.h"
#include "platform/printer_page.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

constexpr std::string_view error_5_box =
    "Unhandled Error #5|Line: 7 (in main module)\nIllegal function call\nContinue?";

TEST(ConsoleErrors, OutOfRangeColoursAndPositionsRaiseError5AfterTheirStep) {
  struct Case {
    const char* what;
    void (*operation)(Console&);
  };
  const Case cases[] = {
      {"foreground 32", [](Console& c) { c.set_colour(32, 1, 7); }},
      {"background 16", [](Console& c) { c.set_colour(15, 16, 7); }},
      {"row 26", [](Console& c) { c.locate_cursor(26, 1, 7); }},
      {"column 0", [](Console& c) { c.locate_cursor(1, 0, 7); }},
  };
  for (const Case& c : cases) {
    HeadlessConsole hc;
    c.operation(hc.console);
    ASSERT_EQ(hc.boxes.shown.size(), 1u) << c.what;
    EXPECT_EQ(hc.boxes.shown[0], error_5_box) << c.what;
    EXPECT_FALSE(hc.console.error_pending()) << c.what;
    EXPECT_EQ(hc.console.screen().cursor(), CursorState{}) << c.what;
  }
}

TEST(ConsoleErrors, WhileAnErrorWaitsTheScreenOperationsOfItsStepDoNothing) {
  HeadlessConsole hc;
  hc.console.raise_error(illegal_function_call);
  hc.console.screen_print_text("lost", true, 7);
  EXPECT_EQ(hc.console.screen().cell(1, 1).ch, ' ');
  EXPECT_EQ(hc.console.screen().cursor(), CursorState{});
  ASSERT_EQ(hc.boxes.shown.size(), 1u);
  EXPECT_EQ(hc.boxes.shown[0], error_5_box);
  // After Yes the program goes on with the next step.
  hc.console.screen_print_text("kept", false);
  EXPECT_EQ(hc.console.screen().cell(1, 1).ch, 'k');
}

TEST(ConsoleErrors, NoEndsTheProgramInOrder) {
  HeadlessConsole hc;
  hc.boxes.answers = {BoxButton::no};
  hc.console.raise_error(illegal_function_call);
  EXPECT_THROW(hc.console.screen_print_text("x", true, 7), ProgramStop);
  EXPECT_TRUE(hc.requests.close_requested());
}

TEST(ConsoleErrors, ACriticalErrorShowsItsBoxAndExitsWithoutSendingThePage) {
  HeadlessConsole hc;
  hc.console.printer_print_text("pending", true);
  try {
    hc.console.critical_error(16);
    FAIL() << "critical_error returned";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  ASSERT_EQ(hc.boxes.shown.size(), 1u);
  EXPECT_EQ(hc.boxes.shown[0], "Critical Error #16|Out of memory");
  EXPECT_TRUE(hc.spooler.jobs.empty());
}

TEST(ConsoleTime, TheBeepHoldsQuarterOfASecondAndTheBellToo) {
  HeadlessConsole hc;
  hc.console.beep();
  EXPECT_EQ(hc.beeper.tones, 1);
  EXPECT_EQ(hc.clock.now_ms(), 250);
  hc.console.screen_print_text("\a", false);
  EXPECT_EQ(hc.clock.now_ms(), 500);
  EXPECT_EQ(hc.console.screen().cursor(), CursorState{});
}

// Step 1 of a print from a cursor held in column 80 of row 1.
TEST(ConsolePrint, TheHeldFlagBeforeATextOfItsOwn) {
  const struct {
    const char* text;
    bool end_line;
    CursorState after;
  } cases[] = {
      {"", false, {1, 80, true}},  // an empty text without a line end keeps it
      {"", true, {2, 1, false}},   // with a line end: the line is ended once
      {"x", false, {2, 2, false}},
      {"\a", false, {2, 1, false}},  // a bell draws nothing, yet ends the held line
      {"\a", true, {3, 1, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + (c.end_line ? " end" : ""));
    HeadlessConsole hc;
    hc.console.screen_print_text(std::string(80, 'a'), false);
    ASSERT_EQ(hc.console.screen().cursor(), (CursorState{1, 80, true}));
    hc.console.screen_print_text(c.text, c.end_line);
    EXPECT_EQ(hc.console.screen().cursor(), c.after);
  }
}

// The program thread's waits as the real clock sees them: each sleeps on the requests'
// doorbell from the count it saw before its last look, and only an event that rings that bell
// ends it. Here the event comes 20 ms into the sleep.
class EventClock : public Clock {
 public:
  explicit EventClock(Requests& requests) : requests_(requests) {}
  std::int64_t now_ms() override { return now_ms_; }
  void sleep_ms(int ms) override { now_ms_ += ms; }
  std::function<void()> event;
  int sleeps = 0;

 protected:
  void sleep_until_rung(const Doorbell& bell, std::uint64_t seen,
                        std::optional<std::int64_t>) override {
    ASSERT_EQ(&bell, &requests_.doorbell());
    ASSERT_EQ(seen, bell.rings()) << "a ring since the last look would be missed";
    if (++sleeps > 10) throw std::runtime_error("the thread sleeps on and on");
    now_ms_ += 20;
    event();
    ASSERT_NE(bell.rings(), seen) << "the event does not wake the thread";
  }
  Requests& requests_;
  std::int64_t now_ms_ = 0;
};

struct EventConsole {
  Requests requests;
  KeyBuffer keys;
  KeyInput input{keys, requests};
  SharedScreen shared_screen;
  EventClock clock{requests};
  KeyWaits window_waits;  // as the window: nothing is pressed for the program
  CountingBeeper beeper;
  PresetBoxes boxes;
  ThrowingProcessEnd process_end;
  CapturingSpooler spooler;
  PrinterPage printer_page{clock, spooler};
  Console console{ConsoleDevices{requests,
                                 clock,
                                 {keys, window_waits},
                                 shared_screen,
                                 printer_page,
                                 beeper,
                                 boxes,
                                 process_end}};
};

// Each wait of the program thread sleeps until something happens, and ends at once when it
// does: a beep's hold at a stop, an answer at a key or a stop, the pause hold at a key.
TEST(ConsoleWaits, SleepUntilAnEventRingsAndEndAtIt) {
  {
    SCOPED_TRACE("a stop in the beep's hold");
    EventConsole ec;
    ec.clock.event = [&] { ec.requests.request_stop(); };
    EXPECT_THROW(ec.console.beep(), ProgramStop);
    EXPECT_EQ(ec.clock.now_ms(), 20);
    EXPECT_EQ(ec.beeper.tones_over, 1) << "the device may rest";
  }
  {
    SCOPED_TRACE("keys typed into an answer");
    EventConsole ec;
    std::string typed = "42\r";
    ec.clock.event = [&] {
      ec.input.press(Key::character(static_cast<std::uint8_t>(typed.front())));
      typed.erase(0, 1);
    };
    float value = 0;
    read_input_value(ec.console, value);
    EXPECT_EQ(value, 42.0f);
    EXPECT_EQ(ec.clock.sleeps, 3);
    // One 10 ms look before each key, then the 20 ms it waited for it.
    EXPECT_EQ(ec.clock.now_ms(), 90);
  }
  {
    SCOPED_TRACE("a stop in an answer");
    EventConsole ec;
    ec.clock.event = [&] { ec.requests.request_stop(); };
    std::string text;
    EXPECT_THROW(read_input_value(ec.console, text), ProgramStop);
  }
  {
    SCOPED_TRACE("a key in the pause hold");
    EventConsole ec;
    ec.input.press(KeyCommand::pause);
    ec.clock.event = [&] { ec.input.press(Key::character('a')); };
    ec.console.screen_print_text("x", false);
    EXPECT_FALSE(ec.requests.pause_requested());
    EXPECT_TRUE(ec.keys.empty()) << "the key that ends the hold is consumed";
    EXPECT_EQ(ec.clock.sleeps, 1);
  }
}

TEST(ConsoleCheckPoint, ThePauseHoldsUntilTheNextKeyWhichIsConsumed) {
  HeadlessConsole hc;
  hc.input.press(KeyCommand::pause);
  hc.type("a");
  hc.console.screen_print_text("x", false);  // its check point holds; 'a' resumes
  EXPECT_FALSE(hc.requests.pause_requested());
  EXPECT_TRUE(hc.keys.empty());
  EXPECT_TRUE(hc.key_waits.queue.empty());
}

TEST(ConsoleCheckPoint, AStopIsSeenAtTheNextCheckPoint) {
  HeadlessConsole hc;
  hc.input.press(KeyCommand::pause);
  hc.requests.request_stop();
  EXPECT_THROW(hc.console.check_point(), ProgramStop);
}

}  // namespace
}  // namespace imcalc
