#include "devices/cups_spooler.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "platform/printer_page.h"

namespace imcalc {
namespace {

enum class Step { none, dest, info, media, create, start, write, finish };

// libcups as a script: every call succeeds up to the step told to fail.
class FakeCups : public CupsCalls {
 public:
  cups_dest_t* default_dest() override {
    calls.push_back("dest");
    return fails == Step::dest ? nullptr : &dest_;
  }
  void free_dest(cups_dest_t*) override { calls.push_back("free dest"); }
  cups_dinfo_t* copy_dest_info(cups_dest_t*) override {
    calls.push_back("info");
    return fails == Step::info ? nullptr : reinterpret_cast<cups_dinfo_t*>(&info_);
  }
  void free_dest_info(cups_dinfo_t*) override { calls.push_back("free info"); }
  bool media_default(cups_dest_t*, cups_dinfo_t*, cups_size_t& size) override {
    calls.push_back("media");
    size = media;
    return fails != Step::media;
  }
  bool create_job(cups_dest_t*, cups_dinfo_t*, const char* title, int& job_id) override {
    calls.push_back(std::string("create ") + title);
    job_id = 7;
    return fails != Step::create;
  }
  bool start_document(cups_dest_t*, cups_dinfo_t*, int job_id, const char* name) override {
    calls.push_back("start " + std::to_string(job_id) + " " + name);
    return fails != Step::start;
  }
  bool write_data(const char* data, std::size_t size) override {
    calls.push_back("write");
    written.append(data, size);
    return fails != Step::write;
  }
  bool finish_document(cups_dest_t*, cups_dinfo_t*) override {
    calls.push_back("finish");
    return fails != Step::finish;
  }
  void cancel_job(cups_dest_t*, int job_id) override {
    calls.push_back("cancel " + std::to_string(job_id));
  }

  Step fails = Step::none;
  // A4 with 5 mm margins left and right, 4 mm at top and bottom.
  cups_size_t media{"iso_a4_210x297mm", 21000, 29700, 400, 500, 500, 400};
  std::vector<std::string> calls;
  std::string written;

 private:
  cups_dest_t dest_{};
  int info_ = 0;
};

struct Page {
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(sheet_width_px) * sheet_height_px, 255);
  std::vector<std::string> lines = std::vector<std::string>(page_lines, std::string(80, ' '));
  Sheet sheet() const { return Sheet{pixels, lines}; }
};

int count_pages(const std::string& pdf) {
  const std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(
      std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST(CupsSpooler, OneJobNamedDocumentHoldingOnePdfPage) {
  FakeCups cups;
  CupsSpooler spooler(cups);
  Page page;
  page.pixels[0] = 0;
  testing::internal::CaptureStderr();
  spooler.send_sheet(page.sheet(), "Document");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> expected = {
      "dest",  "info",   "media",     "create Document", "start 7 Document",
      "write", "finish", "free info", "free dest"};
  EXPECT_EQ(cups.calls, expected);
  EXPECT_EQ(cups.written.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(count_pages(cups.written), 1);
  // The page is the media, in points; the image keeps its pixels sharp.
  EXPECT_NE(cups.written.find("/MediaBox [ 0 0 595.275591 841.889764 ]"), std::string::npos);
  EXPECT_NE(cups.written.find("/Interpolate false"), std::string::npos);
  EXPECT_LT(cups.written.size(), 100'000u);
}

TEST(CupsSpooler, EveryFailureIsSilentAndReleasesWhatItTook) {
  struct Case {
    Step fails;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {Step::dest, {"dest"}},
      {Step::info, {"dest", "info", "free dest"}},
      {Step::media, {"dest", "info", "media", "free info", "free dest"}},
      {Step::create, {"dest", "info", "media", "create Document", "free info", "free dest"}},
      {Step::start,
       {"dest", "info", "media", "create Document", "start 7 Document", "cancel 7", "free info",
        "free dest"}},
      {Step::write,
       {"dest", "info", "media", "create Document", "start 7 Document", "write", "finish",
        "cancel 7", "free info", "free dest"}},
      {Step::finish,
       {"dest", "info", "media", "create Document", "start 7 Document", "write", "finish",
        "cancel 7", "free info", "free dest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fails));
    FakeCups cups;
    cups.fails = c.fails;
    CupsSpooler spooler(cups);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(spooler.send_sheet(Page{}.sheet(), "Document"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cups.calls, c.calls);
  }
}

TEST(CupsSpooler, MediaWithoutPrintableAreaLosesTheSheet) {
  FakeCups cups;
  cups.media.left = cups.media.width - cups.media.right;
  CupsSpooler spooler(cups);
  spooler.send_sheet(Page{}.sheet(), "Document");
  const std::vector<std::string> expected = {"dest", "info", "media", "free info", "free dest"};
  EXPECT_EQ(cups.calls, expected);
}

TEST(CupsSpooler, ThePageGoesOnAfterAFailedSend) {
  FakeCups cups;
  cups.fails = Step::create;
  CupsSpooler spooler(cups);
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
  for (int x = 0; x < 8; ++x) inked.pixels[static_cast<std::size_t>(x)] = 0;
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
