#include "platform/spool_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer_page.h"
#include "platform/real_clock.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// The spool thread beside the test, joined on any way out.
struct SpoolThread {
  explicit SpoolThread(SpoolQueue& queue) : thread([&queue] { queue.run(); }) {}
  std::jthread thread;
};

// Three sheets through the queue come out in order, each with the name and the image that
// the printer page gave it, though the queue kept only the characters.
TEST(SpoolQueue, SendsTheSheetsInOrderWithThePagesImages) {
  const auto print_three_sheets = [](PrinterPage& page) {
    page.print_text("FIRST SHEET", true);
    page.print_text(std::string(80, '\xDB') + "OVER THE EDGE\f", true);
    page.print_text("\x01\x02\x7F ANY BYTE", false);
    page.print_text("\f", false);
    page.print_text("LAST", true);
    page.send_if_pending();
  };
  VirtualClock virtual_clock;
  CapturingSpooler direct;
  direct.keep_pixels = true;
  PrinterPage reference(virtual_clock, direct);
  print_three_sheets(reference);

  RealClock clock;
  CapturingSpooler printing;
  printing.keep_pixels = true;
  std::ostringstream errors;
  SpoolQueue queue(printing, clock, errors);
  {
    const SpoolThread spool(queue);
    PrinterPage page(virtual_clock, queue);
    print_three_sheets(page);
    queue.finish();
  }
  ASSERT_EQ(printing.jobs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i + 1));
    EXPECT_EQ(printing.jobs[i].name, "Document");
    EXPECT_EQ(printing.jobs[i].lines, direct.jobs[i].lines);
    EXPECT_TRUE(printing.jobs[i].pixels == direct.jobs[i].pixels);
  }
  EXPECT_EQ(errors.str(), "");
}

// A print server that holds its first sheet: every hand-off still returns at once, sixty-four
// sheets wait behind it and the next is not printed; at the end, what is left once the time
// is up is given up. Each sheet not printed is one line, with its number and why.
TEST(SpoolQueue, NeverWaitsForThePrintServerAndSaysWhatWasNotPrinted) {
  class HeldSpooler : public Spooler {
   public:
    PrintOutcome send_sheet(const Sheet&, std::string_view) override {
      std::unique_lock guard(lock_);
      ++sends_;
      changed_.notify_all();
      changed_.wait(guard, [this] { return released_; });
      return PrintOutcome::timed_out;
    }
    void wait_for_send() {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [this] { return sends_ > 0; });
    }
    void release() {
      const std::lock_guard guard(lock_);
      released_ = true;
      changed_.notify_all();
    }

   private:
    std::mutex lock_;
    std::condition_variable changed_;
    int sends_ = 0;
    bool released_ = false;
  } printing;

  RealClock clock;
  std::ostringstream errors;
  SpoolQueue queue(printing, clock, errors);
  const std::vector<std::string> lines(page_lines, std::string(page_columns, ' '));
  const std::vector<std::uint8_t> pixels(sheet_width_px * sheet_height_px, 255);
  const Sheet sheet{pixels, lines};
  std::string expected;
  {
    const SpoolThread spool(queue);
    EXPECT_EQ(queue.send_sheet(sheet, "Document"), PrintOutcome::taken);
    printing.wait_for_send();
    for (int n = 2; n <= SpoolQueue::capacity + 1; ++n) {
      EXPECT_EQ(queue.send_sheet(sheet, "Document"), PrintOutcome::taken) << "sheet " << n;
    }
    EXPECT_EQ(queue.send_sheet(sheet, "Document"), PrintOutcome::queue_full);
    expected = "imcalc: sheet 66 was not printed: the spool queue was full\n";
    EXPECT_EQ(errors.str(), expected);

    queue.end_sends_within(20);
    queue.finish();
    for (int n = 1; n <= SpoolQueue::capacity + 1; ++n) {
      expected += "imcalc: sheet " + std::to_string(n) +
                  " was not printed: the program ended before the print server took it\n";
    }
    EXPECT_EQ(errors.str(), expected);
    // The send given up at the end comes back later, and says nothing more.
    printing.release();
  }
  EXPECT_EQ(errors.str(), expected);
}

// Why a sheet was not printed is the print spooler's own word; a sheet taken says nothing.
TEST(SpoolQueue, EachSheetNotPrintedIsOneLineSayingWhy) {
  class ScriptedSpooler : public Spooler {
   public:
    PrintOutcome send_sheet(const Sheet&, std::string_view) override { return outcomes.at(sent++); }
    std::vector<PrintOutcome> outcomes;
    std::size_t sent = 0;
  } printing;
  printing.outcomes = {PrintOutcome::no_server, PrintOutcome::taken, PrintOutcome::no_destination,
                       PrintOutcome::not_taken};
  RealClock clock;
  std::ostringstream errors;
  SpoolQueue queue(printing, clock, errors);
  const std::vector<std::string> lines(page_lines, std::string(page_columns, ' '));
  const std::vector<std::uint8_t> pixels(sheet_width_px * sheet_height_px, 255);
  {
    const SpoolThread spool(queue);
    for (int n = 1; n <= 4; ++n) queue.send_sheet(Sheet{pixels, lines}, "Document");
    queue.finish();
  }
  EXPECT_EQ(errors.str(),
            "imcalc: sheet 1 was not printed: no print server could be reached\n"
            "imcalc: sheet 3 was not printed: the print server has no default destination to "
            "print on\n"
            "imcalc: sheet 4 was not printed: the print server did not take it\n");
}

}  // namespace
}  // namespace imcalc
