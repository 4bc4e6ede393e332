#include "devices/cups_spooler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "devices/cups_calls.h"
#include "devices/sheet_pdf.h"
#include "platform/printer_page.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

enum class Step { none, connect, dest, info, media, create, start, write, finish };

// libcups as a script: every call succeeds up to the step told to fail. That step returns
// failure, throws bad_alloc, or stalls as a server that never answers: it waits on the
// virtual clock as libcups would, a connect for the time it was given unless cancelled, a
// wait on the connection for as long as the patience given to the connection lasts.
class FakeCups : public CupsCalls {
 public:
  // A step that fails is refused by the server, or the connection breaks, or the call throws
  // bad_alloc, or the server stalls.
  enum class How { fails, breaks, throws, stalls };

  std::string server_for_sheet() override { return server; }
  http_t* connect(const Patience& patience, int* cancel) override {
    patience_ = &patience;
    connect_ms_ = patience.ms_left();
    cancel_ = cancel;
    return step("connect", Step::connect) ? reinterpret_cast<http_t*>(&http_) : nullptr;
  }
  bool still_open(http_t* http) override {
    EXPECT_EQ(http, reinterpret_cast<http_t*>(&http_));
    return open;
  }
  void close(http_t* http) override {
    EXPECT_EQ(http, reinterpret_cast<http_t*>(&http_));
    calls.push_back("close");
  }
  cups_dest_t* default_dest(http_t*) override {
    return step("dest", Step::dest) ? &dest_ : nullptr;
  }
  void free_dest(cups_dest_t*) override { calls.push_back("free dest"); }
  cups_dinfo_t* copy_dest_info(http_t*, cups_dest_t*) override {
    return step("info", Step::info) ? reinterpret_cast<cups_dinfo_t*>(&info_) : nullptr;
  }
  void free_dest_info(cups_dinfo_t*) override { calls.push_back("free info"); }
  bool media_default(http_t*, cups_dest_t*, cups_dinfo_t*, cups_size_t& size) override {
    size = media;
    return step("media", Step::media);
  }
  bool create_job(http_t*, cups_dest_t*, cups_dinfo_t*, const char* title, int& job_id) override {
    job_id = 7;
    return step(std::string("create ") + title, Step::create);
  }
  bool start_document(http_t*, cups_dest_t*, cups_dinfo_t*, int job_id, const char* name) override {
    return step("start " + std::to_string(job_id) + " " + name, Step::start);
  }
  bool write_data(http_t*, const char* data, std::size_t size) override {
    written.append(data, size);
    return step("write", Step::write);
  }
  bool finish_document(http_t*, cups_dest_t*, cups_dinfo_t*) override {
    return step("finish", Step::finish);
  }
  bool cancel_job(http_t*, cups_dest_t*, int job_id) override {
    return step("cancel " + std::to_string(job_id), Step::none);
  }
  int job_state(http_t*, cups_dest_t*, int job_id) override {
    calls.push_back("state " + std::to_string(job_id));
    return left_job_state;
  }
  CupsFailure last_failure(http_t*, cups_dest_t* dest) override {
    if (how != How::fails) return {false, {}};
    return {true, dest == nullptr ? "no such destination" : "refused"};
  }

  Step fails = Step::none;
  How how = How::fails;
  // How many times the step fails; then it works again.
  int fails_times = 1'000'000;
  std::string server = "localhost 631";
  // Whether a kept connection is still open.
  bool open = true;
  // What the server says of a job that a broken send left.
  int left_job_state = 0;
  // How long each call takes.
  int call_ms = 0;
  VirtualClock clock;
  // A4 with 5 mm margins left and right, 4 mm at top and bottom.
  cups_size_t media{"iso_a4_210x297mm", 21000, 29700, 400, 500, 500, 400};
  std::vector<std::string> calls;
  std::string written;

 private:
  bool step(const std::string& call, Step which) {
    calls.push_back(call);
    if (call_ms > 0) clock.advance(call_ms);
    if (which == Step::none || which != fails || fails_times == 0) return true;
    --fails_times;
    if (how == How::throws) throw std::bad_alloc();
    if (how == How::stalls && which == Step::connect) {
      // As httpConnect2 looks at the cancel flag, every quarter of a second.
      const std::int64_t end_ms = clock.now_ms() + connect_ms_;
      while (clock.now_ms() < end_ms && std::atomic_ref<int>(*cancel_).load() == 0) {
        clock.advance(std::min<std::int64_t>(250, end_ms - clock.now_ms()));
      }
    } else if (how == How::stalls) {
      // As libcups asks its timeout callback, every tenth of a second.
      while (patience_->ms_left() > 0) clock.advance(100);
    }
    return false;
  }

  const Patience* patience_ = nullptr;
  int connect_ms_ = 0;
  int* cancel_ = nullptr;
  int http_ = 0;
  char dest_name_[4] = "PDF";
  cups_dest_t dest_{dest_name_, nullptr, 0, 0, nullptr};
  int info_ = 0;
};

struct Page {
  std::vector<std::string> lines = std::vector<std::string>(page_lines, std::string(80, ' '));
  Sheet sheet() const { return Sheet{lines}; }
};

// The page objects of a PDF: "/Type", blanks, "/Page" and then anything but the "s" of
// "/Pages".
int count_pages(const std::string& pdf) {
  int pages = 0;
  for (std::size_t at = pdf.find("/Type"); at != std::string::npos;
       at = pdf.find("/Type", at + 1)) {
    std::size_t name = at + 5;
    while (name < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[name]))) ++name;
    if (pdf.compare(name, 5, "/Page") == 0 && name + 5 < pdf.size() && pdf[name + 5] != 's') {
      ++pages;
    }
  }
  return pages;
}

TEST(CupsSpooler, OneJobNamedDocumentHoldingOnePdfPage) {
  FakeCups cups;
  CupsSpooler spooler(cups, &cups.clock);
  Page page;
  page.lines[0][0] = '\xDB';
  testing::internal::CaptureStderr();
  spooler.send_sheet(page.sheet(), "Document");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> expected = {
      "connect",          "dest",  "info",   "media",     "create Document",
      "start 7 Document", "write", "finish", "free info", "free dest"};
  EXPECT_EQ(cups.calls, expected);
  EXPECT_EQ(cups.written.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(count_pages(cups.written), 1);
  // The page is the media, in points; the image keeps its pixels sharp.
  EXPECT_NE(cups.written.find("/MediaBox [ 0 0 595.275591 841.889764 ]"), std::string::npos);
  EXPECT_NE(cups.written.find("/Interpolate false"), std::string::npos);
  EXPECT_LT(cups.written.size(), 100'000u);
}

// Whether a call is refused, breaks its connection, throws bad_alloc or stalls until the sheet
// is given up, the spooler says why (it writes nothing itself) and all it took is released. A
// server that refused a document hears the job cancelled; a job that a broken or stalled send
// left is left for the next try to settle.
TEST(CupsSpooler, EveryFailureSaysWhyAndReleasesWhatItTook) {
  using How = FakeCups::How;
  struct Case {
    Step fails;
    std::vector<How> hows;
    std::vector<std::string> calls;
  };
  const std::vector<How> all = {How::fails, How::breaks, How::throws, How::stalls};
  const std::vector<std::string> through_create = {"connect", "dest", "info", "media",
                                                   "create Document"};
  const auto then = [&](std::vector<std::string> more) {
    std::vector<std::string> calls = through_create;
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
  };
  const std::vector<Case> cases = {
      {Step::connect, all, {"connect"}},
      {Step::dest, all, {"connect", "dest", "close"}},
      {Step::info, all, {"connect", "dest", "info", "free dest", "close"}},
      {Step::media, all, {"connect", "dest", "info", "media", "free info", "free dest", "close"}},
      {Step::create, all, then({"free info", "free dest", "close"})},
      {Step::start,
       {How::fails},
       then({"start 7 Document", "cancel 7", "free info", "free dest", "close"})},
      {Step::start,
       {How::breaks, How::stalls},
       then({"start 7 Document", "free info", "free dest", "close"})},
      {Step::write,
       {How::fails},
       then(
           {"start 7 Document", "write", "finish", "cancel 7", "free info", "free dest", "close"})},
      {Step::write,
       {How::breaks},
       then({"start 7 Document", "write", "finish", "free info", "free dest", "close"})},
      {Step::finish,
       {How::fails},
       then(
           {"start 7 Document", "write", "finish", "cancel 7", "free info", "free dest", "close"})},
      {Step::finish,
       {How::breaks, How::stalls},
       then({"start 7 Document", "write", "finish", "free info", "free dest", "close"})},
  };
  for (const Case& c : cases) {
    for (How how : c.hows) {
      SCOPED_TRACE(testing::Message()
                   << "step " << static_cast<int>(c.fails) << " how " << static_cast<int>(how));
      FakeCups cups;
      cups.fails = c.fails;
      cups.how = how;
      CupsSpooler spooler(cups, &cups.clock);
      // Why the sheet was lost: memory, time, the connection, or the server's answer.
      PrintResult expected =
          how == How::throws         ? PrintOutcome::out_of_memory
          : how == How::stalls       ? PrintOutcome::timed_out
          : c.fails == Step::connect ? PrintOutcome::no_server
          : how == How::breaks       ? PrintOutcome::connection_lost
          : c.fails == Step::dest ? PrintResult{PrintOutcome::no_destination, "no such destination"}
          : c.fails == Step::info
              ? PrintResult{PrintOutcome::no_destination,
                            "the destination \"PDF\" could not be asked: refused"}
          : c.fails == Step::media
              ? PrintResult{PrintOutcome::no_destination,
                            "the destination \"PDF\" gives no paper size to print on"}
              : PrintResult{PrintOutcome::not_taken, "the print server did not take it: refused"};
      testing::internal::CaptureStderr();
      PrintResult result;
      EXPECT_NO_THROW(result = spooler.send_sheet(Page{}.sheet(), "Document"));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(result.outcome, expected.outcome);
      EXPECT_EQ(result.words, expected.words);
      EXPECT_EQ(cups.calls, c.calls);
      if (how == How::stalls) {
        EXPECT_EQ(cups.clock.now_ms(), CupsSpooler::sheet_ms);
      }
    }
  }
}

// A send that broke off after its job was made leaves the job for the next try of the same
// sheet, which asks the server about it first: a job with the whole sheet counts as printed
// and is not sent again; one still waiting for its document is cancelled and the sheet sent
// anew; one the server no longer has, or has given up, is simply sent anew. A server that does
// not answer the question leaves the job for the try after.
TEST(CupsSpooler, ASheetWhoseSendBrokeOffIsNeverPrintedTwice) {
  const std::vector<std::string> sent = {
      "dest",  "info",   "media",     "create Document", "start 7 Document",
      "write", "finish", "free info", "free dest"};
  const auto asked = [&](std::vector<std::string> between, bool sent_anew) {
    std::vector<std::string> calls = {"connect", "dest", "state 7"};
    calls.insert(calls.end(), between.begin(), between.end());
    if (sent_anew) {
      calls.insert(calls.end(), sent.begin() + 1, sent.end());
    } else {
      calls.push_back("free dest");
    }
    return calls;
  };
  struct Case {
    const char* what;
    int state;
    PrintOutcome outcome;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"pending", IPP_JSTATE_PENDING, PrintOutcome::taken, asked({}, false)},
      {"printing", IPP_JSTATE_PROCESSING, PrintOutcome::taken, asked({}, false)},
      {"printed", IPP_JSTATE_COMPLETED, PrintOutcome::taken, asked({}, false)},
      {"waiting for its document", IPP_JSTATE_HELD, PrintOutcome::taken, asked({"cancel 7"}, true)},
      {"cancelled", IPP_JSTATE_CANCELED, PrintOutcome::taken, asked({}, true)},
      {"aborted", IPP_JSTATE_ABORTED, PrintOutcome::taken, asked({}, true)},
      {"unknown", 0, PrintOutcome::taken, asked({}, true)},
      {"no answer",
       -1,
       PrintOutcome::connection_lost,
       {"connect", "dest", "state 7", "free dest", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCups cups;
    cups.fails = Step::write;
    cups.how = FakeCups::How::breaks;
    cups.fails_times = 1;
    CupsSpooler spooler(cups, &cups.clock);
    EXPECT_EQ(spooler.send_sheet(Page{}.sheet(), "Document").outcome,
              PrintOutcome::connection_lost);
    cups.calls.clear();
    cups.left_job_state = c.state;
    EXPECT_EQ(spooler.send_sheet(Page{}.sheet(), "Document").outcome, c.outcome);
    EXPECT_EQ(cups.calls, c.calls);
  }
}

// At the end each sheet the server takes gives the next the end's whole time again: a server
// slower than the limit gets every sheet out, and one that stalls is given up that long after
// the last it took.
TEST(CupsSpooler, AtTheEndEachSheetTakenRenewsTheLimit) {
  FakeCups cups;
  cups.call_ms = 100;
  CupsSpooler spooler(cups, &cups.clock);
  spooler.end_sends_within(1500);
  for (int sheet = 1; sheet <= 3; ++sheet) {
    EXPECT_EQ(spooler.send_sheet(Page{}.sheet(), "Document").outcome, PrintOutcome::taken)
        << "sheet " << sheet;
  }
  const std::int64_t last_taken_ms = cups.clock.now_ms();
  EXPECT_GT(last_taken_ms, 1500);
  cups.call_ms = 0;
  cups.fails = Step::write;
  cups.how = FakeCups::How::stalls;
  EXPECT_EQ(spooler.send_sheet(Page{}.sheet(), "Document").outcome, PrintOutcome::out_of_time);
  EXPECT_EQ(cups.clock.now_ms(), last_taken_ms + 1500);
}

// Each sheet has its own time: a stalled sheet does not shorten the next one's.
TEST(CupsSpooler, EachSheetWaitsItsOwnTime) {
  FakeCups cups;
  cups.fails = Step::write;
  cups.how = FakeCups::How::stalls;
  CupsSpooler spooler(cups, &cups.clock);
  spooler.send_sheet(Page{}.sheet(), "Document");
  spooler.send_sheet(Page{}.sheet(), "Document");
  EXPECT_EQ(cups.clock.now_ms(), 2 * CupsSpooler::sheet_ms);
}

// The orderly end cuts the send in flight short, also in a connect given the sheet's whole
// time, and later sends give up at once until it sets a new limit; a working server is not
// hurried.
TEST(CupsSpooler, ALimitCutsTheSendInFlightAndThoseAfterIt) {
  for (Step stalled : {Step::write, Step::connect}) {
    SCOPED_TRACE(stalled == Step::write ? "stalled write" : "stalled connect");
    FakeCups cups;
    cups.fails = stalled;
    cups.how = FakeCups::How::stalls;
    CupsSpooler spooler(cups, &cups.clock);
    cups.clock.on_advance = [&] {
      if (cups.clock.now_ms() == 1000) spooler.end_sends_within(500);
    };
    EXPECT_EQ(spooler.send_sheet(Page{}.sheet(), "Document").outcome, PrintOutcome::out_of_time);
    EXPECT_EQ(cups.clock.now_ms(), 1500);

    cups.calls.clear();
    spooler.send_sheet(Page{}.sheet(), "Document");
    EXPECT_TRUE(cups.calls.empty());
    EXPECT_EQ(cups.clock.now_ms(), 1500);

    cups.fails = Step::none;
    spooler.end_sends_within(2500);
    cups.calls.clear();
    spooler.send_sheet(Page{}.sheet(), "Document");
    EXPECT_EQ(cups.calls.back(), "free dest");
    EXPECT_EQ(std::count(cups.calls.begin(), cups.calls.end(), "finish"), 1);
  }
}

// The connection of a sheet sent is kept for the next, and made anew after a sheet that
// failed or was given up, or when the server has closed it or another server is named. A
// kept connection that fails before the job is made gets the sheet a second try on a new
// one, and no more.
TEST(CupsSpooler, TheConnectionServesSheetAfterSheetWhileItWorks) {
  using How = FakeCups::How;
  const std::vector<std::string> sent = {
      "dest",  "info",   "media",     "create Document", "start 7 Document",
      "write", "finish", "free info", "free dest"};
  auto anew = [&](std::vector<std::string> before) {
    before.push_back("connect");
    before.insert(before.end(), sent.begin(), sent.end());
    return before;
  };
  struct Case {
    const char* what;
    std::function<void(FakeCups&)> first;
    std::function<void(FakeCups&)> second;
    std::vector<std::string> second_calls;
  };
  const std::vector<Case> cases = {
      {"sent", [](FakeCups&) {}, [](FakeCups&) {}, sent},
      {"failed",
       [](FakeCups& c) {
         c.fails = Step::write;
         c.fails_times = 1;
       },
       [](FakeCups&) {}, anew({})},
      {"given up with its job left",
       [](FakeCups& c) {
         c.fails = Step::finish;
         c.how = How::stalls;
         c.fails_times = 1;
       },
       [](FakeCups&) {},
       {"connect", "dest", "state 7", "info", "media", "create Document", "start 7 Document",
        "write", "finish", "free info", "free dest"}},
      {"closed by the server", [](FakeCups&) {}, [](FakeCups& c) { c.open = false; },
       anew({"close"})},
      {"another server", [](FakeCups&) {}, [](FakeCups& c) { c.server = "/run/other.sock 631"; },
       anew({"close"})},
      {"dropped before the job", [](FakeCups&) {},
       [](FakeCups& c) {
         c.fails = Step::info;
         c.how = How::breaks;
         c.fails_times = 1;
       },
       anew({"dest", "info", "free dest", "close"})},
      {"dropped for good",
       [](FakeCups&) {},
       [](FakeCups& c) {
         c.fails = Step::dest;
         c.how = How::breaks;
       },
       {"dest", "close", "connect", "dest", "close"}},
      {"refused before the job",
       [](FakeCups&) {},
       [](FakeCups& c) {
         c.fails = Step::info;
         c.fails_times = 1;
       },
       {"dest", "info", "free dest", "close"}},
      {"failed at the job",
       [](FakeCups&) {},
       [](FakeCups& c) {
         c.fails = Step::create;
         c.fails_times = 1;
       },
       {"dest", "info", "media", "create Document", "free info", "free dest", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCups cups;
    {
      CupsSpooler spooler(cups, &cups.clock);
      c.first(cups);
      spooler.send_sheet(Page{}.sheet(), "Document");
      cups.calls.clear();
      c.second(cups);
      spooler.send_sheet(Page{}.sheet(), "Document");
      EXPECT_EQ(cups.calls, c.second_calls);
      cups.calls.clear();
    }
    const bool kept = c.second_calls.back() != "close";
    EXPECT_EQ(cups.calls, kept ? std::vector<std::string>{"close"} : std::vector<std::string>{});
  }
}

TEST(CupsSpooler, ThePageGoesOnAfterAFailedSend) {
  FakeCups cups;
  cups.fails = Step::create;
  CupsSpooler spooler(cups, &cups.clock);
  VirtualClock clock;
  PrinterPage page(clock, spooler);
  page.print_text("one\f", false);
  for (int line = 1; line <= 60; ++line) page.print_text("", true);
  page.print_text("three", true);
  clock.advance(10000);
  page.background_check();
  page.send_if_pending();
  int creates = 0;
  for (const std::string& call : cups.calls) creates += call == "create Document" ? 1 : 0;
  EXPECT_EQ(creates, 3) << "form feed, line 60 and ten seconds: three sheets tried";
}

TEST(SheetPdf, BlankAndInkedSheetsEachMakeOnePageOfTheMedia) {
  // The ink is a one-bit stencil, so a blank sheet still makes its page.
  Page blank;
  Page inked;
  inked.lines[0][0] = '\xDB';
  const cups_size_t letter{"na_letter_8.5x11in", 21590, 27940, 635, 635, 635, 635};
  const auto blank_pdf = make_sheet_pdf(blank.sheet(), letter);
  const auto inked_pdf = make_sheet_pdf(inked.sheet(), letter);
  ASSERT_TRUE(blank_pdf && inked_pdf);
  EXPECT_EQ(count_pages(*blank_pdf), 1);
  EXPECT_NE(*blank_pdf, *inked_pdf);
  EXPECT_NE(inked_pdf->find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
  EXPECT_NE(inked_pdf->find("/ImageMask true"), std::string::npos);
}

}  // namespace
}  // namespace imcalc
