#include "devices/cups_spooler.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>

namespace imcalc {

namespace {

constexpr double points_per_hundredth_mm = 72.0 / 2540.0;
static_assert(sheet_width_px % 32 == 0, "a mask row is whole 32-bit words");

const char* no_password(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

class LibCups : public CupsCalls {
 public:
  cups_dest_t* default_dest() override {
    // Per thread in libcups: never let it ask for a password on the terminal.
    cupsSetPasswordCB2(no_password, nullptr);
    return cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  }
  void free_dest(cups_dest_t* dest) override { cupsFreeDests(1, dest); }
  cups_dinfo_t* copy_dest_info(cups_dest_t* dest) override {
    return cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  }
  void free_dest_info(cups_dinfo_t* info) override { cupsFreeDestInfo(info); }
  bool media_default(cups_dest_t* dest, cups_dinfo_t* info, cups_size_t& size) override {
    // cupsGetDestMediaDefault takes US Letter when the destination carries no "media" option
    // of its own, whatever the printer's default; so the printer's default is asked first.
    const char* name = cupsGetOption("media", dest->num_options, dest->options);
    if (name == nullptr) {
      ipp_attribute_t* media = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media");
      if (media != nullptr) name = ippGetString(media, 0, nullptr);
    }
    if (name != nullptr && cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, name,
                                                  CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0) {
      return true;
    }
    return cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT,
                                   &size) != 0;
  }
  bool create_job(cups_dest_t* dest, cups_dinfo_t* info, const char* title, int& job_id) override {
    job_id = 0;
    const ipp_status_t status =
        cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job_id, title, 0, nullptr);
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE && job_id > 0;
  }
  bool start_document(cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                      const char* name) override {
    return cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job_id, name, CUPS_FORMAT_PDF, 0,
                                 nullptr, 1) == HTTP_STATUS_CONTINUE;
  }
  bool write_data(const char* data, std::size_t size) override {
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size) == HTTP_STATUS_CONTINUE;
  }
  bool finish_document(cups_dest_t* dest, cups_dinfo_t* info) override {
    return cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }
  void cancel_job(cups_dest_t* dest, int job_id) override {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job_id);
  }
};

// A server that closes the connection mid-write must not kill the process with SIGPIPE:
// the signal is blocked on this thread for the send and a pending one is swallowed.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait{0, 0};
      sigtimedwait(&pipe_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
};

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The sheet's black pixels as a one-bit mask: a small stencil in the PDF.
Surface sheet_ink(const Sheet& sheet) {
  Surface ink(cairo_image_surface_create(CAIRO_FORMAT_A1, sheet_width_px, sheet_height_px));
  if (cairo_surface_status(ink.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(ink.get());
  unsigned char* data = cairo_image_surface_get_data(ink.get());
  const int stride = cairo_image_surface_get_stride(ink.get());
  for (int y = 0; y < sheet_height_px; ++y) {
    auto* words = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::fill(words, words + sheet_width_px / 32, 0u);
    const std::uint8_t* in = sheet.pixels.data() + static_cast<std::size_t>(y) * sheet_width_px;
    for (int x = 0; x < sheet_width_px; ++x) {
      if (in[x] >= 128) continue;
      // Cairo packs the first pixel of a word in its low bit on little-endian machines.
      const int bit = std::endian::native == std::endian::little ? x % 32 : 31 - x % 32;
      words[x / 32] |= 1u << bit;
    }
  }
  cairo_surface_mark_dirty(ink.get());
  return ink;
}

}  // namespace

CupsCalls& libcups_calls() {
  static LibCups calls;
  return calls;
}

std::optional<std::string> make_sheet_pdf(const Sheet& sheet, const cups_size_t& media) {
  const std::size_t pixel_count = static_cast<std::size_t>(sheet_width_px) * sheet_height_px;
  if (sheet.pixels.size() != pixel_count) return std::nullopt;
  const double area_width_pt = (media.width - media.left - media.right) * points_per_hundredth_mm;
  const double area_height_pt = (media.length - media.top - media.bottom) * points_per_hundredth_mm;
  if (area_width_pt <= 0 || area_height_pt <= 0) return std::nullopt;

  std::string pdf;
  Surface ink = sheet_ink(sheet);
  if (!ink) return std::nullopt;
  Surface page(cairo_pdf_surface_create_for_stream(append_to_string, &pdf,
                                                   media.width * points_per_hundredth_mm,
                                                   media.length * points_per_hundredth_mm));
  {
    Context cr(cairo_create(page.get()));
    cairo_translate(cr.get(), media.left * points_per_hundredth_mm,
                    media.top * points_per_hundredth_mm);
    // Each direction stretched on its own: the printable area decides, not the aspect.
    cairo_scale(cr.get(), area_width_pt / sheet_width_px, area_height_pt / sheet_height_px);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(ink.get());
    cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_mask(cr.get(), mask);
    cairo_pattern_destroy(mask);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  cairo_surface_finish(page.get());
  if (cairo_surface_status(page.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return pdf;
}

void CupsSpooler::send_sheet(const Sheet& sheet, std::string_view job_name) {
  try {
    const SigpipeBlock block_sigpipe;
    cups_dest_t* dest = calls_.default_dest();
    if (dest == nullptr) return;
    cups_dinfo_t* info = calls_.copy_dest_info(dest);
    if (info != nullptr) {
      cups_size_t media{};
      std::optional<std::string> pdf;
      if (calls_.media_default(dest, info, media)) pdf = make_sheet_pdf(sheet, media);
      const std::string name(job_name);
      int job_id = 0;
      if (pdf && calls_.create_job(dest, info, name.c_str(), job_id)) {
        bool sent = false;
        if (calls_.start_document(dest, info, job_id, name.c_str())) {
          const bool written = calls_.write_data(pdf->data(), pdf->size());
          // The document's request is ended either way; only a whole one counts.
          sent = calls_.finish_document(dest, info) && written;
        }
        if (!sent) calls_.cancel_job(dest, job_id);
      }
      calls_.free_dest_info(info);
    }
    calls_.free_dest(dest);
  } catch (const std::bad_alloc&) {
    // The sheet is lost, like any other failure to print it.
  }
}

}  // namespace imcalc
