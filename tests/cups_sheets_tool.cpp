// Sends test sheets through the CUPS spooler, or checks a rendering of one, for the system
// test of printing; also reports what each sheet cost.
//
//   imcalc-cups-sheets send COUNT     one line per sheet on stdout: "sheet N ms=T bytes=B"
//   imcalc-cups-sheets check PGM      exit 0 when the rendering shows the test sheet's ink

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "devices/cups_calls.h"
#include "devices/cups_spooler.h"
#include "platform/printer_page.h"
#include "platform/virtual_clock.h"

namespace imcalc {
namespace {

// Full blocks on lines 10 to 12, columns 11 to 30: ink that survives any rendering.
constexpr int block_first_line = 10;
// Lines and columns are 1-based, matching the page's own numbering; the check below finds each
// cell's centre from these same four bounds.
constexpr int block_last_line = 12;
constexpr int block_first_column = 11;
constexpr int block_last_column = 30;

// Passes every call to libcups and counts the bytes of each job.
class MeasuredCups : public CupsCalls {
 public:
  // Each override forwards unchanged to the libcups calls, so the spooler behaves exactly as in
  // use; only write_data adds anything.
  std::string server_for_sheet() override { return real_.server_for_sheet(); }
  http_t* connect(const Patience& patience, int* cancel) override {
    return real_.connect(patience, cancel);
  }
  bool still_open(http_t* http) override { return real_.still_open(http); }
  void close(http_t* http) override { real_.close(http); }
  cups_dest_t* default_dest(http_t* http) override { return real_.default_dest(http); }
  void free_dest(cups_dest_t* dest) override { real_.free_dest(dest); }
  cups_dinfo_t* copy_dest_info(http_t* http, cups_dest_t* dest) override {
    return real_.copy_dest_info(http, dest);
  }
  void free_dest_info(cups_dinfo_t* info) override { real_.free_dest_info(info); }
  bool media_default(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                     cups_size_t& size) override {
    return real_.media_default(http, dest, info, size);
  }
  bool create_job(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* title,
                  int& job_id) override {
    return real_.create_job(http, dest, info, title, job_id);
  }
  bool start_document(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                      const char* name) override {
    return real_.start_document(http, dest, info, job_id, name);
  }
  // The count covers every chunk the spooler writes for a job, so after one send it holds the size
  // of that sheet's document.
  bool write_data(http_t* http, const char* data, std::size_t size) override {
    bytes += size;
    return real_.write_data(http, data, size);
  }
  bool finish_document(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) override {
    return real_.finish_document(http, dest, info);
  }
  bool cancel_job(http_t* http, cups_dest_t* dest, int job_id) override {
    return real_.cancel_job(http, dest, job_id);
  }
  int job_state(http_t* http, cups_dest_t* dest, int job_id) override {
    return real_.job_state(http, dest, job_id);
  }
  CupsFailure last_failure(http_t* http, cups_dest_t* dest) override {
    return real_.last_failure(http, dest);
  }

  // Reset by send before each sheet, so it never carries a sum across sheets.
  std::size_t bytes = 0;

 private:
  CupsCalls& real_ = libcups_calls();
};

// Unbounded patience, for the check of a rendering against a working server.
class Unhurried : public Patience {
 public:
  // The check does a single connect and one query, so a fixed minute stands in for waiting as long
  // as needed.
  int ms_left() const override { return 60000; }
};

// Builds each sheet through the same PrinterPage a program uses, so the bytes and time measured
// are those of a real sheet; a count of zero or less sends nothing and still exits 0.
int send(int count) {
  MeasuredCups cups;
  CupsSpooler spooler(cups);
  VirtualClock clock;
  PrinterPage page(clock, spooler);
  for (int n = 1; n <= count; ++n) {
    page.print_text("SHEET " + std::to_string(n), true);
    for (int line = 2; line < block_first_line; ++line) page.print_text("", true);
    for (int line = block_first_line; line <= block_last_line; ++line) {
      // Ten spaces then twenty block characters place the ink in columns 11 to 30.
      page.print_text(std::string(block_first_column - 1, ' ') +
                          std::string(block_last_column - block_first_column + 1, '\xDB'),
                      true);
    }
    cups.bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    // Only this call is timed: the text above is laid out without touching the server, and the
    // sheet goes out here.
    page.send_if_pending();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("sheet %d ms=%.2f bytes=%zu\n", n, took.count(), cups.bytes);
  }
  return 0;
}

// Reads a binary grey PGM whose header is magic, width, height and maximum value, followed by one
// byte per pixel.
int check(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int max_value = 0;
  in >> magic >> width >> height >> max_value;
  // Skips the single blank that ends the header, so the read below starts at the first pixel.
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  // Testing the stream after the read also rejects a file too short for its stated size.
  if (magic != "P5" || !in) {
    std::fprintf(stderr, "%s: not a grey PGM\n", path);
    return 1;
  }
  // Where the sheet lies on the rendering: the default media's printable area.
  CupsCalls& cups = libcups_calls();
  const Unhurried patience;
  int never_cancelled = 0;
  cups.server_for_sheet();
  http_t* http = cups.connect(patience, &never_cancelled);
  cups_dest_t* dest = http != nullptr ? cups.default_dest(http) : nullptr;
  cups_dinfo_t* info = dest != nullptr ? cups.copy_dest_info(http, dest) : nullptr;
  cups_size_t media{};
  if (info == nullptr || !cups.media_default(http, dest, info, media)) {
    std::fprintf(stderr, "no default destination with a default media\n");
    return 1;
  }
  // For example, a 2100 px wide rendering of 21000-unit media gives 0.1 px per unit; with 500-unit
  // side margins the printable 20000 units are 2000 px, and at 80 columns each cell is 25 px wide.
  const double px_per_unit_x = static_cast<double>(width) / media.width;
  const double px_per_unit_y = static_cast<double>(height) / media.length;
  const double cell_w = (media.width - media.left - media.right) * px_per_unit_x / page_columns;
  const double cell_h = (media.length - media.top - media.bottom) * px_per_unit_y / page_lines;
  const double left = media.left * px_per_unit_x;
  const double top = media.top * px_per_unit_y;
  auto pixel_at = [&](double x, double y) {
    return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
  };
  int faults = 0;
  // The middle of every block cell is black; the blank lower half of the sheet is white.
  for (int line = block_first_line; line <= block_last_line; ++line) {
    for (int column = block_first_column; column <= block_last_column; ++column) {
      // The half-cell offset turns a 1-based column into its centre: column 11 lies at left + 10.5
      // cells.
      const double x = left + (column - 0.5) * cell_w;
      const double y = top + (line - 0.5) * cell_h;
      // Any centre lighter than 64 of 255 counts as missing ink.
      if (pixel_at(x, y) > 64) ++faults;
    }
  }
  for (double y = top + 30 * cell_h; y < top + 60 * cell_h - 1; y += 1) {
    for (double x = left; x < left + 80 * cell_w - 1; x += 1) {
      if (pixel_at(x, y) < 192) ++faults;
    }
  }
  std::printf("media %s %dx%d margins l=%d r=%d t=%d b=%d; %d faults\n", media.media, media.width,
              media.length, media.left, media.right, media.top, media.bottom, faults);
  // Released in the reverse order of acquisition: info, then destination, then connection.
  cups.free_dest_info(info);
  cups.free_dest(dest);
  cups.close(http);
  return faults == 0 ? 0 : 1;
}

}  // namespace
}  // namespace imcalc

int main(int argc, char** argv) {
  // Only exactly two arguments select a mode; anything else prints the usage and exits 2. A COUNT
  // that is not a number reads as 0, so no sheets are sent.
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "send") return imcalc::send(std::atoi(argv[2]));
  if (mode == "check") return imcalc::check(argv[2]);
  std::fprintf(stderr, "usage: imcalc-cups-sheets send COUNT | check PGM\n");
  return 2;
}
