#include "platform/printer_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/font_8x16.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// One call to print_text: the text and whether a line end follows it.
struct Print {
  std::string text;
  bool end_line = false;
};

// The sheets that a sequence of prints gives, the open one sent at the end.
std::vector<std::vector<std::string>> sheets_of(const std::vector<Print>& prints) {
  // A fresh clock, spooler and page on each call, so cases share no cursor and no sent sheets.
  VirtualClock clock;
  CapturingSpooler spooler;
  PrinterPage page(clock, spooler);
  for (const Print& p : prints) page.print_text(p.text, p.end_line);
  page.send_if_pending();
  std::vector<std::vector<std::string>> sheets;
  for (const auto& job : spooler.jobs) sheets.push_back(job.lines);
  return sheets;
}

// Pads or cuts the text to page_columns, the width of every sent line.
std::string padded(std::string text) {
  text.resize(page_columns, ' ');
  return text;
}

// Line `line` (from 1) of a sheet without its trailing spaces.
std::string trimmed(const std::vector<std::string>& sheet, int line) {
  // at() throws for a line beyond the sheet, and the failing line is reported instead of being
  // read past the end.
  std::string text = sheet.at(static_cast<std::size_t>(line - 1));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A page on virtual time whose sheets are kept.
struct PrinterPageTest : ::testing::Test {
  VirtualClock clock;
  CapturingSpooler spooler;
  // Takes clock and spooler by reference, so it must stay declared after them: members are built
  // in declaration order.
  PrinterPage page{clock, spooler};
};

TEST(PrinterPage, LineEndsAndColumnEighty) {
  const std::string eighty(80, 'a');
  struct Case {
    const char* name;
    std::vector<Print> prints;
    std::vector<std::string> first_lines;  // trimmed lines 1, 2, 3 of the only sheet
  };
  const std::vector<Case> cases = {
      {"pieces join on one line", {{"ab", false}, {"cd", true}, {"e", true}}, {"abcd", "e", ""}},
      {"blank line", {{"a", true}, {"", true}, {"b", true}}, {"a", "", "b"}},
      {"80 with line end takes one line", {{eighty, true}, {"b", true}}, {eighty, "b", ""}},
      {"80 moves on at once", {{eighty, false}, {"b", true}}, {eighty, "b", ""}},
      {"a later line end after 80 adds an empty line",
       {{eighty, false}, {"", true}, {"b", true}},
       {eighty, "", "b"}},
      {"81 continues on the next line", {{eighty + "bc", true}, {"d", true}}, {eighty, "bc", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sheets = sheets_of(c.prints);
    ASSERT_EQ(sheets.size(), 1u);
    for (int line = 1; line <= 3; ++line) {
      EXPECT_EQ(trimmed(sheets[0], line), c.first_lines[static_cast<std::size_t>(line - 1)]);
    }
    // Every line after the third must stay blank.
    for (int line = 4; line <= page_lines; ++line) EXPECT_EQ(trimmed(sheets[0], line), "");
  }
}

TEST(PrinterPage, SheetHoldsSixtyLinesOfEightyColumns) {
  // A short print with no line end still marks the page pending, and the sheet it sends has all 60
  // lines at full width.
  const auto sheets = sheets_of({{"x", false}});
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].size(), static_cast<std::size_t>(page_lines));
  EXPECT_EQ(sheets[0][0], padded("x"));
  for (const std::string& line : sheets[0]) EXPECT_EQ(line.size(), 80u);
}

TEST_F(PrinterPageTest, FormFeedSendsAtOnceAndStartsAtLineOne) {
  page.print_text("one", true);
  page.print_text("two\fthree", false);
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].name, "Document");
  EXPECT_EQ(spooler.jobs[0].lines[0], padded("one"));
  EXPECT_EQ(spooler.jobs[0].lines[1], padded("two"));
  page.print_text("", true);
  page.send_if_pending();
  ASSERT_EQ(spooler.jobs.size(), 2u);
  EXPECT_EQ(spooler.jobs[1].lines[0], padded("three"));
  EXPECT_EQ(spooler.jobs[1].lines[1], padded(""));
}

TEST_F(PrinterPageTest, FormFeedSendsAnEmptyPageAndLeavesItNotPending) {
  // A form feed alone sends a blank sheet. Afterwards nothing is pending, so neither
  // send_if_pending nor a check twenty seconds later sends again.
  page.print_text("\f", false);
  ASSERT_EQ(spooler.jobs.size(), 1u);
  for (const std::string& line : spooler.jobs[0].lines) EXPECT_EQ(line, padded(""));
  page.send_if_pending();
  clock.advance(20000);
  page.background_check();
  EXPECT_EQ(spooler.jobs.size(), 1u);
}

TEST(PrinterPage, LineEndOnLineSixtySendsAndTheRestGoesOnWithoutHeading) {
  std::vector<Print> prints;
  for (int line = 1; line <= 59; ++line) prints.push_back({"line " + std::to_string(line), true});
  prints.push_back({"last", true});
  prints.push_back({"next", true});
  const auto sheets = sheets_of(prints);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(trimmed(sheets[0], 59), "line 59");
  EXPECT_EQ(trimmed(sheets[0], 60), "last");
  EXPECT_EQ(trimmed(sheets[1], 1), "next");
}

TEST_F(PrinterPageTest, EightyColumnsOnLineSixtySendAtOnce) {
  for (int line = 1; line <= 59; ++line) page.print_text("", true);
  page.print_text(std::string(80, 'z'), true);
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].lines[59], std::string(80, 'z'));
  // The print's own line end was spent by column 80; nothing is pending.
  page.send_if_pending();
  EXPECT_EQ(spooler.jobs.size(), 1u);
}

// What a print draws after a send that it set off itself is on the new page and not yet
// sent: the orderly end and the ten-second rule (counted from that print's start) send it.
TEST(PrinterPage, WhatFollowsASendInsideAPrintStaysPending) {
  struct Case {
    const char* name;
    std::string text;
    bool end_line;
    std::string second_line_1;  // trimmed
    std::string second_line_2;
  };
  const std::vector<Case> cases = {
      {"past column 80 of line 60", std::string(79, 'a') + "b=", false, "=", ""},
      {"past column 80 of line 60, line end", std::string(79, 'a') + "b=", true, "=", ""},
      {"form feed, then text", "x\f=", false, "=", ""},
      {"form feed, then a line end", "x\f", true, "", ""},
      {"form feed, text, line end", "x\f=", true, "=", ""},
  };
  // Each case runs twice: once ended by send_if_pending, and once by background_check at exactly
  // ten seconds.
  for (const bool at_end : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (at_end ? ", orderly end" : ", ten seconds"));
      VirtualClock clock;
      CapturingSpooler spooler;
      PrinterPage page(clock, spooler);
      for (int line = 1; line <= 59; ++line) page.print_text("", true);
      // The print begins at 3000 ms, so the ten seconds end at 13000 ms: 9999 ms more is one
      // short, and 1 more makes it due.
      clock.advance(3000);
      page.print_text(c.text, c.end_line);
      // Only the send that the print set off itself has happened so far.
      ASSERT_EQ(spooler.jobs.size(), 1u);
      if (at_end) {
        page.send_if_pending();
      } else {
        clock.advance(9999);
        page.background_check();
        EXPECT_EQ(spooler.jobs.size(), 1u) << "sent before ten seconds";
        clock.advance(1);
        page.background_check();
      }
      ASSERT_EQ(spooler.jobs.size(), 2u);
      EXPECT_EQ(trimmed(spooler.jobs[1].lines, 1), c.second_line_1);
      EXPECT_EQ(trimmed(spooler.jobs[1].lines, 2), c.second_line_2);
      page.send_if_pending();
      EXPECT_EQ(spooler.jobs.size(), 2u) << "a sent page is no longer pending";
    }
  }
}

TEST_F(PrinterPageTest, SendIfPending) {
  page.send_if_pending();
  EXPECT_TRUE(spooler.jobs.empty()) << "nothing printed yet";
  page.print_text("", true);
  page.send_if_pending();
  EXPECT_EQ(spooler.jobs.size(), 1u) << "a blank line marks the page pending";
  page.send_if_pending();
  EXPECT_EQ(spooler.jobs.size(), 1u) << "a sent page is no longer pending";
}

// The deadline counts from "b" at 5000 ms, not from "a" at 0: at 14999 ms nothing is sent, and at
// 15000 ms the sheet goes.
TEST_F(PrinterPageTest, TenSecondsAfterTheLastPrintBegan) {
  page.background_check();
  page.print_text("a", true);
  clock.advance(5000);
  page.print_text("b", false);
  clock.advance(9999);
  page.background_check();
  EXPECT_TRUE(spooler.jobs.empty());
  clock.advance(1);
  page.background_check();
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].lines[1], padded("b"));
  // Twenty seconds more send nothing, because the sent sheet is no longer pending.
  clock.advance(20000);
  page.background_check();
  EXPECT_EQ(spooler.jobs.size(), 1u);
  // The cursor went back to line 1, column 1.
  page.print_text("c", false);
  page.send_if_pending();
  ASSERT_EQ(spooler.jobs.size(), 2u);
  EXPECT_EQ(spooler.jobs[1].lines[0], padded("c"));
}

TEST_F(PrinterPageTest, PixelsAreTheGlyphsOfTheCellsOnWhite) {
  spooler.keep_pixels = true;
  page.print_text(std::string(79, ' ') + "@AZ", true);
  for (int line = 3; line <= 60; ++line) page.print_text("", true);
  page.print_text("#", false);
  page.send_if_pending();
  ASSERT_EQ(spooler.jobs.size(), 2u);
  const auto& first = spooler.jobs[0];
  ASSERT_EQ(first.pixels.size(), static_cast<std::size_t>(sheet_width_px) * sheet_height_px);
  // Each pixel must match the 8x16 glyph of its cell: line y / 16, column x / 8, glyph row y % 16,
  // bit 0x80 >> (x % 8), ink 0 on paper 255. Example: x 637, y 5 is the '@' in column 80, glyph
  // row 5, mask 0x80 >> 5.
  for (int y = 0; y < sheet_height_px; ++y) {
    const std::string& line = first.lines[static_cast<std::size_t>(y / 16)];
    for (int x = 0; x < sheet_width_px; ++x) {
      const auto ch = static_cast<std::uint8_t>(line[static_cast<std::size_t>(x / 8)]);
      const bool ink = (glyph_8x16(ch)[static_cast<std::size_t>(y % 16)] & (0x80 >> (x % 8))) != 0;
      ASSERT_EQ(first.pixels[static_cast<std::size_t>(y) * sheet_width_px + x], ink ? 0 : 255)
          << "x=" << x << " y=" << y;
    }
  }
  EXPECT_EQ(first.lines[0][79], '@');
  EXPECT_EQ(first.lines[1].substr(0, 2), "AZ");
  // The second sheet starts white again apart from its one character.
  const auto& second = spooler.jobs[1];
  for (int y = 16; y < sheet_height_px; ++y) {
    for (int x = 0; x < sheet_width_px; ++x) {
      ASSERT_EQ(second.pixels[static_cast<std::size_t>(y) * sheet_width_px + x], 255);
    }
  }
}

// A clock that two threads may read while a test moves it.
class SharedClock : public Clock {
 public:
  // The atomic lets one thread read the time while the test sets it. sleep_ms only moves the time
  // forward and never waits.
  std::int64_t now_ms() override { return now_ms_.load(); }
  void sleep_ms(int ms) override { now_ms_ += ms; }
  std::atomic<std::int64_t> now_ms_{0};

 protected:
  // Nothing waits on this clock.
  void sleep_until_rung(const Doorbell&, std::uint64_t, std::optional<std::int64_t>) override {}
};

// Holds every send until the test lets it go, and records what each send saw.
class GateSpooler : public Spooler {
 public:
  // Copies the lines on entry, signals that a send is under way, and blocks until release(); the
  // copy taken on leaving shows whether the sheet changed during the send. released_ is never
  // reset, so once released, later sends pass straight through.
  PrintResult send_sheet(const Sheet& sheet, std::string_view) override {
    std::unique_lock guard(mutex_);
    seen_at_start.emplace_back(sheet.lines.begin(), sheet.lines.end());
    inside_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return released_; });
    seen_at_end.emplace_back(sheet.lines.begin(), sheet.lines.end());
    inside_ = false;
    return PrintOutcome::taken;
  }
  // Blocks the caller until some send_sheet call has entered.
  void wait_until_inside() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return inside_; });
  }
  void release() {
    std::lock_guard guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Counts the sends begun, under the lock, because the sending thread appends to the list.
  std::size_t sends() {
    std::lock_guard guard(mutex_);
    return seen_at_start.size();
  }
  std::vector<std::vector<std::string>> seen_at_start;
  std::vector<std::vector<std::string>> seen_at_end;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
};

// The check that a print held off is not tried again and again: the print rings as it ends.
TEST(PrinterPageThreads, CheckIsSkippedWhileAPrintSends) {
  SharedClock clock;
  GateSpooler spooler;
  Doorbell due;
  // due is the doorbell the page rings. The test compares its ring count from before and after the
  // print ends.
  PrinterPage page(clock, spooler, &due);
  page.print_text("a", false);
  // "b\f" sends from inside print_text on this thread, which is held in the send until release().
  std::thread program([&] { page.print_text("b\f", false); });
  spooler.wait_until_inside();
  // Pending and long past ten seconds, but the print holds the page.
  clock.now_ms_ = 60000;
  // The check gives up without sending and records that it was skipped.
  EXPECT_FALSE(page.background_check());
  EXPECT_TRUE(page.check_skipped());
  EXPECT_EQ(spooler.sends(), 1u);
  const std::uint64_t rings = due.rings();
  spooler.release();
  program.join();
  EXPECT_FALSE(page.check_skipped());
  EXPECT_GT(due.rings(), rings) << "the print's end must ring for the skipped check";
  // After the print, a check finds nothing pending, because the form feed's send took everything.
  page.background_check();
  EXPECT_EQ(spooler.sends(), 1u) << "the form feed left nothing pending";
}

// A spooler with no room is not waited for in the background: the check sends nothing and
// looks again later.
TEST(PrinterPage, TheCheckDoesNotSendWhileTheSpoolerHasNoRoom) {
  class FullSpooler : public CapturingSpooler {
   public:
    // has_room decides whether the check may send. It starts false.
    bool has_room() override { return room; }
    bool room = false;
  } spooler;
  VirtualClock clock;
  PrinterPage page(clock, spooler);
  page.print_text("WAITS", true);
  // Exactly the idle time has passed, so only the lack of room holds the send back.
  clock.advance(PrinterPage::idle_send_ms);
  EXPECT_FALSE(page.background_check());
  EXPECT_TRUE(spooler.jobs.empty());
  spooler.room = true;
  // With room, the same check now sends the sheet and returns true.
  EXPECT_TRUE(page.background_check());
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].lines[0], padded("WAITS"));
}

TEST(PrinterPageThreads, PrintWaitsWhileTheBackgroundSends) {
  SharedClock clock;
  GateSpooler spooler;
  PrinterPage page(clock, spooler);
  page.print_text("old", false);
  // Ten seconds after "old" began, so the background check is due and sends.
  clock.now_ms_ = 10000;
  std::thread background([&] { page.background_check(); });
  spooler.wait_until_inside();
  std::atomic<bool> printed{false};
  std::thread program([&] {
    page.print_text("new", false);
    printed = true;
  });
  // A short real wait gives the print thread time to run. It shows only that the print has not
  // finished by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(printed.load()) << "the print must wait for the send";
  spooler.release();
  background.join();
  program.join();
  ASSERT_EQ(spooler.seen_at_end.size(), 1u);
  EXPECT_EQ(spooler.seen_at_end[0], spooler.seen_at_start[0]) << "sheet changed while sent";
  EXPECT_EQ(spooler.seen_at_start[0][0], padded("old"));
  // "new" was drawn on the fresh sheet after the send and is still pending, so the orderly end
  // sends it as a second job.
  page.send_if_pending();
  ASSERT_EQ(spooler.seen_at_start.size(), 2u);
  EXPECT_EQ(spooler.seen_at_start[1][0], padded("new"));
}

}  // namespace
}  // namespace imcalc
