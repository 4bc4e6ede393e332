/*
 * Renders a sheet as a one-page PDF held in a string. draw_sheet_image rasterises the sheet's
 * lines into grey pixels, and sheet_ink turns each pixel below 128 into a set bit of a one-bit
 * cairo mask. make_sheet_pdf then paints black through that mask onto a PDF surface, scaled from
 * pixels to the media's printable area, and the surface's stream callback appends each chunk to
 * the string.
 */
#include "devices/sheet_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/printer_page.h"

namespace imcalc {

namespace {

// CUPS sizes are in hundredths of a millimetre, and 2540 of them make the 72 points of an inch: a
// width of 21000 gives about 595.3 points.
constexpr double points_per_hundredth_mm = 72.0 / 2540.0;
static_assert(sheet_width_px % 32 == 0, "a mask row is whole 32-bit words");

// A failed append reports no memory, which puts the surface in an error state that the final
// status check turns into no PDF.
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
Surface sheet_ink(const std::vector<std::uint8_t>& pixels) {
  Surface ink(cairo_image_surface_create(CAIRO_FORMAT_A1, sheet_width_px, sheet_height_px));
  if (cairo_surface_status(ink.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Flushed before the pixel data is written directly, and marked dirty after, so cairo knows its
  // data changed.
  cairo_surface_flush(ink.get());
  unsigned char* data = cairo_image_surface_get_data(ink.get());
  const int stride = cairo_image_surface_get_stride(ink.get());
  for (int y = 0; y < sheet_height_px; ++y) {
    auto* words = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    // Only the first sheet_width_px / 32 words of a row are cleared; any padding up to the stride
    // is not touched.
    std::fill(words, words + sheet_width_px / 32, 0u);
    const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y) * sheet_width_px;
    for (int x = 0; x < sheet_width_px; ++x) {
      if (in[x] >= 128) continue;
      // Cairo packs the first pixel of a word in its low bit on little-endian machines.
      const int bit = std::endian::native == std::endian::little ? x % 32 : 31 - x % 32;
      // For example, x = 37 on a little-endian machine sets bit 5 of word 1.
      words[x / 32] |= 1u << bit;
    }
  }
  cairo_surface_mark_dirty(ink.get());
  return ink;
}

}  // namespace

std::optional<std::string> make_sheet_pdf(const Sheet& sheet, const cups_size_t& media) {
  const double area_width_pt = (media.width - media.left - media.right) * points_per_hundredth_mm;
  const double area_height_pt = (media.length - media.top - media.bottom) * points_per_hundredth_mm;
  // Margins that together reach the page's width or length leave no area to draw on.
  if (area_width_pt <= 0 || area_height_pt <= 0) return std::nullopt;

  std::vector<std::uint8_t> pixels;
  draw_sheet_image(sheet.lines, pixels);
  // Declared before page, so it outlives the surface that writes into it.
  std::string pdf;
  Surface ink = sheet_ink(pixels);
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
  // Finishing writes the page out through append_to_string; only then is pdf complete.
  cairo_surface_finish(page.get());
  if (cairo_surface_status(page.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return pdf;
}

}  // namespace imcalc
