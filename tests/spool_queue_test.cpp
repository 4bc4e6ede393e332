#include "platform/spool_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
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

// Virtual time that the spool thread alone moves: its waits with a deadline let the time jump
// there at once, so that pauses of seconds take none. Every other wait looks again each
// millisecond of real time.
class SpoolThreadClock : public Clock {
 public:
  std::int64_t now_ms() override { return now_ms_.load(); }
  void sleep_ms(int ms) override { now_ms_ += ms; }
  // The spool thread's fake server takes this long over a sheet.
  void spend(std::int64_t ms) { now_ms_ += ms; }

 protected:
  void sleep_until_rung(const Doorbell& bell, std::uint64_t seen,
                        std::optional<std::int64_t> deadline_ms) override {
    if (bell.rings() != seen) return;
    if (deadline_ms && std::this_thread::get_id() == spool_thread) {
      std::int64_t now = now_ms_.load();
      while (now < *deadline_ms && !now_ms_.compare_exchange_weak(now, *deadline_ms)) {
      }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 public:
  std::atomic<std::thread::id> spool_thread;

 private:
  std::atomic<std::int64_t> now_ms_{0};
};

// A print server as a script: each send takes `ms` of the clock and gives the next outcome
// (taken once the script is used up). Records which sheet each try was, by its first line, and
// when it began.
class ScriptedServer : public Spooler {
 public:
  explicit ScriptedServer(SpoolThreadClock& clock) : clock_(clock) {}
  PrintResult send_sheet(const Sheet& sheet, std::string_view) override {
    const std::lock_guard guard(lock_);
    tries.push_back({sheet.lines[0].substr(0, sheet.lines[0].find(' ')), clock_.now_ms()});
    clock_.spend(ms);
    if (next_ >= script.size()) return PrintOutcome::taken;
    return script[next_++];
  }
  void end_sends_within(int limit_ms) override { limits.push_back(limit_ms); }

  struct Try {
    std::string sheet;
    std::int64_t at_ms;
  };
  std::vector<PrintResult> script;
  int ms = 0;
  std::vector<Try> tries;
  std::vector<int> limits;

 private:
  SpoolThreadClock& clock_;
  std::mutex lock_;
  std::size_t next_ = 0;
};

// The queue and its spool thread on the spool thread's clock.
struct SpoolQueueTest : testing::Test {
  SpoolThreadClock clock;
  ScriptedServer server{clock};
  std::ostringstream errors;
  SpoolQueue queue{server, clock, errors};

  // Runs `hand_over` beside the spool thread, then finishes the queue.
  void spool(const std::function<void()>& hand_over) {
    std::jthread spool_thread([&] {
      clock.spool_thread = std::this_thread::get_id();
      queue.run();
    });
    hand_over();
    queue.finish();
  }
  void hand_over(const std::string& first_line) {
    std::vector<std::string> lines(page_lines, std::string(page_columns, ' '));
    lines[0].replace(0, first_line.size(), first_line);
    queue.send_sheet(Sheet{lines}, "Document");
  }
  std::vector<std::string> sheets_tried() const {
    std::vector<std::string> sheets;
    for (const auto& attempt : server.tries) sheets.push_back(attempt.sheet);
    return sheets;
  }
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

// A server that cannot be reached, does not answer or breaks off keeps the sheet first: it is
// tried again after a pause that doubles up to 2 s, and the sheets behind it wait their turn.
// A server that settles it loses that sheet alone, with its words, and the next goes at once.
TEST_F(SpoolQueueTest, ASheetIsTriedAgainUntilTheServerTakesItOrSettlesIt) {
  server.script = {PrintOutcome::no_server,
                   PrintOutcome::timed_out,
                   PrintOutcome::connection_lost,
                   PrintOutcome::no_server,
                   PrintOutcome::no_server,
                   PrintOutcome::no_server,
                   PrintOutcome::no_server,
                   PrintOutcome::taken,
                   {PrintOutcome::not_taken, "the print server did not take it: out of paper"},
                   PrintOutcome::no_server,
                   PrintOutcome::no_pdf};
  server.ms = 10;
  spool([&] {
    for (const char* sheet : {"ONE", "TWO", "THREE", "FOUR"}) hand_over(sheet);
  });
  const std::vector<std::string> order = {"ONE", "ONE", "ONE", "ONE",   "ONE",   "ONE",
                                          "ONE", "ONE", "TWO", "THREE", "THREE", "FOUR"};
  EXPECT_EQ(sheets_tried(), order);
  std::vector<std::int64_t> pauses;
  for (std::size_t i = 1; i < server.tries.size(); ++i) {
    pauses.push_back(server.tries[i].at_ms - server.tries[i - 1].at_ms - server.ms);
  }
  const std::vector<std::int64_t> expected = {100, 200, 400, 800, 1600, 2000, 2000, 0, 0, 100, 0};
  EXPECT_EQ(pauses, expected);
  EXPECT_EQ(errors.str(),
            "imcalc: sheet 2 was not printed: the print server did not take it: out of paper\n"
            "imcalc: sheet 3 was not printed: its PDF could not be made\n");
}

// The end gives the sheets the time the server takes: a server that takes a sheet every 3 s
// gets all of them out, though they take longer than the end's 5 s; one that has stopped
// taking them loses what is left 5 s after the last it took, each sheet its line saying why.
TEST_F(SpoolQueueTest, TheEndWaitsWhileTheServerTakesSheetsAndNotOnceItStalls) {
  server.ms = 3000;
  server.script = {PrintOutcome::taken,     PrintOutcome::taken,     PrintOutcome::taken,
                   PrintOutcome::timed_out, PrintOutcome::timed_out, PrintOutcome::timed_out};
  spool([&] {
    for (const char* sheet : {"ONE", "TWO", "THREE", "FOUR", "FIVE"}) hand_over(sheet);
    queue.end_sends_within(5000);
  });
  const std::vector<std::string> order = {"ONE", "TWO", "THREE", "FOUR", "FOUR"};
  EXPECT_EQ(sheets_tried(), order);
  EXPECT_EQ(server.limits, std::vector<int>{5000});
  EXPECT_EQ(errors.str(),
            "imcalc: sheet 4 was not printed: the program ended before the print server took it "
            "(the print server did not answer in time)\n"
            "imcalc: sheet 5 was not printed: the program ended before the print server took it\n");
}

// A full queue holds the hand-off, not the sheet: it waits for room, in order, and nothing is
// lost; the end's beginning lets a waiting hand-off through at once.
TEST(SpoolQueue, AFullQueueMakesTheHandOffWaitUntilThereIsRoomOrTheEndBegins) {
  class GateServer : public Spooler {
   public:
    PrintResult send_sheet(const Sheet& sheet, std::string_view) override {
      std::unique_lock guard(lock_);
      printed.push_back(sheet.lines[0].substr(0, 2));
      changed_.wait(guard, [this] { return open_; });
      return PrintOutcome::taken;
    }
    void open() {
      const std::lock_guard guard(lock_);
      open_ = true;
      changed_.notify_all();
    }
    std::vector<std::string> printed;

   private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
  };
  const auto sheet_lines = [](int n) {
    std::vector<std::string> lines(page_lines, std::string(page_columns, ' '));
    lines[0].replace(0, 2, (n < 10 ? "0" : "") + std::to_string(n));
    return lines;
  };
  for (const bool by_end : {false, true}) {
    SCOPED_TRACE(by_end ? "the end begins" : "the server takes them");
    RealClock clock;
    GateServer server;
    std::ostringstream errors;
    Doorbell room;
    SpoolQueue queue(server, clock, errors, &room, 3);
    {
      const SpoolThread spool(queue);
      for (int n = 1; n <= 3; ++n) queue.send_sheet(Sheet{sheet_lines(n)}, "Document");
      EXPECT_FALSE(queue.has_room());
      const std::uint64_t rings = room.rings();
      std::atomic<bool> handed_over{false};
      std::jthread program([&] {
        queue.send_sheet(Sheet{sheet_lines(4)}, "Document");
        handed_over = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(handed_over) << "the hand-off must wait for room";
      if (by_end) {
        queue.end_sends_within(60'000);
        program.join();
        EXPECT_EQ(room.rings(), rings) << "no room was made";
        server.open();
      } else {
        server.open();
        program.join();
        EXPECT_GT(room.rings(), rings) << "the room made is not rung";
      }
      queue.finish();
    }
    EXPECT_EQ(server.printed, (std::vector<std::string>{"01", "02", "03", "04"}));
    EXPECT_EQ(errors.str(), "");
  }
}

// Whatever holds the spool thread (a send that never returns, a standard error that nobody
// reads), the end waits no longer than its own limit and the lines' grace; a spool thread
// that has failed is not waited for at all.
TEST(SpoolQueue, TheEndDoesNotWaitForASpoolThreadThatIsHeldOrGone) {
  class StuckServer : public Spooler {
   public:
    PrintResult send_sheet(const Sheet&, std::string_view) override {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [this] { return let_go_; });
      return PrintOutcome::taken;
    }
    void let_go() {
      const std::lock_guard guard(lock_);
      let_go_ = true;
      changed_.notify_all();
    }

   private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool let_go_ = false;
  } stuck;
  class FailingServer : public Spooler {
   public:
    PrintResult send_sheet(const Sheet&, std::string_view) override {
      throw std::runtime_error("the spool thread fails");
    }
  } failing;
  const std::vector<std::string> lines(page_lines, std::string(page_columns, ' '));
  for (Spooler* server : std::vector<Spooler*>{&stuck, &failing}) {
    const bool is_stuck = server == &stuck;
    SCOPED_TRACE(is_stuck ? "held" : "failed");
    RealClock clock;
    std::ostringstream errors;
    SpoolQueue queue(*server, clock, errors);
    std::jthread spool_thread([&] {
      try {
        queue.run();
      } catch (const std::runtime_error&) {
      }
    });
    queue.send_sheet(Sheet{lines}, "Document");
    const int limit_ms = is_stuck ? 100 : 60'000;
    queue.end_sends_within(limit_ms);
    const auto start = std::chrono::steady_clock::now();
    queue.finish();
    const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (is_stuck) {
      EXPECT_GE(took_ms, limit_ms + SpoolQueue::lines_grace_ms - 20);
      stuck.let_go();
    }
    // Far below the limit; the bound is only there to catch a wait for the whole limit.
    EXPECT_LT(took_ms, limit_ms + SpoolQueue::lines_grace_ms + 5000);
  }
}

}  // namespace
}  // namespace imcalc
