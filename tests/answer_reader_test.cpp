/*
 * Tests read_input_value on a headless console whose virtual clock moves on only while the answer
 * waits for keys. Each test queues typed keys, reads the answer into a float or a string, and
 * checks the echo on the screen, the stored value, the cursor afterwards and the elapsed time.
 * Several tests hook the clock's on_advance to look at the state between polls, type more keys, or
 * press pause or request a stop partway through. The last test runs on the real clock, with keys
 * pressed from another thread.
 */
#include "platform/answer_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer_page.h"
#include "platform/real_clock.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// Compares floats by bit pattern, so -0.0 and 0.0 differ and infinity matches only itself.
std::uint32_t bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// Reads a row back as its 80 raw bytes, spaces included.
std::string row_text(const Console& console, int row) {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) {
    text.push_back(static_cast<char>(console.screen().cell(row, column).ch));
  }
  return text;
}

// Drops trailing spaces; a row of spaces alone becomes empty, since npos + 1 wraps to 0.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct NumericCase {
  std::string keys;
  std::string echo;
  float value;
};

TEST(AnswerReaderNumeric, KeysGiveEntryAndValue) {
  // Each case types its keys and Enter into a target of 99 and gives the echo on row 1 and the
  // float stored. The echo shows which keys were refused, as with "05" keeping "0" and "1E45"
  // keeping "1E4"; the value is the nearest float, so "1234567.89" echoes "1234567.8" and stores
  // 1234567.75f.
  const NumericCase cases[] = {
      {"", "", 0.0f},
      {"146.94", "146.94", 146.94f},
      {"05", "0", 0.0f},
      {"+5", "5", 5.0f},
      {"1 000", "1000", 1000.0f},
      {"12,5", "125", 125.0f},
      {"1.E5", "1.5", 1.5f},
      {"2D3", "23", 23.0f},
      {"1E45", "1E4", 10000.0f},
      {"1234567.89", "1234567.8", 1234567.75f},
      {"123456789", "123456789", 123456792.0f},
      {"123456789.00", "123456789.0", 123456792.0f},
      {"0.000000001234", "0.000000001234", 1.234e-9f},
      {"0.99999999", "0.99999999", 1.0f},
      {"1E-45", "1E-45", std::numeric_limits<float>::denorm_min()},
      {"1.3E-45", "1.3E-4", 0.00013f},
      {"3.5E38", "3.5E3", 3500.0f},
      {"&H1F", "&H1F", 31.0f},
      {"&O17", "&O17", 15.0f},
      {"&B1", "&", 0.0f},
      {"3.4028235E38", "3.4028235E38", std::numeric_limits<float>::max()},
      {"3.4028239E38", "3.4028239E38", std::numeric_limits<float>::infinity()},
      {"-0.", "-0.", -0.0f},
      // Quotes around a number; after the closing one only Backspace and Enter act.
      {"\"7\"", "\"7\"", 7.0f},
      {"\"7\"5,\"", "\"7\"", 7.0f},
      {"\"7\"\b5", "\"75", 75.0f},
      {"\"-1.5", "\"-1.5", -1.5f},
      {"\"1,5\"", "\"15\"", 15.0f},
      // Tab inserts spaces, which a number refuses.
      {"1\t2", "12", 12.0f},
      {"12\b\b\b3", "3", 3.0f},
  };
  // A fresh console for each case. After Enter the cursor must be at row 2, column 1, hidden, with
  // every typed key taken.
  for (const auto& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\"");
    HeadlessConsole hc;
    hc.type(c.keys + "\r");
    float target = 99.0f;
    read_input_value(hc.console, target);
    EXPECT_EQ(trimmed(row_text(hc.console, 1)), c.echo);
    EXPECT_EQ(bits(target), bits(c.value)) << target;
    EXPECT_EQ(hc.console.screen().cursor(), (CursorState{2, 1, false}));
    EXPECT_FALSE(hc.console.cursor_shown());
    EXPECT_TRUE(hc.key_waits.queue.empty());
  }
}

struct TextCase {
  std::string keys;
  std::string echo;
  std::string value;
};

TEST(AnswerReaderText, QuotesCommasAndTabs) {
  // An opening quote is left out of the value and lets a comma in, other spaces and quotes are
  // kept, and Tab pads with spaces to the next multiple of eight: "abc" plus Tab gives 8
  // characters, "abcdefgh" plus Tab gives 16.
  const TextCase cases[] = {
      {"", "", ""},
      {"m", "m", "m"},
      {" m ", " m ", " m "},
      {"Monitor", "Monitor", "Monitor"},
      {"\"X", "\"X", "X"},
      {"\",\"", "\",\"", ","},
      {"\"a,b", "\"a,b", "a,b"},
      {"a,b", "ab", "ab"},
      {"a\"b", "a\"b", "a\"b"},
      {"\"ab\"c,\"", "\"ab\"", "ab"},
      {"\"ab\"\bc", "\"abc", "abc"},
      {"\"\"", "\"\"", ""},
      {"ab\b\bc\b", "", ""},
      {"abc\t", "abc     ", "abc     "},
      {"abcdefgh\t", "abcdefgh        ", "abcdefgh        "},
      {"\tx", "        x", "        x"},
      {"ab\tcd\t", "ab      cd      ", "ab      cd      "},
      // The Tab counts from the entry's start, the quote included.
      {"\"a\t", "\"a      ", "a      "},
      {"\"a\"\tb", "\"a\"", "a"},
      // Line feed and the other control keys of the table do nothing.
      {"a\n\v\f\x1c\x1d\x1e\x1f"
       "b",
       "ab", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\"");
    HeadlessConsole hc;
    hc.type(c.keys + "\r");
    std::string target = "old";
    read_input_value(hc.console, target);
    // The whole row is compared, so a stray character past the echo would fail.
    EXPECT_EQ(row_text(hc.console, 1), c.echo + std::string(80 - c.echo.size(), ' '));
    EXPECT_EQ(target, c.value);
    EXPECT_EQ(hc.console.screen().cursor(), (CursorState{2, 1, false}));
  }
}

// A prompt printed without ending its line stays as it is, and the echo begins right after it.
TEST(AnswerReader, PromptIsLeftAsPrintedAndEchoFollowsIt) {
  HeadlessConsole hc;
  hc.console.screen_print_text("*ENTER <1-4> FROM ABOVE  ", false);
  hc.type("3\r");
  float target = 0.0f;
  read_input_value(hc.console, target);
  EXPECT_EQ(trimmed(row_text(hc.console, 1)), "*ENTER <1-4> FROM ABOVE  3");
  EXPECT_EQ(target, 3.0f);
}

TEST(AnswerReader, CtrlGHoldsAQuarterSecondAndDrawsNothing) {
  // The same answer is read with and without a bell and the virtual times are compared, so the
  // polling common to both cancels out.
  const auto elapsed_ms = [](std::string keys, std::string& target) {
    HeadlessConsole hc;
    hc.type(keys);
    read_input_value(hc.console, target);
    EXPECT_EQ(trimmed(row_text(hc.console, 1)), "ab");
    return hc.clock.now_ms();
  };
  std::string plain;
  std::string with_bell;
  const auto plain_ms = elapsed_ms("ab\r", plain);
  const auto bell_ms = elapsed_ms("a\ab\r", with_bell);
  // One more poll for the key itself, and the bell's hold.
  EXPECT_EQ(bell_ms - plain_ms, 10 + 250);
  EXPECT_EQ(with_bell, "ab");
}

TEST(AnswerReader, TwoByteKeysAreIgnored) {
  HeadlessConsole hc;
  hc.type("1");
  // Two-byte keys, given by scan code, are queued between characters and must change neither the
  // entry nor its echo.
  for (int scan : {72, 75, 77, 80, 83, 59, 71, 79}) {
    hc.key_waits.queue.push_back(Key::scan(static_cast<std::uint8_t>(scan)));
  }
  hc.type("2\r");
  float number = 0.0f;
  read_input_value(hc.console, number);
  EXPECT_EQ(number, 12.0f);
  EXPECT_EQ(trimmed(row_text(hc.console, 1)), "12");

  hc.key_waits.queue.push_back(Key::scan(83));
  hc.type("x\r");
  std::string text;
  read_input_value(hc.console, text);
  EXPECT_EQ(text, "x");
}

TEST(AnswerReader, EntryHoldsAtMost255Characters) {
  struct Case {
    std::string keys;
    std::string value;
  };
  // 255 characters fill the entry: a 256th is refused, Backspace then frees one place for the
  // final "y", and a Tab at the limit adds nothing.
  const std::string full(255, 'x');
  const Case cases[] = {
      {full, full},
      {full + "y", full},
      {full + "yz\by", std::string(254, 'x') + "y"},
      {full + "\t", full},
  };
  for (const auto& c : cases) {
    HeadlessConsole hc;
    hc.type(c.keys + "\r");
    std::string target;
    read_input_value(hc.console, target);
    EXPECT_EQ(target, c.value);
    // 255 characters from column 1 end in column 15 of row 4.
    EXPECT_EQ(trimmed(row_text(hc.console, 4)), c.value.substr(240));
    // Enter after the 255th character, which sits partway along row 4, moves to row 5, column 1.
    EXPECT_EQ(hc.console.screen().cursor(), (CursorState{5, 1, false}));
  }
}

// The uplink prompt is 64 characters, so its answer starts in column 65.
class UplinkAnswer : public ::testing::Test {
 protected:
  // Leaves the cursor on column 65 of the row, the line not ended.
  void print_prompt(int row) {
    hc.console.locate_cursor(row, 1);
    hc.console.screen_print_text(std::string(64, 'P'), false);
  }
  HeadlessConsole hc;
  float target = 0.0f;
};

// Sixteen digits end on column 80 and the cursor is held there, so Enter only ends the line and no
// blank row follows.
TEST_F(UplinkAnswer, SixteenCharactersEndInColumn80WithoutAnEmptyRow) {
  print_prompt(1);
  hc.type("1234567890123456\r");
  read_input_value(hc.console, target);
  EXPECT_EQ(row_text(hc.console, 1), std::string(64, 'P') + "1234567890123456");
  EXPECT_EQ(hc.console.screen().cursor(), (CursorState{2, 1, false}));
  EXPECT_EQ(target, 1234567890123456.0f);
}

// A bell while the line is held ends it as any non-empty text would, so Enter leaves row 2 blank
// and stops on row 3.
TEST_F(UplinkAnswer, CtrlGAfterColumn80EndsTheHeldLine) {
  print_prompt(1);
  hc.type("1234567890123456\a\r");
  read_input_value(hc.console, target);
  EXPECT_EQ(row_text(hc.console, 2), std::string(80, ' '));
  EXPECT_EQ(hc.console.screen().cursor(), (CursorState{3, 1, false}));
  EXPECT_EQ(target, 1234567890123456.0f);
}

// The 17th digit wraps to row 2. Backspace erases it and puts the cursor back, held, on column 80
// of row 1; the hook records that state on the first poll with no key left, then types the last
// digit and Enter.
TEST_F(UplinkAnswer, BackspaceAfterTheWrapHoldsTheCursorInColumn80) {
  print_prompt(1);
  CursorState after_backspace;
  std::string row2_after_backspace;
  hc.type("12345678901234567\b");
  hc.clock.on_advance = [&] {
    if (hc.key_waits.queue.empty() && row2_after_backspace.empty()) {
      after_backspace = hc.console.screen().cursor();
      row2_after_backspace = row_text(hc.console, 2);
      hc.type("8\r");
    }
  };
  read_input_value(hc.console, target);
  EXPECT_EQ(after_backspace, (CursorState{1, 80, true}));
  EXPECT_EQ(row2_after_backspace, std::string(80, ' '));
  EXPECT_EQ(row_text(hc.console, 1), std::string(64, 'P') + "1234567890123456");
  EXPECT_EQ(trimmed(row_text(hc.console, 2)), "8");
  EXPECT_EQ(hc.console.screen().cursor(), (CursorState{3, 1, false}));
  EXPECT_EQ(target, 12345678901234568.0f);
}

// Row 1, row 25 and the prompt on row 24 are known, and the 17th digit on row 24 scrolls rows 1 to
// 24 up. Backspace must undo that scroll, giving back the earlier screen with only the 16 digits
// added.
TEST_F(UplinkAnswer, ShorteningAScrolledAnswerUnscrollsTheScreen) {
  hc.console.screen_print_text("TOP ROW", true);
  print_prompt(24);
  hc.console.locate_cursor(25, 1);
  hc.console.screen_print_text("BOTTOM", false);
  print_prompt(24);
  const ScreenCells before = hc.console.screen().cells();

  ScreenCells after_backspace{};
  CursorState cursor_after_backspace;
  bool scrolled = false;
  hc.type("12345678901234567");
  hc.clock.on_advance = [&] {
    if (!hc.key_waits.queue.empty()) return;
    if (!scrolled) {
      scrolled = true;
      EXPECT_EQ(trimmed(row_text(hc.console, 1)), "");
      EXPECT_EQ(trimmed(row_text(hc.console, 24)), "7");
      hc.type("\b");
    } else if (cursor_after_backspace.row == 1) {
      after_backspace = hc.console.screen().cells();
      cursor_after_backspace = hc.console.screen().cursor();
      hc.type("x\r");  // refused at the wrap: the screen must stay as it is
    }
  };
  read_input_value(hc.console, target);
  ScreenCells expected = before;
  // The screen from before the typing, with the first 16 digits in row 24, columns 65 to 80.
  for (int i = 0; i < 16; ++i) {
    expected[TextScreen::index(24, 65 + i)].ch = static_cast<std::uint8_t>("1234567890123456"[i]);
  }
  EXPECT_EQ(after_backspace, expected);
  EXPECT_EQ(cursor_after_backspace, (CursorState{24, 80, true}));
  // Enter from the held column scrolls once, as any line ended on row 24 does.
  EXPECT_EQ(trimmed(row_text(hc.console, 23)), std::string(64, 'P') + "1234567890123456");
  EXPECT_EQ(trimmed(row_text(hc.console, 25)), "BOTTOM");
  EXPECT_EQ(hc.console.screen().cursor(), (CursorState{24, 1, false}));
  EXPECT_EQ(target, 1234567890123456.0f);
}

TEST(AnswerReader, CursorShownOnlyWhileTheAnswerWaits) {
  HeadlessConsole hc;
  bool shown_while_waiting = false;
  // The flag holds the cursor's state at the latest clock advance: it must be shown there and
  // hidden once the answer has returned.
  hc.clock.on_advance = [&] { shown_while_waiting = hc.console.cursor_shown(); };
  hc.type("1\r");
  float target = 0.0f;
  read_input_value(hc.console, target);
  EXPECT_TRUE(shown_while_waiting);
  EXPECT_FALSE(hc.console.cursor_shown());
}

TEST(AnswerReader, TargetFollowsTheEntryKeyByKey) {
  HeadlessConsole hc;
  std::vector<float> seen;
  float target = 42.0f;
  // Each advance records the target: it is already 0 at the first poll, "x" is refused and leaves
  // 12, and Backspace goes back to 1.
  hc.clock.on_advance = [&] { seen.push_back(target); };
  hc.type("12x\b\r");
  read_input_value(hc.console, target);
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 1.0f, 12.0f, 12.0f, 1.0f}));
}

TEST(AnswerReader, PauseIsNotHeldAndOnlyConsumesTheNextKey) {
  HeadlessConsole hc;
  hc.type("1234\r");
  hc.clock.on_advance = [&] {
    // Three keys are left once "1" and "2" have been taken; the pause then takes "3" alone and
    // leaves no pause request behind.
    if (hc.key_waits.queue.size() == 3) hc.input.press(KeyCommand::pause);
  };
  float target = 0.0f;
  read_input_value(hc.console, target);
  EXPECT_EQ(target, 124.0f);
  EXPECT_FALSE(hc.requests.pause_requested());
}

TEST(AnswerReader, StopBeforeTheFirstKeyDropsTheAnswer) {
  HeadlessConsole hc;
  // With the stop requested before any key, the answer throws, sets the target to 0 and echoes
  // nothing.
  hc.requests.request_stop();
  hc.type("5\r");
  float target = 7.0f;
  EXPECT_THROW(read_input_value(hc.console, target), ProgramStop);
  EXPECT_EQ(target, 0.0f);
  EXPECT_EQ(trimmed(row_text(hc.console, 1)), "");
}

TEST(AnswerReader, StopDuringTheAnswerKeepsTheEntrySoFar) {
  HeadlessConsole hc;
  hc.type("123\r");
  float target = 0.0f;
  hc.clock.on_advance = [&] {
    // Two keys are left once "1" and "2" have been taken, so the stop comes at the poll that would
    // take "3".
    if (hc.key_waits.queue.size() == 2) hc.requests.request_stop();
  };
  EXPECT_THROW(read_input_value(hc.console, target), ProgramStop);
  // The key taken at the stopping poll is dropped and nothing more is printed.
  EXPECT_EQ(target, 12.0f);
  EXPECT_EQ(trimmed(row_text(hc.console, 1)), "12");
  EXPECT_EQ(hc.console.screen().cursor(), (CursorState{1, 3, false}));
}

TEST(AnswerReader, PendingErrorReturnsAtOnce) {
  HeadlessConsole hc;
  // With an error raised, the answer returns without touching the target, and both typed keys stay
  // queued.
  hc.console.raise_error(illegal_function_call);
  hc.type("5\r");
  float target = 7.0f;
  read_input_value(hc.console, target);
  EXPECT_EQ(target, 7.0f);
  EXPECT_EQ(hc.key_waits.queue.size(), 2u);
}

}  // namespace
}  // namespace imcalc

namespace imcalc {
namespace {

// The key source of the window: it presses nothing for the program, and here notes when the
// answer takes each key.
class TakeTimes : public KeyWaits {
 public:
  // Stamps each key the answer takes, on the real clock.
  void key_taken() override { taken_ms.push_back(clock.now_ms()); }
  RealClock clock;
  std::vector<std::int64_t> taken_ms;
};

// On the real clock, with keys typed by another thread as in the window: a burst of 40 keys
// within a millisecond reaches the answer as its first 15 or 16 keys in order (the one taken
// at once and the buffer's 15), the rest are lost, and the answer takes at most one key in
// 10 ms.
TEST(AnswerReaderRealTime, ABurstOfKeysFillsTheBufferAndIsTakenOneKeyIn10Ms) {
  const std::string burst = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  for (int attempt = 0; attempt < 5; ++attempt) {
    Requests requests;
    KeyBuffer keys;
    KeyInput input{keys, requests};
    SharedScreen shared_screen;
    RealClock clock;
    TakeTimes waits;
    CountingBeeper beeper;
    PresetBoxes boxes;
    ThrowingProcessEnd process_end;
    CapturingSpooler spooler;
    PrinterPage printer_page{clock, spooler};
    Console console{ConsoleDevices{
        requests, clock, {keys, waits}, shared_screen, printer_page, beeper, boxes, process_end}};
    std::string answer;
    std::thread program([&] { read_input_value(console, answer); });
    // The answer has long been waiting for its first key.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t start_ms = clock.now_ms();
    // Pressed from the test thread while the program thread waits inside read_input_value.
    for (char ch : burst) input.press(Key::character(static_cast<std::uint8_t>(ch)));
    const std::int64_t burst_ms = clock.now_ms() - start_ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Enter comes 400 ms later, time enough for the answer to take at most 16 buffered keys at one
    // per 10 ms, about 160 ms.
    input.press(Key::character('\r'));
    program.join();
    // A burst that a loaded machine spread out is no burst: it is tried again.
    if (burst_ms > 1) continue;
    // What was kept must be the start of the burst, in order.
    EXPECT_EQ(answer, burst.substr(0, answer.size()));
    EXPECT_GE(answer.size(), 15u);
    EXPECT_LE(answer.size(), 16u);
    // Each two keys taken in a row must be at least 10 ms apart.
    for (std::size_t i = 1; i < waits.taken_ms.size(); ++i) {
      EXPECT_GE(waits.taken_ms[i] - waits.taken_ms[i - 1], 10) << "key " << i;
    }
    return;
  }
  GTEST_SKIP() << "no burst of 40 keys within a millisecond in 5 tries";
}

}  // namespace
}  // namespace imcalc
