#pragma once

#include <cups/cups.h>

#include <optional>
#include <string>

#include "platform/backends.h"

namespace imcalc {

// One PDF page of the media's size, the sheet's image (drawn from its characters) stretched
// over the printable area without smoothing; none when the area is empty or cairo fails.
std::optional<std::string> make_sheet_pdf(const Sheet& sheet, const cups_size_t& media);

}  // namespace imcalc
